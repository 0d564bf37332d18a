/*
 * Counts heap allocations by taking the place of the global operator new and delete or, under a
 * sanitizer, through hooks on its allocator. Both ways add one to a shared counter and then go
 * through Record, which stores raw return addresses in a fixed array while recording is on.
 * Addresses are turned into names only in RecordedSites, because that work allocates memory
 * itself.
 */
#include "bench/alloc_counter.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

// A sanitizer has its own operator new, so there the counter listens to its
// allocator instead of taking new's place. GCC says so by macros, clang by
// __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BALLPIT_SANITIZER_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BALLPIT_SANITIZER_NEW 1
#endif
#endif
#if defined(BALLPIT_SANITIZER_NEW)
// From the sanitizer runtime (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace bench {
namespace {

// Relaxed order is enough: this is a plain tally, and no other data is published through it.
std::atomic<std::uint64_t> count{0};

// Frames kept of each stack, innermost first; callers further out are cut off.
constexpr int kDepth = 14;
constexpr std::size_t kMaxStacks = 1 << 16;
struct Stack {
  void* frames[kDepth];
  int depth;
};
// Static storage, so keeping a stack needs no heap. With 8-byte pointers a Stack takes 120 bytes
// and the whole array about 7.9 MB.
Stack stacks[kMaxStacks];
std::size_t stackCount = 0;
bool recording = false;
bool inRecord = false;  // backtrace may allocate the first time; not counted as a site

// Once the array is full, allocations are still counted but their stacks are dropped. inRecord
// stops an allocation made inside backtrace from entering here again without end.
void Record() {
  if (!recording || inRecord || stackCount >= kMaxStacks) return;
  inRecord = true;
  Stack& s = stacks[stackCount++];
  s.depth = backtrace(s.frames, kDepth);
  inRecord = false;
}

#if defined(BALLPIT_SANITIZER_NEW)
// Every heap allocation, malloc's included.
void Counted(const volatile void*, std::size_t) {
  count.fetch_add(1, std::memory_order_relaxed);
  Record();
}
void Freed(const volatile void*) {}  // the runtime takes both hooks or neither
// Runs during static initialisation. The result is kept so that AllocationCount can tell a refused
// hook, which gives zero.
const int hooked = __sanitizer_install_malloc_and_free_hooks(Counted, Freed);
#else
void* Allocate(std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  Record();
  // malloc(0) may return null, which would pass for a failure here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  count.fetch_add(1, std::memory_order_relaxed);
  Record();
  const std::size_t a = static_cast<std::size_t>(align);
  // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 100 bytes at
  // alignment 64 become 128, and 0 bytes become 64.
  if (void* p = std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
#endif

// "function(+0x..)" or a demangled name, without the argument list.
std::string FrameName(const char* symbol) {
  // Takes the text between "(" and "+": "bench(_ZN4game4StepEv+0x1c)" gives "_ZN4game4StepEv",
  // then "game::Step()", then "game::Step". A frame without a symbol, "bench(+0x1c)", comes back
  // whole.
  std::string s = symbol;
  const auto open = s.find('(');
  const auto plus = s.find('+', open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return s;
  const std::string mangled = s.substr(open + 1, plus - open - 1);
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  // The demangler's buffer comes from malloc and belongs to the caller; on failure it is null,
  // which free accepts.
  std::free(demangled);
  if (const auto paren = name.find('('); paren != std::string::npos) name.resize(paren);
  return name;
}

// The namespace may also follow a space, since a demangled template function starts with its
// return type, as in "void app::F<int>".
bool IsOurs(const std::string& name) {
  for (const char* ns : {"platform::", "game::", "app::", "scene::"})
    if (name.rfind(ns, 0) == 0 || name.find(std::string(" ") + ns) != std::string::npos) return true;
  return false;
}

}  // namespace

std::uint64_t AllocationCount() {
#if defined(BALLPIT_SANITIZER_NEW)
  if (!hooked) std::abort();  // the runtime took no hook: nothing would be counted
#endif
  return count.load(std::memory_order_relaxed);
}

void StartRecordingSites() {
  void* warm[2];
  backtrace(warm, 2);  // loads the unwinder before recording starts
  recording = true;
}

// Only the count goes back to zero; old frames stay in the array until they are overwritten.
void ClearRecordedSites() { stackCount = 0; }

std::size_t RecordedSiteCount() { return stackCount; }

// An n beyond the count changes nothing, so this can't bring back forgotten stacks.
void DropRecordedSitesFrom(std::size_t n) { stackCount = std::min(stackCount, n); }

void StopRecordingSites() { recording = false; }

std::vector<std::string> RecordedSites(std::size_t maxSites) {
  std::map<std::string, int> byKey;
  for (std::size_t i = 0; i < stackCount; ++i) {
    char** symbols = backtrace_symbols(stacks[i].frames, stacks[i].depth);
    if (!symbols) continue;
    std::string key;
    int ours = 0;
    // Stops after three names of our own. Frames of other code are skipped, so two names joined by
    // an arrow need not call each other directly.
    for (int f = 1; f < stacks[i].depth && ours < 3; ++f) {  // 0: operator new itself
      const std::string name = FrameName(symbols[f]);
      if (!IsOurs(name)) continue;
      key += (ours++ ? " <- " : "") + name;
    }
    // The strings share one block with the pointer array, so a single free releases them all.
    std::free(symbols);
    ++byKey[key.empty() ? "(outside our code)" : key];
  }
  // The map is ordered by name, so its entries are copied out with the count first to be sorted by
  // it. Entries with equal counts come in no fixed order.
  std::vector<std::pair<int, std::string>> sorted;
  for (const auto& [k, n] : byKey) sorted.emplace_back(n, k);
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < sorted.size() && i < maxSites; ++i)
    out.push_back(std::to_string(sorted[i].first) + "  " + sorted[i].second);
  return out;
}

}  // namespace bench

#if !defined(BALLPIT_SANITIZER_NEW)
void* operator new(std::size_t size) { return bench::Allocate(size); }
void* operator new[](std::size_t size) { return bench::Allocate(size); }
// Allocate reports failure by throwing, and this form must return null instead.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return bench::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void* operator new(std::size_t size, std::align_val_t a) { return bench::AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return bench::AllocateAligned(size, a); }
// Memory from malloc and from aligned_alloc is both released by free, so every form of delete can
// do the same.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#endif
