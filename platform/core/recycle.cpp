/*
 * Serves small blocks from per-thread stacks of free blocks, one for each 16-byte size class, and
 * turns to operator new when a stack is empty or the size is not kept. Give pushes a block and
 * Take pops it, with the link stored inside the waiting block. The first block kept on a thread
 * arranges for the lists to be freed when that thread ends.
 */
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

// Rounds up: 16 bytes give class 1, 17 give class 2, and 4096 give 256, the last class kept.
std::size_t ClassOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain; }

void FreeAll() noexcept {
  for (std::size_t c = 1; c < kClasses; ++c)
    while (FreeBlock* b = freeBlocks[c]) {
      Show(b, c * kGrain);
      freeBlocks[c] = b->next;
      ::operator delete(b);
    }
}

// What each keeper of blocks frees when its thread ends; from then on (the
// thread's last destructors) nothing is kept.
thread_local bool ended = false;
struct ThreadEnd {
  void (*frees[2])() noexcept = {};
  ~ThreadEnd() {
    for (auto* freeAll : frees)
      if (freeAll) freeAll();
    ended = true;
  }
};
thread_local ThreadEnd threadEnd;

}  // namespace

bool KeepsUntilThreadEnd(void (*freeAll)() noexcept) {
  if (ended) return false;
  for (auto*& f : threadEnd.frees) {
    if (f == freeAll) return true;
    if (!f) {
      f = freeAll;
      return true;
    }
  }
  return false;  // no room to arrange it: keep nothing
}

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
  if (c >= kClasses || c == 0 || !KeepsUntilThreadEnd(FreeAll)) {
    ::operator delete(block);
    return;
  }
  Show(block, c * kGrain);
  // The link is written into the block itself, so the block is shown before this and hidden only
  // after.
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
