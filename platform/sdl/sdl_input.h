#pragma once
// Window input to engine input. The mouse's left button is touch 0 (the game
// reads touches; the UI gets one press per click); its other buttons are mouse
// buttons 1 (right) and 2 (middle). Real fingers are touches 1, 2, ... in the
// order they went down. Events SDL makes up from the other kind (the mouse
// from a finger, a finger from the mouse) are dropped, so nothing arrives twice;
// so are pointer events at a point no screen has (see IsScreenPoint).
// Keys arrive by their lower-case names ("space", "escape", "f11"), pressed
// and released (a held key's repeats are dropped); game controller buttons as
// the keys "pad_south", "pad_left", ... and the left stick's sideways tilt as
// the stick.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/input.h"
#include "platform/core/math.h"

union SDL_Event;

namespace platform {

class SdlWindow;

/// One input event of the window, in engine screen points (pixels, y up).
struct RawInput {
  enum class Kind { MouseDown, MouseUp, MouseMove, FingerDown, FingerMove, FingerUp, KeyDown, KeyUp, PadButton, PadStick };
  Kind kind = Kind::MouseMove;
  /// SDL's button number (1 left, 2 middle, 3 right).
  int button = 0;
  /// SDL's finger id (fingers).
  std::int64_t finger = 0;
  /// Made up by SDL from the other kind of pointer.
  bool synthetic = false;
  Vec2 position;
  /// SDL's key name (KeyDown, KeyUp), or the engine's name of a pad button (PadButton).
  std::string key;
  /// PadButton: pressed (else released).
  bool down = false;
  /// PadStick: the left stick's sideways tilt, -1..1.
  float tilt = 0;
};

/// The input event in `e`, if it is one the game reads.
std::optional<RawInput> TranslateEvent(const SDL_Event& e, const SdlWindow& window);

class SdlInput {
 public:
  explicit SdlInput(Input& input) : input_(input) {}
  void Handle(const RawInput& e);
  /// The window lost the pointer (focus lost): held touches end as cancelled,
  /// held keys are released and the stick centred.
  void CancelAll();

 private:
  int FingerSlot(std::int64_t finger, bool add);
  Input& input_;
  bool mouseHeld_ = false;
  Vec2 mouseAt_;
  std::vector<std::int64_t> fingers_;  // SDL finger ids by slot; slot k is touch k + 1
  std::vector<Vec2> fingerAt_;
};

/// A lower-case key name: "Left Shift" becomes "left shift".
std::string LowerKeyName(std::string name);
/// The engine's name of an SDL game controller button ("pad_south" for A), or nullptr.
const char* PadButtonName(int sdlButton);

}  // namespace platform
