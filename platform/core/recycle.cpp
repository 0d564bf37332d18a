#include "platform/core/recycle.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>

namespace platform::recycle {
namespace {

constexpr std::size_t kClasses = kLargestBlock / kGrain + 1;

struct FreeBlock {
  FreeBlock* next;
};
thread_local FreeBlock* freeBlocks[kClasses] = {};

std::size_t ClassOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain; }

void FreeAll() noexcept {
  for (std::size_t c = 1; c < kClasses; ++c)
    while (FreeBlock* b = freeBlocks[c]) {
      Show(b, c * kGrain);
      freeBlocks[c] = b->next;
      ::operator delete(b);
    }
}

// A thread that ends frees the blocks it kept, and from then on (its last
// destructors) keeps none: nothing waits in a list that no one can reach.
thread_local bool ended = false;
struct ThreadEnd {
  ~ThreadEnd() {
    FreeAll();
    ended = true;
  }
};
thread_local ThreadEnd threadEnd;
thread_local bool endArmed = false;

// Blocks kept by this thread are freed when it ends.
bool Keeps() {
  if (!endArmed) {
    endArmed = true;
    static_cast<void>(&threadEnd);  // its first use arranges its destructor
  }
  return !ended;
}

}  // namespace

void* Take(std::size_t bytes) {
  const std::size_t c = ClassOf(bytes);
  if (c >= kClasses || c == 0) return ::operator new(bytes);
  const std::size_t size = c * kGrain;
  void* block = freeBlocks[c];
  if (block) {
    Show(block, size);
    freeBlocks[c] = freeBlocks[c]->next;
  } else {
    block = ::operator new(size);
  }
  Hide(static_cast<char*>(block) + bytes, size - std::min(size, bytes));  // the class's room beyond the caller's part
  return block;
}

void Give(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  const std::size_t c = ClassOf(bytes);
  if (c >= kClasses || c == 0 || !Keeps()) {
    ::operator delete(block);
    return;
  }
  Show(block, c * kGrain);
  freeBlocks[c] = new (block) FreeBlock{freeBlocks[c]};
  Hide(block, c * kGrain);
}

void Trim() noexcept {
  FreeAll();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace platform::recycle
