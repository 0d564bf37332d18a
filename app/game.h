#pragma once
// One running game: the settings store, the authored scene and the engine,
// with headless backends. Tests, the script runner and the bot drive it.
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/core/engine.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_haptics.h"
#include "platform/local/local_services.h"
#include "platform/physics/physics2d.h"
#include "platform/store/settings_store.h"
#include "platform/ui/ui.h"
#include "scene/authored_scene.h"

namespace app {

struct GameOptions {
  /// Data folder of the settings store; empty: the default folder.
  std::string dataDir;
  /// False: an in-memory store (tests).
  bool persistent = true;
  int fps = 60;
  platform::Vec2 screenSize{1080, 1920};
  /// A front end's backends (window, sound): plugged into the engine once it
  /// and the headless backends are made, before the scene is built (what it
  /// provides replaces those), and unplugged before the engine goes.
  std::function<void(platform::Engine&)> attach;
  std::function<void(platform::Engine&)> detach;
  /// Called after each change reached the store's file (from the first one,
  /// the game's own start): where the file lives in memory, it is copied out.
  std::function<void()> storeWritten;
  /// What an in-memory store holds at the start (a replay's), and its journal rows.
  platform::MemorySettingsStore::Values memoryValues;
  std::vector<std::string> memoryJournal;
  /// The level in play is logged to the store's journal, and a level the last
  /// run left is offered to continue: on a store on file, or one in memory
  /// given a journal (a replay of a run that began so).
  bool levelLog = true;
};

class LevelLog;

class Game {
 public:
  explicit Game(const GameOptions& options);
  ~Game();
  /// A game on an in-memory store, for tests.
  static std::unique_ptr<Game> InMemory() {
    GameOptions o;
    o.persistent = false;
    return std::make_unique<Game>(o);
  }

  platform::Engine& engine() { return *engine_; }
  platform::SettingsStore& store() { return *store_; }
  platform::Scene& scene() { return engine_->scene(); }
  platform::Physics2D& physics() { return *physics_; }
  /// The headless backends; in use unless a front end provided others.
  platform::HeadlessAudio& audio() { return *audio_; }
  platform::HeadlessHaptics& haptics() { return *haptics_; }
  platform::LocalServices& services() { return *services_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  /// What the store held when the game was made, before the game's first write.
  const platform::MemorySettingsStore::Values& startValues() const { return startValues_; }

  /// Saves what the settings store could not save yet, waiting a little for a
  /// busy file; false, after saying on `err` what stays unsaved, if it cannot.
  bool SaveBeforeExit(std::ostream& err);

  /// One frame, then what the level log does between frames (a rebuild runs its frames here).
  void Step();
  /// Runs `n` frames, fewer once a close is asked for (see CloseAsked).
  void RunFrames(int n);
  /// The level's input log; none for an in-memory store without a journal.
  LevelLog* levelLog() { return levelLog_.get(); }
  /// Runs frames until the game clock has advanced `seconds` (at least one
  /// frame), or a close is asked for.
  void RunSeconds(double seconds);

  /// First component of type T in the scene, active or not.
  template <class T>
  T* Find() const {
    for (const auto& root : engine_->scene().roots())
      if (T* t = root->GetComponentInChildren<T>(true)) return t;
    return nullptr;
  }

 private:
  /// Gives the settings file's unsaved writes another try each frame (the
  /// store paces its tries).
  struct StoreRetry final : platform::EngineSystem {
    platform::SqliteSettingsStore* store = nullptr;
    void FrameBegin() override {
      if (store) store->RetryIfDue();
    }
  };

  std::filesystem::path dataDir_;
  std::unique_ptr<platform::SettingsStore> store_;
  platform::MemorySettingsStore::Values startValues_;
  StoreRetry storeRetry_;  // outlives the engine it is added to
  std::unique_ptr<scene::Content> content_;  // outlives the engine's scene
  std::unique_ptr<platform::HeadlessAudio> audio_;  // outlives the sources in the scene
  std::unique_ptr<platform::HeadlessHaptics> haptics_;
  std::unique_ptr<platform::LocalServices> services_;  // outlives the components using them
  std::unique_ptr<platform::Engine> engine_;
  std::unique_ptr<platform::Physics2D> physics_;  // goes before its engine
  std::unique_ptr<platform::UiSystem> ui_;  // removed from the engine before it goes
  std::function<void(platform::Engine&)> detach_;
  std::unique_ptr<LevelLog> levelLog_;  // goes first: it taps the engine and the scene
};

}  // namespace app
