/*
 * Turns queued touches, buttons and keys into the input state of one frame. Feeding a touch or
 * button only queues it; Sample first ages the previous state, then applies each queue in the
 * order it was fed.
 */
#include "platform/input.h"

#include <algorithm>

namespace platform {

bool Input::GetKeyUp(std::string_view name) const {
  return std::find(keysUp_.begin(), keysUp_.end(), name) != keysUp_.end();
}

void Input::SetScreenSize(Vec2 size) {
  if (size == screenSize_) return;
  screenSize_ = size;
  // Raised after the new size is stored, so listeners can read it.
  screenResized.Raise();
}

void Input::FeedTouch(int fingerId, TouchPhase phase, Vec2 position) {
  pendingTouches_.push_back({fingerId, phase, position});
}

void Input::FeedMouseButton(int button, bool down, Vec2 position) {
  pendingButtons_.push_back({button, down, position});
}

void Input::Sample() {
  // Touches that ended last frame are gone; the rest stand still unless moved.
  std::erase_if(touches_, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  pointerEvents_.clear();
  std::fill(std::begin(mouseDown_), std::end(mouseDown_), false);
  std::fill(std::begin(mouseUp_), std::end(mouseUp_), false);
  keysUp_ = std::move(pendingKeys_);
  // A moved-from container has unspecified contents, so it is emptied explicitly.
  pendingKeys_.clear();

  for (const FedTouch& t : pendingTouches_) ApplyTouch(t);
  pendingTouches_.clear();

  for (const FedButton& b : pendingButtons_) {
    mousePosition_ = b.position;
    // An invalid button still updates the mouse position.
    if (!Valid(b.button)) continue;
    (b.down ? mouseDown_ : mouseUp_)[b.button] = true;
    // A press and release within one frame set both the down and up flags but leave the button not
    // held.
    mouseHeld_[b.button] = b.down;
    if (b.button == 0) pointerEvents_.push_back({b.down ? PointerEvent::Kind::Down : PointerEvent::Kind::Up, b.position, PointerEvent::kMouse});
  }
  pendingButtons_.clear();
  // A negative x means that no move is pending; otherwise the move overrides the button positions.
  if (pendingMouse_.x >= 0) mousePosition_ = pendingMouse_;
  pendingMouse_ = {-1, -1};
}

void Input::ApplyTouch(const FedTouch& f) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == f.fingerId; });
  if (f.phase == TouchPhase::Began) {
    if (it == touches_.end()) it = touches_.insert(touches_.end(), Touch{f.fingerId, f.position, {}, TouchPhase::Began});
    it->phase = TouchPhase::Began;
    it->position = f.position;
    pointerEvents_.push_back({PointerEvent::Kind::Down, f.position, f.fingerId});
    return;
  }
  if (it == touches_.end()) return;  // a move or release of a finger never seen going down
  // Deltas add up within a frame: moves from x 10 to 14 to 20 give 4 + 6 = 10.
  it->deltaPosition = it->deltaPosition + (f.position - it->position);
  it->position = f.position;
  if (f.phase == TouchPhase::Moved) {
    // A touch that began this frame keeps reading Began, so its start is not hidden by a move.
    if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
    return;
  }
  // An ended touch stays listed for this frame; the next Sample erases it.
  it->phase = f.phase;
  pointerEvents_.push_back({PointerEvent::Kind::Up, f.position, f.fingerId});
}

}  // namespace platform
