/*
 * Keeps released small blocks in per-thread lists, one for each multiple of kGrain, and serves
 * later requests from them. Take and Give must derive the same class, so a block has to come back
 * with the size it was asked for.
 */
#include "platform/core/recycle.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform::recycle {
namespace {

constexpr std::size_t kClasses = kLargestBlock / kGrain + 1;

// A sanitizer must see every allocation and free: recycled blocks would hide
// a use after release. GCC says so by macros, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kRecycle = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(hwaddress_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
#else
constexpr bool kRecycle = true;
#endif

struct FreeBlock {
  FreeBlock* next;
};
thread_local FreeBlock* freeBlocks[kClasses] = {};

// Rounds up: 1 to 16 bytes give class 1, 17 gives 2, and 4097 gives 257, which is past the table
// and goes to the heap.
std::size_t ClassOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain; }

}  // namespace

bool Recycles() { return kRecycle; }

void* Take(std::size_t bytes) {
  const std::size_t c = ClassOf(bytes);
  if (!kRecycle || c >= kClasses || c == 0) return ::operator new(bytes);
  if (FreeBlock* b = freeBlocks[c]) {
    freeBlocks[c] = b->next;
    return b;
  }
  // Allocates the full class size, not bytes, because the block may next serve a larger request of
  // the same class.
  return ::operator new(c * kGrain);
}

void Give(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  const std::size_t c = ClassOf(bytes);
  if (!kRecycle || c >= kClasses || c == 0) {
    ::operator delete(block);
    return;
  }
  // The link is stored in the free block itself, so giving back allocates nothing.
  freeBlocks[c] = new (block) FreeBlock{freeBlocks[c]};
}

void Trim() noexcept {
  for (FreeBlock*& head : freeBlocks)
    while (FreeBlock* b = head) {
      head = b->next;
      ::operator delete(b);
    }
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace platform::recycle
