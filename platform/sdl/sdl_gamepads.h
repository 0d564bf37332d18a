#pragma once
// The game controllers attached, opened through SDL's game controller API and
// followed as they are plugged in and out while the game runs. Their buttons
// and sticks then arrive as SDL events (see sdl_input.h); rumble plays on them.
#include <vector>

union SDL_Event;
struct _SDL_GameController;

namespace platform {

class SdlGamepads {
 public:
  /// Starts SDL's game controller support and opens the controllers attached.
  SdlGamepads();
  ~SdlGamepads();
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;

  /// Controllers plugged in or out.
  void HandleEvent(const SDL_Event& e);
  const std::vector<_SDL_GameController*>& pads() const { return pads_; }
  int count() const { return static_cast<int>(pads_.size()); }

 private:
  void Open(int deviceIndex);
  bool started_ = false;
  std::vector<_SDL_GameController*> pads_;
};

}  // namespace platform
