// The window's sprites: each painted once, when first asked for or on the
// background threads, whichever comes first; the same pictures either way.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/sdl/sprite_book.h"
#include "scene/look.h"

namespace {

using platform::Picture;
using platform::SpriteBook;

/// Painters of `n` pictures named "p0".. whose widths are their numbers plus one, counting their paints.
platform::SpritePainters Counted(int n, std::atomic<int>* paints) {
  platform::SpritePainters out;
  for (int i = 0; i < n; ++i)
    out.emplace_back("p" + std::to_string(i), [i, paints] {
      ++paints[i];
      return Picture(i + 1, 1);
    });
  return out;
}

TEST(SpriteBookTest, APictureIsPaintedWhenFirstAskedForAndOnlyOnce) {
  std::atomic<int> paints[3] = {};
  const SpriteBook book(Counted(3, paints));
  EXPECT_EQ(paints[0] + paints[1] + paints[2], 0) << "nothing is painted before it is asked for";
  const Picture* p = book.Find("p1");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width(), 2);
  EXPECT_EQ(book.Find("p1"), p);
  EXPECT_EQ(paints[1], 1);
  EXPECT_EQ(paints[0] + paints[2], 0);
  EXPECT_EQ(book.Find("no_such_sprite"), nullptr);
}

TEST(SpriteBookTest, TheBackgroundPaintsEveryPictureOnceWhileFramesAskForThem) {
  constexpr int kCount = 40;
  std::atomic<int> paints[kCount] = {};
  {
    SpriteBook book(Counted(kCount, paints));
    book.PaintInBackground(2);
    for (int i = kCount - 1; i >= 0; --i) {  // against the background's order
      const Picture* p = book.Find("p" + std::to_string(i));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->width(), i + 1);
    }
  }
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(paints[i], 1) << "p" << i;
}

// Without threads (in a browser) the frames' spare time paints them one by one.
TEST(SpriteBookTest, OneAtATimeEveryPictureIsPaintedOnceAndThenThereIsNoNext) {
  std::atomic<int> paints[3] = {};
  SpriteBook book(Counted(3, paints));
  ASSERT_NE(book.Find("p1"), nullptr);
  EXPECT_TRUE(book.PaintNext());
  EXPECT_EQ(paints[0], 1);
  EXPECT_EQ(paints[2], 0) << "one picture a call";
  EXPECT_TRUE(book.PaintNext());
  EXPECT_TRUE(book.PaintNext());
  EXPECT_FALSE(book.PaintNext());
  for (const std::atomic<int>& n : paints) EXPECT_EQ(n, 1);
}

TEST(SpriteBookTest, ABookGoesWhileItsBackgroundPaints) {
  std::atomic<int> paints[200] = {};
  {
    SpriteBook book(Counted(200, paints));
    book.PaintInBackground(2);
  }
  for (const std::atomic<int>& n : paints) EXPECT_LE(n, 1);
}

TEST(SpriteBookTest, TheGamesSpritesAreThoseItPaintsAllAtOnce) {
  const platform::Pictures all = scene::PaintSprites();
  const SpriteBook book(scene::SpritePainters());
  for (const auto& [name, picture] : all) {
    const Picture* p = book.Find(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_TRUE(p->width() == picture.width() && p->height() == picture.height() && p->rgba() == picture.rgba()) << name;
  }
  EXPECT_EQ(all.size(), scene::SpritePainters().size()) << "every name once";
}

}  // namespace
