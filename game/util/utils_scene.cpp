#include "game/util/utils_scene.h"

#include <cmath>

namespace game {

float UtilsScene::RoundFloat(float value, int digits) {
  const float m = std::pow(10.0f, static_cast<float>(digits));
  const float x = value * m;
  const double wide = x;
  const double fraction = wide - std::trunc(wide);
  float r;
  if (fraction == 0.5 || fraction == -0.5) {
    const double lower = std::floor(wide);
    r = static_cast<float>(std::fmod(lower, 2.0) == 0 ? lower : lower + 1);
  } else {
    r = x >= 0 ? std::floor(x + 0.5f) : std::ceil(x - 0.5f);
  }
  return r / m;
}

}  // namespace game
