/*
 * Keeps a list of open controller handles in step with SDL's device events. The constructor scans
 * the devices present and HandleEvent takes later ones; both go through Open, which stores each
 * handle once. The destructor closes what is left before the subsystem goes.
 */
#include "platform/sdl/sdl_gamepads.h"

#include <SDL.h>

#include <algorithm>

namespace platform {

SdlGamepads::SdlGamepads() {
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!started_) return;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) Open(i);
}

SdlGamepads::~SdlGamepads() {
  for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlGamepads::Open(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
  if (!pad) return;
  if (std::find(pads_.begin(), pads_.end(), pad) != pads_.end()) {
    SDL_GameControllerClose(pad);  // opened already: drop the extra reference
    return;
  }
  pads_.push_back(pad);
}

void SdlGamepads::HandleEvent(const SDL_Event& e) {
  if (e.type == SDL_CONTROLLERDEVICEADDED) {
    // `which` is a device index here, as Open expects, but an instance id in the removed event.
    Open(e.cdevice.which);
  } else if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
    SDL_GameController* gone = SDL_GameControllerFromInstanceID(e.cdevice.which);
    auto it = std::find(pads_.begin(), pads_.end(), gone);
    if (gone && it != pads_.end()) {
      SDL_GameControllerClose(gone);
      pads_.erase(it);
    }
  }
}

}  // namespace platform
