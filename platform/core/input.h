#pragma once
// The input model: touches, the mouse, keys and gamepads, and the frame's
// pointer events.
//
// Screen points are in pixels with the origin at the bottom left, y upwards.
// A backend (the window, or a script in headless runs) feeds raw events with
// the Feed* calls between frames; step 2 of the frame (Sample) turns them into
// this frame's state. Each fed event belongs to the frame sampled next.
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/math.h"

namespace platform {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

/// How far from the origin, in pixels, a screen point of an input event may
/// lie on either axis: far past any screen, and near enough that the game's
/// differences and sums of such points stay finite.
inline constexpr float kMaxScreenCoordinate = 1e6f;
/// Finite and within kMaxScreenCoordinate (NaN is not).
inline bool IsScreenCoordinate(double v) { return std::fabs(v) <= kMaxScreenCoordinate; }
/// A point an input event may carry. Backends drop events at any other point.
inline bool IsScreenPoint(Vec2 p) { return IsScreenCoordinate(p.x) && IsScreenCoordinate(p.y); }

struct Touch {
  int fingerId = 0;
  Vec2 position;
  Vec2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

/// What keys and gamepads mean to the game, whichever of them was used.
/// Horizontal: Left/A, the d-pad and the left stick to the left give -1,
/// Right/D and the others to the right +1. Submit: Space, Enter or the
/// gamepad's south button; Cancel: Escape or its east button. For menus:
/// Press is Enter or the south button; Up, Down, Left and Right are the arrow
/// keys and the d-pad.
enum class InputAxis { Horizontal };
enum class InputButton { Submit, Cancel, Press, Up, Down, Left, Right };

/// A press or release of a finger or the primary mouse button, for the UI.
struct PointerEvent {
  /// The pointer id of the primary mouse button; touches use their finger id.
  static constexpr int kMouse = -1;
  enum class Kind { Down, Up } kind;
  Vec2 position;
  int pointerId = kMouse;
};

/// Whether `name` is a key a script may press: one the window backend names
/// in one word (the letters, digits, F1 to F12, "space", "return", "escape",
/// "tab", "backspace", "insert", "delete", "home", "end", "pageup",
/// "pagedown", the arrows) or a gamepad button ("pad_south", ...).
bool IsKeyName(std::string_view name);

/// One event a backend fed, as a recording keeps it: what the game does
/// depends on these, in this order, the frame they come before, and nothing else.
struct FedInput {
  enum class Kind { Touch, MouseButton, MouseMove, Key, Stick, Screen, Shown } kind = Kind::Touch;
  int id = 0;  // the finger, or the mouse button
  TouchPhase phase = TouchPhase::Began;
  bool down = false;  // a mouse button or a key; the game shown (true) or covered
  Vec2 position;  // a touch, a mouse button or move; the new screen size
  float tilt = 0;  // the stick
  std::string name;  // the key
  static FedInput Of(Kind kind, Vec2 position = {}) {
    FedInput in;
    in.kind = kind;
    in.position = position;
    return in;
  }
};

class Input {
 public:
  // --- what the game reads during a frame ---
  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int i) const { return touches_[static_cast<std::size_t>(i)]; }
  /// Mouse button 0 is the primary one.
  bool GetMouseButtonDown(int button) const { return Valid(button) && mouseDown_[button]; }
  bool GetMouseButton(int button) const { return Valid(button) && mouseHeld_[button]; }
  bool GetMouseButtonUp(int button) const { return Valid(button) && mouseUp_[button]; }
  Vec2 mousePosition() const { return mousePosition_; }
  /// Keys by lower-case name ("space", "a", "left"); gamepad buttons as
  /// "pad_south", "pad_east", "pad_west", "pad_north", "pad_left", "pad_right",
  /// "pad_up", "pad_down", "pad_start", "pad_back".
  /// True while the key is held (from the frame of its press on).
  bool GetKey(std::string_view name) const;
  /// True during the frame in which the key was pressed.
  bool GetKeyDown(std::string_view name) const;
  /// True during the frame in which the key was released.
  bool GetKeyUp(std::string_view name) const;
  /// -1..1, as InputAxis says; the stick counts past a small dead zone.
  float GetAxis(InputAxis axis) const;
  /// True during the frame in which one of the button's keys was pressed.
  /// Asked several times a frame, when mostly no key at all was: that is seen here.
  bool GetButtonDown(InputButton button) const { return !keysDown_.empty() && AnyKeyDownOf(button); }
  /// The button's presses this frame are taken (a menu acted on them): for the
  /// rest of the frame GetButtonDown and GetKeyDown say no to its keys.
  void UseButtonDown(InputButton button);
  const std::vector<PointerEvent>& pointerEvents() const { return pointerEvents_; }

  Vec2 screenSize() const { return screenSize_; }
  /// A backend's new screen size; a change raises screenResized at once.
  void SetScreenSize(Vec2 size);
  /// The screen changed size (a resized window, fullscreen on or off).
  Event<> screenResized;

  // --- what a backend feeds between frames ---
  void FeedTouch(int fingerId, TouchPhase phase, Vec2 position);
  void FeedMouseButton(int button, bool down, Vec2 position);
  void FeedMouseMove(Vec2 position);
  /// A key pressed (down) or released; a release of a key not held is still a release.
  void FeedKey(std::string name, bool down);
  void FeedKeyUp(std::string name) { FeedKey(std::move(name), false); }
  /// The left stick's sideways tilt, -1 (left) to 1 (right).
  void FeedStick(float x);
  /// The game is shown (the window has the focus) or covered: raises gameShown at once.
  void FeedShown(bool shown);
  /// The game was covered (false) or shown again (true).
  Event<bool> gameShown;

  // --- recording and replaying what was fed ---
  /// Raised with each event fed, and each new screen size, as it comes.
  Event<const FedInput&> fed;
  /// While true, what the Feed* calls and SetScreenSize bring is dropped: a
  /// replay plays its recorded events instead, with Apply.
  bool backendsMuted = false;
  /// Feeds one event (a new screen size at once), muted or not.
  void Apply(const FedInput& in);
  /// Everything held is let go (the window lost focus): keys are released, the stick centred.
  void ReleaseAll();

  /// Frame step 2: ends last frame's releases and applies what was fed.
  void Sample();

 private:
  static constexpr int kButtons = 3;
  static bool Valid(int b) { return b >= 0 && b < kButtons; }
  struct FedTouch {
    int fingerId;
    TouchPhase phase;
    Vec2 position;
  };
  struct FedButton {
    int button;
    bool down;
    Vec2 position;
  };
  void ApplyTouch(const FedTouch& t);
  void SetScreenSizeNow(Vec2 size);
  bool AnyKeyDownOf(InputButton button) const;

  std::vector<Touch> touches_;
  std::vector<PointerEvent> pointerEvents_;
  std::vector<std::string> keysDown_, keysUp_, keysHeld_;
  float stick_ = 0;
  bool mouseDown_[kButtons] = {};
  bool mouseHeld_[kButtons] = {};
  bool mouseUp_[kButtons] = {};
  Vec2 mousePosition_;
  Vec2 screenSize_{1080, 1920};

  std::vector<FedTouch> pendingTouches_;
  std::vector<FedButton> pendingButtons_;
  struct FedKey {
    std::string name;
    bool down;
  };
  std::vector<FedKey> pendingKeys_;
  float pendingStick_ = 0;
  bool stickFed_ = false;
  Vec2 pendingMouse_{-1, -1};
};

}  // namespace platform
