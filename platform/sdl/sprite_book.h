#pragma once
// The sprites a window draws, each painted once, when first asked for or
// before that on background threads: a screen waits only for its own
// pictures, and only while a background thread has one in hand.
#include <memory>
#include <string>

#include "platform/ui/picture.h"

namespace platform {

class SpriteBook {
 public:
  SpriteBook();
  /// Pictures painted already.
  explicit SpriteBook(Pictures painted);
  /// Pictures painted when asked for (or by PaintInBackground).
  explicit SpriteBook(SpritePainters painters);
  SpriteBook(SpriteBook&&) noexcept;
  SpriteBook& operator=(SpriteBook&&) noexcept;
  /// Stops the background painting (after the picture in hand) and waits for it.
  ~SpriteBook();

  /// The picture of `name`, painted now (or waited for, when a background
  /// thread has it in hand) if it is not yet; nullptr for a name it has none of.
  const Picture* Find(const std::string& name) const;
  /// Paints the pictures nobody asked for yet, in their order, on `threads`
  /// threads. At the game's own priority: a frame may wait for one of them.
  void PaintInBackground(int threads);
  /// Paints the next picture in order, unless a frame asked for it already,
  /// on this thread (where no thread paints in the background: in a frame's
  /// spare time); false once every picture has had its turn.
  bool PaintNext();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
