#include "platform/core/engine.h"

#include <algorithm>
#include <cassert>
#include <mutex>

#include "platform/core/recycle.h"
#include "platform/core/render.h"

namespace platform {
namespace {
// Engines alive, oldest first: the newest is the current one. It is about
// every engine, so none can keep it; guarded, as engines may be made and
// ended on different threads.
struct LiveList {
  std::mutex lock;
  std::vector<Engine*> engines;
};
LiveList& LiveEngines() {
  static LiveList live;
  return live;
}
// Physics catches up at most this many steps in one frame, so a long stall
// cannot snowball into ever longer frames.
constexpr int kMaxFixedStepsPerFrame = 8;
}  // namespace

Engine::Engine(SettingsStore& settings, EngineConfig config)
    : settings_(settings), config_(config), clock_(config.fps) {
  if (config_.fixedStepsPerSecond <= 0) config_.fixedStepsPerSecond = 60;
  input_.SetScreenSize(config_.screenSize);
  scene_ = std::make_unique<Scene>(*this);
  pool_ = std::make_unique<ObjectPool>(*scene_);
  LiveList& live = LiveEngines();
  const std::lock_guard hold(live.lock);
  live.engines.push_back(this);
}

Engine::~Engine() {
  pool_.reset();
  scene_.reset();
  {
    LiveList& live = LiveEngines();
    const std::lock_guard hold(live.lock);
    std::erase(live.engines, this);
  }
  recycle::Trim();  // a game's worth of blocks goes back to the system
}

Engine& Engine::Current() {
  LiveList& live = LiveEngines();
  const std::lock_guard hold(live.lock);
  assert(!live.engines.empty() && "no engine is running");
  return *live.engines.back();
}

bool Engine::HasCurrent() {
  LiveList& live = LiveEngines();
  const std::lock_guard hold(live.lock);
  return !live.engines.empty();
}

void Engine::RemoveSystem(EngineSystem& system) { std::erase(systems_, &system); }

void Engine::StartAfresh() {
  pool_->DestroyFree();
  fixedStepsFrom_ = clock_.Now();
  fixedStepsDone_ = 0;
  for (EngineSystem* s : systems_) s->StartAfresh();
}

void Engine::Step() {
  clock_.BeginFrame();
  input_.Sample();
  for (EngineSystem* s : systems_) s->FrameBegin();
  FixedSteps();
  scene_->RunStarts();
  scene_->RunUpdates();
  tasks_.ResumeDue();
  scene_->FlushDestroyed();
  for (EngineSystem* s : systems_) s->Render();
  DebugDraw::Lines(*this).clear();  // lines last one frame, drawn or not
}

void Engine::FixedSteps() {
  // Step times are exact multiples of the step length after the cadence's
  // start, compared with the exact clock, so the number of steps never
  // drifts and a frame gets the same steps at any absolute time.
  const double perSecond = config_.fixedStepsPerSecond;
  const double now = clock_.Since(fixedStepsFrom_) + 1e-9;
  int steps = 0;
  while (static_cast<double>(fixedStepsDone_ + 1) / perSecond <= now) {
    if (++steps > kMaxFixedStepsPerFrame) {
      fixedStepsDone_ = static_cast<std::uint64_t>(now * perSecond);
      break;
    }
    ++fixedStepsDone_;
    scene_->RunFixedUpdates();
    for (EngineSystem* s : systems_) s->FixedStep(fixedDeltaTime());
  }
}

}  // namespace platform
