/*
 * Turns raw backend events into the state the game reads during a frame. The feed calls pack their
 * arguments into a FedInput and, unless backendsMuted is set, hand it to Apply, which a replay
 * calls directly. Apply raises fed, then queues touches, buttons, keys, mouse moves and stick
 * tilts, while screen size and shown changes act at once. Sample clears last frame's presses and
 * releases and drains the queues, so a queued event shows in the getters only after the next
 * Sample.
 */
#include "platform/core/input.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

namespace platform {

namespace {

bool Has(const std::vector<std::string>& keys, std::string_view name) {
  return std::find(keys.begin(), keys.end(), name) != keys.end();
}

bool HasAny(const std::vector<std::string>& keys, std::span<const std::string_view> names) {
  // Asked every frame of play, when mostly no key is down or held at all.
  return !keys.empty() && std::any_of(names.begin(), names.end(), [&](std::string_view n) { return Has(keys, n); });
}

constexpr std::string_view kLeftKeys[] = {"left", "a", "pad_left"};
constexpr std::string_view kRightKeys[] = {"right", "d", "pad_right"};
constexpr std::string_view kSubmitKeys[] = {"space", "return", "keypad enter", "pad_south"};
constexpr std::string_view kCancelKeys[] = {"escape", "pad_east"};
constexpr std::string_view kPressKeys[] = {"return", "keypad enter", "pad_south"};
constexpr std::string_view kUpKeys[] = {"up", "pad_up"};
constexpr std::string_view kDownKeys[] = {"down", "pad_down"};
constexpr std::string_view kMenuLeftKeys[] = {"left", "pad_left"};
constexpr std::string_view kMenuRightKeys[] = {"right", "pad_right"};
/// Stick tilts below this count as none (a resting stick is rarely exactly centred).
constexpr float kStickDeadZone = 0.25f;

std::span<const std::string_view> KeysOf(InputButton button) {
  switch (button) {
    case InputButton::Submit: return kSubmitKeys;
    case InputButton::Cancel: return kCancelKeys;
    case InputButton::Press: return kPressKeys;
    case InputButton::Up: return kUpKeys;
    case InputButton::Down: return kDownKeys;
    case InputButton::Left: return kMenuLeftKeys;
    case InputButton::Right: return kMenuRightKeys;
  }
  // Reached only by a value outside the enum; the empty span then matches no key.
  return {};
}

/// The keys of more than one letter that a script may name (besides f1 to f12).
constexpr std::string_view kNamedKeys[] = {
    "space", "return", "escape", "tab", "backspace", "insert", "delete", "home", "end", "pageup", "pagedown",
    "left", "right", "up", "down", "pad_south", "pad_east", "pad_west", "pad_north", "pad_left", "pad_right",
    "pad_up", "pad_down", "pad_start", "pad_back"};

}  // namespace

bool IsKeyName(std::string_view name) {
  // One-character names are decided here, so "-" or "A" is refused at once. An empty name passes
  // on and matches nothing below.
  if (name.size() == 1) return (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9');
  for (int f = 1; f <= 12; ++f)
    if (name == "f" + std::to_string(f)) return true;
  return std::find(std::begin(kNamedKeys), std::end(kNamedKeys), name) != std::end(kNamedKeys);
}

bool Input::GetKey(std::string_view name) const { return Has(keysHeld_, name); }
bool Input::GetKeyDown(std::string_view name) const { return Has(keysDown_, name); }
bool Input::GetKeyUp(std::string_view name) const { return Has(keysUp_, name); }

// Keys count as a full step and the stick is added on top, so left and right held together cancel
// out, and the clamp keeps key plus stick within -1..1.
float Input::GetAxis(InputAxis) const {
  float v = static_cast<float>(HasAny(keysHeld_, kRightKeys)) - static_cast<float>(HasAny(keysHeld_, kLeftKeys));
  const float tilt = std::fabs(stick_);
  // Rescales what lies past the dead zone, so the value grows from 0 at its edge instead of
  // jumping to 0.25: a tilt of -0.625 gives (0.625 - 0.25) / 0.75 = 0.5, then the stick's sign, so
  // -0.5.
  if (tilt > kStickDeadZone) v += std::copysign((std::min(tilt, 1.0f) - kStickDeadZone) / (1 - kStickDeadZone), stick_);
  return std::clamp(v, -1.0f, 1.0f);
}

bool Input::AnyKeyDownOf(InputButton button) const { return HasAny(keysDown_, KeysOf(button)); }

// Erases by key, not by button: taking Press also removes "return" from Submit, which shares it.
// keysHeld_ is untouched, so GetKey still reports the key.
void Input::UseButtonDown(InputButton button) {
  for (std::string_view key : KeysOf(button)) std::erase(keysDown_, key);
}

void Input::ReleaseAll() {
  // FeedKey only queues the release; keysHeld_ itself changes in Sample, so this loop's iterators
  // stay valid.
  for (const std::string& k : keysHeld_) FeedKey(k, false);
  FeedStick(0);
}

void Input::SetScreenSize(Vec2 size) {
  if (!backendsMuted) Apply(FedInput::Of(FedInput::Kind::Screen, size));
}

void Input::FeedTouch(int fingerId, TouchPhase phase, Vec2 position) {
  if (!backendsMuted) {
    FedInput in = FedInput::Of(FedInput::Kind::Touch, position);
    in.id = fingerId;
    in.phase = phase;
    Apply(in);
  }
}

void Input::FeedMouseButton(int button, bool down, Vec2 position) {
  if (!backendsMuted) {
    FedInput in = FedInput::Of(FedInput::Kind::MouseButton, position);
    in.id = button;
    in.down = down;
    Apply(in);
  }
}

void Input::FeedMouseMove(Vec2 position) {
  if (!backendsMuted) Apply(FedInput::Of(FedInput::Kind::MouseMove, position));
}

void Input::FeedKey(std::string name, bool down) {
  if (!backendsMuted) {
    FedInput in = FedInput::Of(FedInput::Kind::Key);
    in.down = down;
    in.name = std::move(name);
    Apply(in);
  }
}

void Input::FeedStick(float x) {
  if (!backendsMuted) {
    FedInput in = FedInput::Of(FedInput::Kind::Stick);
    in.tilt = x;
    Apply(in);
  }
}

void Input::FeedShown(bool shown) {
  if (!backendsMuted) {
    FedInput in = FedInput::Of(FedInput::Kind::Shown);
    in.down = shown;
    Apply(in);
  }
}

void Input::Apply(const FedInput& in) {
  using Kind = FedInput::Kind;
  // An unchanged size is neither recorded through fed nor announced through screenResized.
  if (in.kind == Kind::Screen && in.position == screenSize_) return;
  // Raised before the event takes effect, so a recorder keeps this event ahead of whatever the
  // screenResized or gameShown handlers feed in response.
  fed.Raise(in);
  switch (in.kind) {
    case Kind::Touch: pendingTouches_.push_back({in.id, in.phase, in.position}); break;
    case Kind::MouseButton: pendingButtons_.push_back({in.id, in.down, in.position}); break;
    case Kind::MouseMove: pendingMouse_ = in.position; break;
    case Kind::Key: pendingKeys_.push_back({in.name, in.down}); break;
    case Kind::Stick:
      pendingStick_ = in.tilt;
      // The flag tells a stick fed back to 0 from one not fed at all, which keeps its last tilt.
      stickFed_ = true;
      break;
    case Kind::Screen: SetScreenSizeNow(in.position); break;
    case Kind::Shown: gameShown.Raise(in.down); break;
  }
}

void Input::SetScreenSizeNow(Vec2 size) {
  // Stored before raising, so handlers that ask for screenSize() get the new one.
  screenSize_ = size;
  screenResized.Raise();
}

void Input::Sample() {
  // Touches that ended last frame are gone; the rest stand still unless moved.
  std::erase_if(touches_, [](const Touch& t) {
    // An ended touch is kept for the one frame in which the game can see its final phase, then
    // dropped here before new events are applied.
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  pointerEvents_.clear();
  std::fill(std::begin(mouseDown_), std::end(mouseDown_), false);
  std::fill(std::begin(mouseUp_), std::end(mouseUp_), false);
  keysDown_.clear();
  keysUp_.clear();
  // Keys are replayed in the order fed. A press and release between two frames puts the key in
  // both keysDown_ and keysUp_ and leaves it not held. A repeated press of a held key matches
  // neither branch, so it makes no second press.
  for (FedKey& k : pendingKeys_) {
    const auto held = std::find(keysHeld_.begin(), keysHeld_.end(), k.name);
    if (k.down && held == keysHeld_.end()) {
      keysDown_.push_back(k.name);
      keysHeld_.push_back(std::move(k.name));
    } else if (!k.down) {
      if (held != keysHeld_.end()) keysHeld_.erase(held);
      keysUp_.push_back(std::move(k.name));
    }
  }
  pendingKeys_.clear();
  if (stickFed_) stick_ = pendingStick_;
  stickFed_ = false;

  // Touches go before mouse buttons, so in pointerEvents_ finger events precede mouse events
  // whatever order they were fed in.
  for (const FedTouch& t : pendingTouches_) ApplyTouch(t);
  pendingTouches_.clear();

  for (const FedButton& b : pendingButtons_) {
    mousePosition_ = b.position;
    // Buttons outside 0..2 still move the mouse position but must not index the arrays.
    if (!Valid(b.button)) continue;
    (b.down ? mouseDown_ : mouseUp_)[b.button] = true;
    mouseHeld_[b.button] = b.down;
    if (b.button == 0) pointerEvents_.push_back({b.down ? PointerEvent::Kind::Down : PointerEvent::Kind::Up, b.position, PointerEvent::kMouse});
  }
  pendingButtons_.clear();
  if (pendingMouse_.x >= 0) mousePosition_ = pendingMouse_;
  // A negative x means no move is waiting; without this reset an old move would override the
  // position of a later click.
  pendingMouse_ = {-1, -1};
}

void Input::ApplyTouch(const FedTouch& f) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == f.fingerId; });
  if (f.phase == TouchPhase::Began) {
    // Keeps one entry per finger: a second Began for a known finger restarts its entry instead of
    // adding another.
    if (it == touches_.end()) it = touches_.insert(touches_.end(), Touch{f.fingerId, f.position, {}, TouchPhase::Began});
    it->phase = TouchPhase::Began;
    it->position = f.position;
    pointerEvents_.push_back({PointerEvent::Kind::Down, f.position, f.fingerId});
    return;
  }
  if (it == touches_.end()) return;  // a move or release of a finger never seen going down
  // Adds up the frame's moves, and must run before position is overwritten: from x 10 to 14 to 19
  // the delta is 4 + 5 = 9.
  it->deltaPosition = it->deltaPosition + (f.position - it->position);
  it->position = f.position;
  if (f.phase == TouchPhase::Moved) {
    // A finger that lands and moves within one frame stays Began, or the game would miss the
    // landing.
    if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
    return;
  }
  // A tap that starts and ends within one frame shows only its final phase here, but
  // pointerEvents_ holds both its Down and its Up. A cancelled touch also counts as Up.
  it->phase = f.phase;
  pointerEvents_.push_back({PointerEvent::Kind::Up, f.position, f.fingerId});
}

}  // namespace platform
