/*
 * Carries SDL events to the game's input in two steps: TranslateEvent turns an event into a plain
 * RawInput, and SdlInput::Handle feeds that on while tracking what is held. The left mouse button
 * and the fingers share one set of touch ids: the mouse is touch 0 and finger slot n is touch n +
 * 1. The held state and last positions are kept so that CancelAll can end open touches without an
 * event.
 */
#include "platform/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "platform/sdl/sdl_window.h"

namespace platform {

std::string LowerKeyName(std::string name) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // above 127 can be where char is signed.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Face buttons are named by position, not label, so SDL's A is "pad_south". A null result makes
// TranslateEvent drop the button.
const char* PadButtonName(int sdlButton) {
  switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A: return "pad_south";
    case SDL_CONTROLLER_BUTTON_B: return "pad_east";
    case SDL_CONTROLLER_BUTTON_X: return "pad_west";
    case SDL_CONTROLLER_BUTTON_Y: return "pad_north";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "pad_left";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "pad_right";
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return "pad_up";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "pad_down";
    case SDL_CONTROLLER_BUTTON_START: return "pad_start";
    case SDL_CONTROLLER_BUTTON_BACK: return "pad_back";
    default: return nullptr;
  }
}

std::optional<RawInput> TranslateEvent(const SDL_Event& e, const SdlWindow& window) {
  RawInput in;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      in.kind = e.type == SDL_MOUSEBUTTONDOWN ? RawInput::Kind::MouseDown : RawInput::Kind::MouseUp;
      in.button = e.button.button;
      // SDL can mirror touches as mouse events and the mouse as touches. Both kinds of copy are
      // marked here and dropped by Handle, or one tap would count twice.
      in.synthetic = e.button.which == SDL_TOUCH_MOUSEID;
      in.position = window.ToScreen({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
      return in;
    case SDL_MOUSEMOTION:
      in.kind = RawInput::Kind::MouseMove;
      in.synthetic = e.motion.which == SDL_TOUCH_MOUSEID;
      in.position = window.ToScreen({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
      return in;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      in.kind = e.type == SDL_FINGERDOWN   ? RawInput::Kind::FingerDown
                : e.type == SDL_FINGERUP ? RawInput::Kind::FingerUp
                                         : RawInput::Kind::FingerMove;
      in.finger = e.tfinger.fingerId;
      in.synthetic = e.tfinger.touchId == SDL_MOUSE_TOUCHID;
      // Finger points are fractions of the window, y down.
      const Vec2 size = window.drawableSize();
      // Scales to pixels and flips y to point up: (0.25, 0.25) in a 400 x 800 window becomes (100,
      // 600).
      in.position = {e.tfinger.x * size.x, (1 - e.tfinger.y) * size.y};
      return in;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Auto-repeat is left out, so holding a key gives one KeyDown.
      if (e.key.repeat) return std::nullopt;
      in.kind = e.type == SDL_KEYDOWN ? RawInput::Kind::KeyDown : RawInput::Kind::KeyUp;
      in.key = SDL_GetKeyName(e.key.keysym.sym);
      // SDL returns an empty name for a key it cannot name; such keys are ignored.
      if (in.key.empty()) return std::nullopt;
      return in;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const char* name = PadButtonName(e.cbutton.button);
      if (!name) return std::nullopt;
      in.kind = RawInput::Kind::PadButton;
      in.key = name;
      in.down = e.type == SDL_CONTROLLERBUTTONDOWN;
      return in;
    }
    case SDL_CONTROLLERAXISMOTION:
      // Only the left stick's horizontal axis is used; other axes, triggers included, give
      // nothing.
      if (e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX) return std::nullopt;
      in.kind = RawInput::Kind::PadStick;
      // The axis runs from -32768 to 32767, so full left would come out just below -1 without the
      // clamp.
      in.tilt = std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
      return in;
    default: return std::nullopt;
  }
}

// Maps SDL's finger id to a small slot number, where -1 in fingers_ marks a free slot. With
// fingers 71 and 72 in slots 0 and 1, lifting 71 lets finger 73 take slot 0. Only a finger going
// down passes `add`; for others an unknown id gives -1.
int SdlInput::FingerSlot(std::int64_t finger, bool add) {
  auto it = std::find(fingers_.begin(), fingers_.end(), finger);
  if (it != fingers_.end()) return static_cast<int>(it - fingers_.begin());
  if (!add) return -1;
  // The first free slot, so touch ids stay small.
  it = std::find(fingers_.begin(), fingers_.end(), -1);
  if (it == fingers_.end()) {
    fingers_.push_back(finger);
    // fingerAt_ grows together with fingers_, as both are indexed by slot.
    fingerAt_.emplace_back();
    return static_cast<int>(fingers_.size() - 1);
  }
  *it = finger;
  return static_cast<int>(it - fingers_.begin());
}

void SdlInput::Handle(const RawInput& e) {
  if (e.synthetic) return;
  using Kind = RawInput::Kind;
  // A pointer at a point no screen has (NaN, an infinity, a driver's or a
  // pushed event's garbage) is no event at all.
  const bool pointer = e.kind != Kind::KeyDown && e.kind != Kind::KeyUp && e.kind != Kind::PadButton &&
                       e.kind != Kind::PadStick;
  if (pointer && !IsScreenPoint(e.position)) return;
  switch (e.kind) {
    case Kind::MouseDown:
    case Kind::MouseUp: {
      const bool down = e.kind == Kind::MouseDown;
      // The pointer position goes in before the button, so it is current when the press or release
      // is fed.
      input_.FeedMouseMove(e.position);
      if (e.button == SDL_BUTTON_LEFT) {
        // A second press while already held is dropped here as well, so Began and Ended alternate.
        if (down == mouseHeld_) return;  // a release of a press made outside the window
        mouseHeld_ = down;
        mouseAt_ = e.position;
        input_.FeedTouch(0, down ? TouchPhase::Began : TouchPhase::Ended, e.position);
      } else if (e.button == SDL_BUTTON_RIGHT || e.button == SDL_BUTTON_MIDDLE) {
        // Right is fed as button 1 and middle as 2. Further buttons only move the pointer.
        input_.FeedMouseButton(e.button == SDL_BUTTON_RIGHT ? 1 : 2, down, e.position);
      }
      return;
    }
    case Kind::MouseMove:
      input_.FeedMouseMove(e.position);
      // Hovering moves the pointer but makes no touch; only a drag with the left button held does.
      if (mouseHeld_) {
        mouseAt_ = e.position;
        input_.FeedTouch(0, TouchPhase::Moved, e.position);
      }
      return;
    case Kind::FingerDown:
    case Kind::FingerMove:
    case Kind::FingerUp: {
      const int slot = FingerSlot(e.finger, e.kind == Kind::FingerDown);
      if (slot < 0) return;  // a finger that went down before we looked
      const std::size_t s = static_cast<std::size_t>(slot);
      fingerAt_[s] = e.position;
      const TouchPhase phase = e.kind == Kind::FingerDown ? TouchPhase::Began
                               : e.kind == Kind::FingerUp ? TouchPhase::Ended
                                                          : TouchPhase::Moved;
      input_.FeedTouch(slot + 1, phase, e.position);
      // Freed only after Ended is fed, which makes the slot and its touch id available to the next
      // finger.
      if (phase == TouchPhase::Ended) fingers_[s] = -1;
      return;
    }
    case Kind::KeyDown:
    // Key names are lowered here, so SDL's "Space" arrives as "space"; pad names are already in
    // lower case.
    case Kind::KeyUp: input_.FeedKey(LowerKeyName(e.key), e.kind == Kind::KeyDown); return;
    case Kind::PadButton: input_.FeedKey(e.key, e.down); return;
    case Kind::PadStick: input_.FeedStick(e.tilt); return;
  }
}

// Ends everything held, using the last known positions since there is no event to take one from.
// Clearing the held state also means that a later mouse release, or moves of a finger still down,
// are ignored until a new press.
void SdlInput::CancelAll() {
  input_.ReleaseAll();
  if (mouseHeld_) input_.FeedTouch(0, TouchPhase::Canceled, mouseAt_);
  mouseHeld_ = false;
  for (std::size_t s = 0; s < fingers_.size(); ++s)
    if (fingers_[s] != -1) {
      input_.FeedTouch(static_cast<int>(s) + 1, TouchPhase::Canceled, fingerAt_[s]);
      fingers_[s] = -1;
    }
}

}  // namespace platform
