#include "platform/physics/box2d_blocks.h"

#include <cstdlib>
#include <new>

#include "platform/core/recycle.h"

namespace platform::box2d_blocks {
namespace {

// Each block starts with its size; the caller's part follows, aligned.
constexpr std::size_t kHeader = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
// A world uses a few dozen sizes (each buffer grows by doubling); blocks of
// sizes beyond that many go straight back to the heap.
constexpr int kSizes = 64;

struct FreeBlock {
  FreeBlock* next;
};
struct SizeList {
  std::size_t bytes = 0;
  FreeBlock* head = nullptr;
};
thread_local SizeList kept[kSizes];
thread_local std::size_t inUse = 0;

std::size_t& SizeOf(void* block) { return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - kHeader); }

SizeList* ListFor(std::size_t bytes, bool add) {
  for (SizeList& l : kept) {
    if (l.bytes == bytes) return &l;
    if (l.bytes == 0) {
      if (!add) return nullptr;
      l.bytes = bytes;
      return &l;
    }
  }
  return nullptr;
}

}  // namespace

void* Take(std::size_t bytes) {
  ++inUse;
  if (SizeList* l = ListFor(bytes, false); l && l->head) {
    FreeBlock* b = l->head;
    recycle::Show(b, bytes);
    l->head = b->next;
    return b;
  }
  char* raw = static_cast<char*>(::operator new(kHeader + bytes));
  *reinterpret_cast<std::size_t*>(raw) = bytes;
  return raw + kHeader;
}

void Give(void* block) noexcept {
  if (!block) return;
  --inUse;
  SizeList* l = recycle::KeepsUntilThreadEnd(Trim) ? ListFor(SizeOf(block), true) : nullptr;
  if (!l) {
    ::operator delete(static_cast<char*>(block) - kHeader);
    return;
  }
  auto* b = static_cast<FreeBlock*>(block);
  b->next = l->head;
  l->head = b;
  recycle::Hide(b, l->bytes);  // a kept block is poisoned until taken again
}

void Trim() noexcept {
  for (SizeList& l : kept)
    while (FreeBlock* b = l.head) {
      recycle::Show(b, l.bytes);
      l.head = b->next;
      ::operator delete(reinterpret_cast<char*>(b) - kHeader);
    }
}

std::size_t InUse() noexcept { return inUse; }

}  // namespace platform::box2d_blocks
