#include "game/util/utils_scene.h"

#include <cmath>

#include "platform/camera.h"
#include "platform/ui.h"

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

platform::Vec3 UtilsScene::GetScreenToUISpace(const platform::Canvas& canvas, platform::Vec3 screenPoint) {
  platform::Vec2 local{};
  if (const platform::RectTransform* rect = canvas.rectTransform())
    platform::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, screenPoint.xy(), canvas.eventCamera(), local);
  return {local.x, local.y, 0};
}

platform::Vec3 UtilsScene::GetWorldToUISpace(const platform::Canvas& canvas, platform::Vec3 worldPoint) {
  const platform::Camera* camera = platform::Camera::main(canvas.engine());
  if (!camera) return {};
  return GetScreenToUISpace(canvas, camera->WorldToScreenPoint(worldPoint));
}

void UtilsScene::SetTextAlpha(platform::Text* text, float alpha) {
  if (text) text->color.a = alpha;
}

void UtilsScene::SetImageAlpha(platform::Image* image, float alpha) {
  if (image) image->color.a = alpha;
}

void UtilsScene::SetStarSprite(platform::Image* star, bool yellow, const std::string& yellowSprite,
                               const std::string& graySprite) {
  if (star) star->sprite = yellow ? yellowSprite : graySprite;
}

}  // namespace game
