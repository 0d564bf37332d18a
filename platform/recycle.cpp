/*
 * Keeps returned small blocks in per-thread free lists, one for each size class, and hands them
 * out again before asking the heap. Give must get a byte count of the same class as the one passed
 * to Take, since the block itself records no size.
 */
#include "platform/recycle.h"

namespace platform::recycle {
namespace {

constexpr std::size_t kClasses = kLargestBlock / kGrain + 1;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif

struct FreeBlock {
  FreeBlock* next;
};
thread_local FreeBlock* freeBlocks[kClasses] = {};

// Rounds up to whole grains: 1 and kGrain bytes are both class 1, kGrain + 1 is class 2, and 0
// bytes is class 0, which bypasses the lists.
std::size_t ClassOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain; }

}  // namespace

void* Take(std::size_t bytes) {
  const std::size_t c = ClassOf(bytes);
  if (!kRecycle || c >= kClasses || c == 0) return ::operator new(bytes);
  if (FreeBlock* b = freeBlocks[c]) {
    freeBlocks[c] = b->next;
    return b;
  }
  // Allocates the full class size, not just `bytes`, because the block may later serve a larger
  // request of the same class.
  return ::operator new(c * kGrain);
}

void Give(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  const std::size_t c = ClassOf(bytes);
  if (!kRecycle || c >= kClasses || c == 0) {
    ::operator delete(block);
    return;
  }
  // The link to the next free block is stored inside the returned block, so the lists need no
  // memory of their own.
  freeBlocks[c] = new (block) FreeBlock{freeBlocks[c]};
}

}  // namespace platform::recycle
