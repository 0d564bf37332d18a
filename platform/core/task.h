#pragma once
// Timed tasks: C++20 coroutines owned by a component and driven by the frame loop.
//
//   platform::Task Blink() { Show(); co_await platform::WaitForSeconds(0.5f); Hide(); }
//   StartTask(Blink());
//
// A started task runs at once up to its first wait. Every wait, 0 seconds
// included, resumes at the earliest on the next frame, once the game clock has
// reached the wait's end; due tasks resume in step 6 of the frame, in the order
// they began waiting. While the time scale is 0 the clock stands and so do waits.
// Deactivating or destroying the owner's object ends its tasks: the coroutine is
// destroyed at its current wait and never resumes.
#if __has_include(<coroutine>)
#include <coroutine>
#else
// The web build's libc++ has only the Coroutines TS's header, with the same
// types under std::experimental.
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace std
#endif
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace platform {

class Component;
class GameClock;

/// A task does nothing until it is given to StartTask: dropping one unused is
/// a fault the compiler reports.
class [[nodiscard]] Task {
 public:
  struct promise_type {
    float waitSeconds = 0;
    std::function<bool()> waitUntil;  // set by WaitUntil, else empty

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }

    // Coroutine frames come from free lists by size and go back there, so
    // tasks started in steady play allocate nothing once the lists are warm.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  ~Task() { Reset(); }

  /// Gives up ownership of the coroutine (to the scheduler).
  Handle Release() { return std::exchange(h_, {}); }

 private:
  explicit Task(Handle h) : h_(h) {}
  void Reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

/// Suspends the task for `seconds` of game clock; at least until the next frame.
struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const noexcept {
    h.promise().waitSeconds = seconds;
    h.promise().waitUntil = nullptr;
  }
  void await_resume() const noexcept {}
};

/// Suspends the task until `condition` is true, tested from the next frame on.
/// Give it a name: `WaitUntil done{[r] { return r->isDone; }}; co_await done;`.
/// GCC 12 destroys temporaries with destructors (a closure, a std::function)
/// twice when they sit in the co_await expression itself.
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) noexcept {
    h.promise().waitSeconds = 0;
    h.promise().waitUntil = std::move(condition);
  }
  void await_resume() const noexcept {}
};

/// Runs and resumes the tasks of one scene. Owned by the scene.
class TaskScheduler {
 public:
  explicit TaskScheduler(const GameClock& clock) : clock_(clock) {}
  ~TaskScheduler();
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;

  /// Takes the task and runs it up to its first wait.
  void Start(Component& owner, Task task);
  /// Frame step 6: resumes every task whose wait is over.
  void ResumeDue();
  /// Ends every task of `owner` (its object was deactivated or destroyed).
  void CancelOwnedBy(const Component& owner);
  /// Tasks currently waiting.
  std::size_t Count() const;
  /// Room for `waiting` tasks at once, so starting them takes no memory.
  void Reserve(std::size_t waiting) { entries_.reserve(waiting); }

 private:
  struct Entry {
    Task::Handle handle;
    const Component* owner;
    std::int64_t due;  // clock units
    std::uint64_t minFrame;
    bool running;
    bool cancelled;
  };
  void Run(std::size_t idx);
  bool Due(std::size_t idx);
  void Compact();

  const GameClock& clock_;
  std::vector<Entry> entries_;
  int depth_ = 0;  // > 0 while tasks are being resumed
};

}  // namespace platform
