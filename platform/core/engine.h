#pragma once
// Module core (platform/core/): scene objects and components, the engine and
// its frame order, timed tasks, the clock, the pool, events, memory recycling,
// random numbers, log, math, curves, JSON, libraries loaded at run time, and
// the input, application and render models the frame loop drives. It may use
// the standard library only.
//
// The engine: owns the scene, the game clock, the shared random generator, the
// input, the application facade and the settings store, and runs frames.
//
// Frame order (Step):
//   1. clock advance;
//   2. input sampled, then every system's FrameBegin (services deliver their
//      callbacks here);
//   3. physics: zero or more fixed steps, each running the components'
//      FixedUpdate, then every system's FixedStep (the physics world steps and
//      delivers its first-contact callbacks after the step);
//   4. Start of components that have not started;
//   5. Update of active components, in creation order;
//   6. due timed tasks resume;
//   7. deferred destruction;
//   8. every system's Render.
#include <array>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/core/input.h"
#include "platform/core/pool.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/task.h"

namespace platform {

class SettingsStore;

/// A subsystem hooked into the frame loop (physics, services, renderers).
/// Hooks run on the main thread; none may destroy the engine.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  /// Step 2, after input is sampled.
  virtual void FrameBegin() {}
  /// Step 3, once per fixed step of `dt` scaled seconds.
  virtual void FixedStep(float /*dt*/) {}
  /// Step 8.
  virtual void Render() {}
  /// Drops what earlier frames left behind (see Engine::StartAfresh).
  virtual void StartAfresh() {}
};

struct EngineConfig {
  int fps = 60;              // frames per second of the fixed frame time
  int fixedStepsPerSecond = 60;  // physics steps per second of game clock
  Vec2 screenSize{1080, 1920};
};

class Engine {
 public:
  /// `settings` must outlive the engine.
  Engine(SettingsStore& settings, EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The newest engine still alive. Game code reaches its own engine through
  /// its components instead: several games may run in one process.
  static Engine& Current();
  static bool HasCurrent();

  Scene& scene() { return *scene_; }
  GameClock& clock() { return clock_; }
  const GameClock& clock() const { return clock_; }
  Random& random() { return random_; }
  Input& input() { return input_; }
  Application& application() { return application_; }
  SettingsStore& settings() { return settings_; }
  TaskScheduler& tasks() { return tasks_; }
  ObjectPool& pool() { return *pool_; }
  float fixedDeltaTime() const { return 1.0f / static_cast<float>(config_.fixedStepsPerSecond); }

  /// Registers a system; it is not owned and must outlive the engine or be removed.
  void AddSystem(EngineSystem& system) { systems_.push_back(&system); }
  void RemoveSystem(EngineSystem& system);

  /// Service locator: one object per type, not owned.
  template <class T>
  void Provide(T* service) {
    services_[std::type_index(typeid(T))] = service;
    seenServices_.Clear();
  }
  template <class T>
  T* Service() const {
    if (void* const* seen = seenServices_.Find(typeid(T))) return static_cast<T*>(*seen);
    auto it = services_.find(std::type_index(typeid(T)));
    void* service = it == services_.end() ? nullptr : it->second;
    seenServices_.Add(typeid(T), service);
    return static_cast<T*>(service);
  }

  /// One T per engine, made on first use and destroyed with the engine after
  /// its scene: state that would otherwise be static and shared by every game
  /// in the process (singletons, class-level events, debug lines).
  template <class T>
  T& Local() {
    if (void* const* seen = seenLocals_.Find(typeid(T))) return *static_cast<T*>(*seen);
    std::shared_ptr<void>& slot = locals_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    seenLocals_.Add(typeid(T), slot.get());
    return *static_cast<T*>(slot.get());
  }

  /// Makes what follows independent of what ran before (a level start):
  /// the pool destroys its spare objects, so every later take is a fresh
  /// build; fixed steps restart their cadence from this frame; and every
  /// system starts afresh (the physics world is made anew). Not during a
  /// fixed step.
  void StartAfresh();

  /// Runs one frame.
  void Step();
  /// Runs frames until the clock's frame count reaches Frame() + n.
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) Step();
  }

 private:
  void FixedSteps();

  /// The last types looked up, by the address of their type_info: comparing
  /// it is cheaper than hashing the type's name, as the maps do. A type seen
  /// through another library's type_info just goes to the map. Fixed size,
  /// so lookups never allocate.
  class SeenTypes {
   public:
    void* const* Find(const std::type_info& type) const {
      for (std::size_t i = 0; i < size_; ++i)
        if (entries_[i].type == &type) return &entries_[i].value;
      return nullptr;
    }
    void Add(const std::type_info& type, void* value) {
      if (size_ < entries_.size()) entries_[size_++] = {&type, value};
    }
    void Clear() { size_ = 0; }

   private:
    struct Entry {
      const std::type_info* type;
      void* value;
    };
    std::array<Entry, 32> entries_{};
    std::size_t size_ = 0;
  };

  SettingsStore& settings_;
  EngineConfig config_;
  GameClock clock_;
  Random random_;
  Input input_;
  Application application_;
  TaskScheduler tasks_{clock_};
  std::vector<EngineSystem*> systems_;
  std::unordered_map<std::type_index, void*> services_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> locals_;  // outlives the scene
  mutable SeenTypes seenServices_;
  SeenTypes seenLocals_;
  GameClock::Stamp fixedStepsFrom_ = 0;  // fixed steps fall at whole steps after this
  std::uint64_t fixedStepsDone_ = 0;     // since then
  std::unique_ptr<Scene> scene_;  // destroyed before the clock, tasks and services it uses
  std::unique_ptr<ObjectPool> pool_;
};

}  // namespace platform
