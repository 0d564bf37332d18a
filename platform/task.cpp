/*
 * Runs coroutine tasks on behalf of components. Start runs a new task at once up to its first
 * suspension, ResumeDue later continues those whose time or condition has come, and CancelOwnedBy
 * ends those of one owner. An ended task leaves an entry with a null handle, so the indices held
 * by nested Run calls stay valid until Compact runs at depth zero.
 */
#include "platform/task.h"

#include "platform/clock.h"
#include "platform/recycle.h"
#include "platform/scene.h"

namespace platform {
namespace {
// Clock values are exact multiples of 1/65536 frame; waits computed in double
// can land a rounding error short of them.
constexpr double kTimeEpsilon = 1e-7;

}  // namespace

void* Task::promise_type::operator new(std::size_t size) { return recycle::Take(size); }

void Task::promise_type::operator delete(void* frame, std::size_t size) noexcept { recycle::Give(frame, size); }

TaskScheduler::~TaskScheduler() {
  for (Entry& e : entries_)
    if (e.handle) e.handle.destroy();
}

void TaskScheduler::Start(Component& owner, Task task) {
  Task::Handle h = task.Release();
  if (!h) return;
  ++owner.taskCount_;
  entries_.push_back({h, &owner, 0, 0, false, false});
  Run(entries_.size() - 1);
}

void TaskScheduler::Run(std::size_t idx) {
  ++depth_;
  Task::Handle h = entries_[idx].handle;
  entries_[idx].running = true;
  h.resume();
  Entry& e = entries_[idx];  // the vector may have grown
  e.running = false;
  if (h.done() || e.cancelled) {
    h.destroy();
    e.handle = {};
    // CancelOwnedBy has already lowered the count for a cancelled task.
    if (!e.cancelled) --const_cast<Component*>(e.owner)->taskCount_;
  } else {
    e.due = clock_.TimeD() + static_cast<double>(h.promise().waitSeconds);
    // A task suspended in frame 10 resumes in frame 11 at the earliest, even with a zero wait.
    e.minFrame = clock_.Frame() + 1;
  }
  --depth_;
}

void TaskScheduler::ResumeDue() {
  // Tasks started during this pass land at n or beyond and wait for the next one.
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Entry& e = entries_[i];
    if (!e.handle || e.cancelled || clock_.Frame() < e.minFrame) continue;
    auto& p = e.handle.promise();
    const bool ready = p.waitUntil ? p.waitUntil() : clock_.TimeD() + kTimeEpsilon >= e.due;
    if (ready) Run(i);
  }
  if (depth_ == 0) Compact();
}

void TaskScheduler::CancelOwnedBy(const Component& owner) {
  if (owner.taskCount_ == 0) return;
  for (Entry& e : entries_) {
    if (e.owner != &owner || !e.handle || e.cancelled) continue;
    e.cancelled = true;
    --const_cast<Component&>(owner).taskCount_;
    // A running coroutine's frame can't be destroyed under it; Run does that once it suspends or
    // ends.
    if (!e.running) {
      e.handle.destroy();
      e.handle = {};
    }
  }
  if (depth_ == 0) Compact();
}

std::size_t TaskScheduler::Count() const {
  std::size_t n = 0;
  for (const Entry& e : entries_) n += e.handle && !e.cancelled;
  return n;
}

void TaskScheduler::Compact() {
  std::erase_if(entries_, [](const Entry& e) { return !e.handle; });
}

}  // namespace platform
