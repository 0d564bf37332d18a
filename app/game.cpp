#include "app/game.h"

#include "app/runner.h"
#include "app/level_log.h"
#include "platform/sdl/sdl_text.h"

namespace app {

Game::Game(const GameOptions& options) {
  if (options.persistent) {
    dataDir_ = platform::DefaultDataDir(options.dataDir);
    auto store = std::make_unique<platform::SqliteSettingsStore>(dataDir_);
    if (options.storeWritten) store->SetOnWritten(options.storeWritten);
    storeRetry_.store = store.get();
    startValues_ = store->All();
    store_ = std::move(store);
  } else {
    auto store = std::make_unique<platform::MemorySettingsStore>();
    for (const auto& [key, value] : options.memoryValues) store->Set(key, value);
    for (const std::string& row : options.memoryJournal) store->AppendJournal(row);
    startValues_ = store->All();
    store_ = std::move(store);
  }
  platform::EngineConfig config;
  config.fps = options.fps;
  config.screenSize = options.screenSize;
  engine_ = std::make_unique<platform::Engine>(*store_, config);
  engine_->AddSystem(storeRetry_);
  // Backends and the physics world before the scene, whose components find them.
  audio_ = std::make_unique<platform::HeadlessAudio>(engine_->clock());
  engine_->Provide<platform::AudioDevice>(audio_.get());
  haptics_ = std::make_unique<platform::HeadlessHaptics>();
  engine_->Provide<platform::Haptics>(haptics_.get());
  physics_ = std::make_unique<platform::Physics2D>(*engine_);
  ui_ = std::make_unique<platform::UiSystem>(*engine_);
  // The font the window draws with measures the labels, headless too: one for
  // all games, opened when a label is first measured.
  static platform::TtfTextMetrics metrics(platform::FindDejaVuSans);
  engine_->Provide<platform::TextMetrics>(&metrics);
  // The outside services before the scene, whose managers find them.
  platform::ServiceConfig services = dataDir_.empty() ? platform::ServiceConfig{} : platform::LoadServiceConfig(dataDir_);
  services_ = std::make_unique<platform::LocalServices>(*engine_, std::move(services), dataDir_);
  // A front end's focus comes through the input (recordings keep it) to the
  // social SDK, which tells the game.
  engine_->input().gameShown.Add([this](bool shown) { services_->social.SetGameShown(shown); });
  if (options.attach) options.attach(*engine_);
  detach_ = options.detach;
  content_ = scene::Build(*engine_);
  // An in-memory store outlives no kill: only a store on file keeps a log
  // (or one given a journal to continue from).
  if (options.levelLog && (options.persistent || !options.memoryJournal.empty())) levelLog_ = std::make_unique<LevelLog>(*this);
}

Game::~Game() {
  levelLog_.reset();
  if (detach_) detach_(*engine_);
}

void Game::Step() {
  engine_->Step();
  if (levelLog_) levelLog_->AfterStep();
}

bool Game::SaveBeforeExit(std::ostream& err) {
  // Long enough for another program's short transaction to end.
  constexpr std::chrono::milliseconds kExitWait{2000};
  platform::SqliteSettingsStore* store = storeRetry_.store;
  if (!store || store->Flush(kExitWait)) return true;
  const std::vector<std::string> keys = store->UnsavedKeys();
  err << "ballpit: " << keys.size() << " settings change(s) could not be saved to " << store->path().string() << ":";
  for (const std::string& key : keys) err << " " << key;
  err << "\n";
  return false;
}

void Game::RunFrames(int n) {
  for (int i = 0; i < n && !CloseAsked(); ++i) Step();
}

void Game::RunSeconds(double seconds) {
  // While the clock is paused, unscaled time stands in, so a wait always ends.
  const platform::GameClock& clock = engine_->clock();
  // Timed from the start, so the same wait takes the same frames at any time.
  platform::GameClock::Stamp start = clock.Now();
  std::uint64_t startFrame = clock.Frame();
  auto unscaled = [&] { return static_cast<double>(clock.Frame() - startFrame) / clock.Fps(); };
  do {
    const std::uint64_t before = clock.Frame();
    Step();
    if (clock.Frame() != before + 1) {  // a Continue's rebuild ran its frames in this step: the wait starts after it
      start = clock.Now();
      startFrame = clock.Frame();
    }
  } while (clock.Since(start) + 1e-9 < seconds && !(clock.TimeScale() == 0 && unscaled() + 1e-9 >= seconds) &&
           !CloseAsked());
}

}  // namespace app
