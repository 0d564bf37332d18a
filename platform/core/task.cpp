#include "platform/core/task.h"

#include "platform/core/clock.h"
#include "platform/core/recycle.h"
#include "platform/core/scene.h"

namespace platform {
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
    if (!e.cancelled) --const_cast<Component*>(e.owner)->taskCount_;
  } else {
    e.due = clock_.Now() + clock_.UnitsOf(h.promise().waitSeconds);
    e.minFrame = clock_.Frame() + 1;
  }
  --depth_;
}

bool TaskScheduler::Due(std::size_t idx) {
  Entry& e = entries_[idx];
  if (!e.handle || e.cancelled || clock_.Frame() < e.minFrame) return false;
  if (!e.handle.promise().waitUntil) return clock_.Now() >= e.due;
  // The predicate lives in the task's frame: a cancel meanwhile (it may
  // deactivate its own owner) only marks the task, which goes after it.
  e.running = true;
  const bool ready = e.handle.promise().waitUntil();
  Entry& after = entries_[idx];  // the vector may have grown
  after.running = false;
  if (!after.cancelled) return ready;
  after.handle.destroy();
  after.handle = {};
  return false;
}

void TaskScheduler::ResumeDue() {
  // The whole pass counts as running tasks: whatever a predicate or a resumed
  // task ends or starts, the list is compacted only after it.
  ++depth_;
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The tasks' frames are scattered over the heap: the next one is fetched meanwhile.
    if (i + 1 < n && entries_[i + 1].handle) __builtin_prefetch(entries_[i + 1].handle.address());
    if (Due(i)) Run(i);
  }
  if (--depth_ == 0) Compact();
}

void TaskScheduler::CancelOwnedBy(const Component& owner) {
  if (owner.taskCount_ == 0) return;
  for (Entry& e : entries_) {
    if (e.owner != &owner || !e.handle || e.cancelled) continue;
    e.cancelled = true;
    --const_cast<Component&>(owner).taskCount_;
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
