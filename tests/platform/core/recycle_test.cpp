// Recycled memory, as it ships in every build: a block given back serves the
// next take of its size, and under AddressSanitizer it is poisoned while it
// waits, as is the room beyond what the caller asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/core/recycle.h"
#include "platform/physics/box2d_blocks.h"
#include "tests/long_run.h"

namespace {

using namespace platform;

#if defined(BALLPIT_ASAN)
// Two block recyclers, the engine's own and Box2D's, are driven through take, give and take again,
// and judged by the address returned, the poison and the heap in use. A block is first filled to
// its full asked size, which the sanitizer would report if any of it were still poisoned. Without
// the sanitizer both helpers answer true, so the address and heap checks alone decide.
bool Poisoned(const void* at, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i)
    if (!__asan_address_is_poisoned(static_cast<const char*>(at) + i)) return false;
  return true;
}
// Not the opposite of Poisoned: a range poisoned only in part is neither. The call gives the first
// poisoned address, or null when there is none.
bool Usable(const void* at, std::size_t bytes) { return __asan_region_is_poisoned(const_cast<void*>(at), bytes) == nullptr; }
#else
bool Poisoned(const void*, std::size_t) { return true; }  // nothing to see without the sanitizer
bool Usable(const void*, std::size_t) { return true; }
#endif

TEST(RecycleTest, ABlockGivenBackServesTheNextTakeOfItsSizeAndIsPoisonedWhileItWaits) {
  for (const std::size_t bytes : {1, 8, 16, 24, 100, 4095, 4096}) {
    SCOPED_TRACE("bytes " + std::to_string(bytes));
    // Rounded up to whole grains: 1 byte gets one grain, and a multiple of the grain gets no
    // spare, so the check beyond it covers an empty range and passes.
    const std::size_t room = (bytes + recycle::kGrain - 1) / recycle::kGrain * recycle::kGrain;
    void* taken = recycle::Take(bytes);
    EXPECT_TRUE(Usable(taken, bytes));
    EXPECT_TRUE(Poisoned(static_cast<char*>(taken) + bytes, room - bytes)) << "the size class's room beyond";
    std::memset(taken, 0xab, bytes);
    recycle::Give(taken, bytes);
    EXPECT_TRUE(Poisoned(taken, room)) << "waiting in its list";
    void* again = recycle::Take(bytes);
    EXPECT_EQ(again, taken) << "the block given back last";
    EXPECT_TRUE(Usable(again, bytes));
    EXPECT_TRUE(Poisoned(static_cast<char*>(again) + bytes, room - bytes));
    recycle::Give(again, bytes);
  }
  recycle::Trim();
}

TEST(RecycleTest, AThreadThatEndsFreesTheBlocksItKept) {
  const std::size_t before = long_run::HeapInUse();
  std::thread([] {
    std::vector<void*> blocks(1000);
    // All are taken before any is given back; in turn, one block could serve every take and the
    // thread would keep almost nothing.
    for (void*& b : blocks) b = recycle::Take(4000);
    for (void* b : blocks) recycle::Give(b, 4000);
  }).join();
  // Read after join, when the thread's own cleanup has run. The slack of 262,144 bytes is far
  // below the 4,000,000 it took.
  EXPECT_LE(long_run::HeapInUse(), before + 256 * 1024) << "of the 4 MB the thread kept";
}

TEST(RecycleTest, ABox2DBlockGivenBackServesTheNextTakeOfItsSizeAndIsPoisonedWhileItWaits) {
  for (const std::size_t bytes : {24, 1000, 16384}) {
    SCOPED_TRACE("bytes " + std::to_string(bytes));
    void* taken = box2d_blocks::Take(bytes);
    std::memset(taken, 0xab, bytes);
    box2d_blocks::Give(taken);
    EXPECT_TRUE(Poisoned(taken, bytes)) << "kept";
    void* again = box2d_blocks::Take(bytes);
    EXPECT_EQ(again, taken);
    EXPECT_TRUE(Usable(again, bytes));
    box2d_blocks::Give(again);
  }
  box2d_blocks::Trim();
}

}  // namespace
