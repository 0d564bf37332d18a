#pragma once
// The white shape on a ball, a goal slot or a flying goal picture that tells
// its colour without the colour: shown while the symbols setting is on. The
// shape itself is authored per colour; this only shows or hides it.
#include "game/flow/ref_go_manager.h"

namespace platform {
class Image;
class Renderer;
}  // namespace platform

namespace game {

class SettingsManager;

class BallSymbolManager : public platform::Component {
 public:
  Ref<SettingsManager> SettingsMgr;
  /// The shape in the world (balls) or on the canvas (pictures); either may be unset.
  Ref<platform::Renderer> SymbolRenderer;
  Ref<platform::Image> SymbolImg;

  /// Shows the shape when the setting is on, hides it otherwise.
  void ApplySymbols();

 protected:
  /// A ball from the pool or a new picture follows the setting as it is now.
  void OnEnable() override { ApplySymbols(); }
};

}  // namespace game
