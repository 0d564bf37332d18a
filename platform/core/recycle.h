#pragma once
// Small heap blocks kept for reuse. Scene objects, their components, their
// lists and coroutine frames come and go all through play (a burst's
// fragments, a blast's tasks); their blocks go back to free lists by size and
// serve the next ones, so steady play stops reaching the heap once the lists
// hold what a frame needs. The lists keep the most blocks of each size ever in
// use at once, until Trim gives them back (an engine does when it goes).
//
// Blocks above kLargestBlock go straight to the heap. Under AddressSanitizer
// the lists work as they ship, and a block waiting in one is poisoned, as is
// the room of its size class beyond what the caller asked for: a use after
// release or a write past the end is caught in the recycled memory too.
// The free lists are per thread, and a thread's are freed when it ends; a
// block given back on another thread than the one that took it simply joins
// that thread's list.
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

// AddressSanitizer is on: GCC says so by a macro, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define BALLPIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BALLPIT_ASAN 1
#endif
#endif
#if defined(BALLPIT_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace platform::recycle {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargestBlock = 4096;

/// A block of at least `bytes`, aligned for any standard type.
void* Take(std::size_t bytes);
/// Gives back a block from Take with the same `bytes`.
void Give(void* block, std::size_t bytes) noexcept;
/// Returns this thread's free blocks to the heap, and the heap's free pages
/// to the system.
void Trim() noexcept;

/// Whether this thread may keep blocks for reuse: false once its end has
/// begun (its last destructors). The first call for `freeAll` arranges that it
/// runs as the thread ends, so nothing waits in a list no one can reach.
bool KeepsUntilThreadEnd(void (*freeAll)() noexcept);

/// Under AddressSanitizer, marks `bytes` at `at` as not to be touched (Hide)
/// or as usable again (Show), for memory a pool keeps; otherwise nothing.
inline void Hide(void* at, std::size_t bytes) noexcept {
#if defined(BALLPIT_ASAN)
  ASAN_POISON_MEMORY_REGION(at, bytes);
#else
  (void)at, (void)bytes;
#endif
}
inline void Show(void* at, std::size_t bytes) noexcept {
#if defined(BALLPIT_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
  (void)at, (void)bytes;
#endif
}

/// A standard allocator over Take and Give, for the lists of scene objects.
template <class T>
struct Allocator {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks have the heap's alignment");
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(Take(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { Give(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept { return true; }
};

/// A vector whose storage is recycled.
template <class T>
using List = std::vector<T, Allocator<T>>;
/// A string whose storage is recycled.
using String = std::basic_string<char, std::char_traits<char>, Allocator<char>>;

/// Class-level operator new and delete for a polymorphic base: every derived
/// object is recycled by its own size.
struct Recycled {
  static void* operator new(std::size_t bytes) { return Take(bytes); }
  static void operator delete(void* block, std::size_t bytes) noexcept { Give(block, bytes); }
};

/// A call of no arguments, like std::function<void()> but move-only and with
/// its closure in a recycled block whatever its size (std::function puts any
/// closure of more than two pointers on the heap).
class Callback {
 public:
  Callback() = default;
  template <class F>
  Callback(F fn) : call_(std::make_unique<Closure<F>>(std::move(fn))) {}
  void operator()() const { call_->Run(); }
  explicit operator bool() const { return call_ != nullptr; }

 private:
  struct Call : Recycled {
    virtual ~Call() = default;
    virtual void Run() = 0;
  };
  template <class F>
  struct Closure final : Call {
    explicit Closure(F f) : fn(std::move(f)) {}
    void Run() override { fn(); }
    F fn;
  };
  std::unique_ptr<Call> call_;
};

}  // namespace platform::recycle
