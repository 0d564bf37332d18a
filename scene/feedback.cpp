// The play screen's answers to the player: the "+N" of a burst, the "no
// match" of a drop that burst nothing, the moves warning, the moves bar's
// stars, the "Level complete" banner.
#include <string>

#include "game/field/burst_feedback.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/level_complete_manager.h"
#include "game/flow/play_feedback.h"
#include "game/flow/constants.h"
#include "platform/ui/animator.h"
#include "scene/field.h"
#include "scene/screens.h"
#include "scene/ui_kit.h"

namespace scene {

using platform::Color;
using platform::GameObject;
using namespace ui;

namespace {

constexpr Color kWarning{1.0f, 0.45f, 0.32f, 1};
constexpr int kCountLabels = 6, kNoMatches = 3, kFlashes = 24;

/// One animator state over `length` seconds, entered whenever the object is
/// shown, and its still twin for reduced motion (the same fade, no movement
/// but `stillScale`).
void AddEntrance(GameObject& o, float length, platform::AnimationCurve scale, platform::AnimationCurve rise,
                 platform::AnimationCurve alpha, platform::AnimationCurve stillScale = {}) {
  auto& animator = o.AddComponent<platform::Animator>();
  platform::AnimatorState moving;
  moving.name = "moving";
  moving.length = length;
  moving.scale = std::move(scale);
  moving.positionY = std::move(rise);
  moving.alpha = alpha;
  animator.AddState(moving);
  platform::AnimatorState still;
  still.name = "still";
  still.length = length;
  still.alpha = std::move(alpha);
  still.scale = std::move(stillScale);
  animator.AddState(still);
}

/// A hidden world picture of `radius` (a ball's at scale 1) over the balls.
GameObject& WorldPicture(GameObject& parent, const char* name, const char* sprite, float radius,
                         std::shared_ptr<platform::Material> mat, int order) {
  GameObject& o = parent.scene().CreateObject(name, &parent);
  AddRenderer(o, platform::Shape::Sprite, {radius, radius}, std::move(mat), order).sprite = sprite;
  o.SetActive(false);
  return o;
}

}  // namespace

void BuildPlayFeedback(GameObject& play, Content& content, game::RefGOManager& rgom) {
  platform::Scene& s = play.scene();
  GameObject& layer = ui::Rect(play, "Feedback", Fill());

  // Bursts and misses.
  GameObject& world = s.CreateObject("BurstFeedback", &rgom.InGameMgr->gameObject());
  auto& burst = world.AddComponent<game::BurstFeedbackManager>();
  burst.RGOM = rgom;
  burst.PlayCanvas = rgom.MainCanvas;
  for (int i = 0; i < kCountLabels; ++i) {
    // Dark under bright, a little apart: it reads over balls of any colour.
    platform::Text& count = ui::Label(layer, "BurstCount", At(kCentre, {}, {260, 110}), "+0", 84, Color{0.05f, 0.06f, 0.1f, 0.85f});
    ui::Label(count.gameObject(), "BurstCountFace", At(kCentre, {-4, 4}, {260, 110}), "+0", 84, kAccent);
    AddEntrance(count.gameObject(), game::BurstFeedbackManager::CountDuration,
                platform::AnimationCurve{{0, 0.5f, 0, 0}, {0.12f, 1.3f, 0, 0}, {0.25f, 1, 0, 0}},
                platform::AnimationCurve{{0, 0, 0, 0}, {0.9f, 150, 0, 0}},
                platform::AnimationCurve{{0, 1, 0, 0}, {0.55f, 1, 0, 0}, {0.9f, 0, 0, 0}});
    count.gameObject().SetActive(false);
    burst.CountTexts.emplace_back(count);
  }
  // A white glow at each burst ball that swells past it and is gone in 0.15 s.
  auto flashMat = std::make_shared<platform::Material>("BurstFlash", Color{1, 1, 1, 0.9f});
  content.materials.push_back(flashMat);
  for (int i = 0; i < kFlashes; ++i) {
    GameObject& flash = WorldPicture(world, "BurstFlash", "glow", game::Constants::BallRadius * 2.2f, flashMat, 6);
    // Reduced motion: a flash that does not swell, as short.
    AddEntrance(flash, game::BurstFeedbackManager::FlashDuration,
                platform::AnimationCurve{{0, 0.5f, 0, 0}, {0.05f, 1.1f, 0, 0}, {0.15f, 0, 0, 0}}, {}, {},
                platform::AnimationCurve{{0, 0.8f, 0, 0}, {0.1f, 0.8f, 0, 0}, {0.15f, 0, 0, 0}});
    burst.Flashes.emplace_back(flash);
  }
  auto missMat = std::make_shared<platform::Material>("NoMatchRing", Color{0.85f, 0.88f, 0.95f, 0.8f});
  content.materials.push_back(missMat);
  for (int i = 0; i < kNoMatches; ++i) {
    GameObject& ring = WorldPicture(world, "NoMatchRing", "ring", game::Constants::BallRadius * 1.25f, missMat, 4);
    // A soft shrug: the ring swells twice and settles.
    AddEntrance(ring, game::BurstFeedbackManager::NoMatchDuration,
                platform::AnimationCurve{{0, 0.9f, 0, 0}, {0.15f, 1.15f, 0, 0}, {0.3f, 0.95f, 0, 0}, {0.45f, 1.1f, 0, 0},
                                         {0.6f, 1, 0, 0}},
                {}, {});
    burst.NoMatchRings.emplace_back(ring);
    platform::Text& label = ui::Label(layer, "NoMatchText", At(kCentre, {}, {300, 70}), "no match", 44, Color{0.05f, 0.06f, 0.1f, 0.85f});
    ui::Label(label.gameObject(), "NoMatchFace", At(kCentre, {-3, 3}, {300, 70}), "no match", 44, Color::White());
    AddEntrance(label.gameObject(), game::BurstFeedbackManager::NoMatchDuration,
                platform::AnimationCurve{{0, 1, 0, 0}},
                platform::AnimationCurve{{0, 0, 0, 0}, {1.2f, 40, 0, 0}},
                platform::AnimationCurve{{0, 0, 0, 0}, {0.15f, 1, 0, 0}, {0.8f, 1, 0, 0}, {1.2f, 0, 0, 0}});
    label.gameObject().SetActive(false);
    burst.NoMatchTexts.emplace_back(label);
  }

  // The banner of a won level, over the field.
  platform::Image& banner = ui::Picture(layer, "LevelCompleteBanner", At(kCentre, {0, 180}, {900, 190}), "panel", kPanel);
  banner.raycastTarget = false;
  ui::Label(banner.gameObject(), "BannerText", Fill(20), "Level complete", 100, kAccent);
  AddEntrance(banner.gameObject(), 0.4f,
              platform::AnimationCurve{{0, 0.3f, 0, 0}, {0.25f, 1.12f, 0, 0}, {0.4f, 1, 0, 0}},
              platform::AnimationCurve{},
              platform::AnimationCurve{{0, 0, 0, 0}, {0.15f, 1, 0, 0}});
  banner.gameObject().SetActive(false);

  auto& feedback = play.AddComponent<game::PlayFeedbackManager>();
  feedback.RGOM = rgom;
  feedback.BannerGO = banner.gameObject();
  feedback.MovesColor = Color::White();
  feedback.MovesWarningColor = kWarning;
  if (GameObject* caption = play.FindChild("MovesCaption")) feedback.MovesCaptionText = caption->GetComponent<platform::Text>();
  // The warning's sign: a red-orange badge with "!" beside the count.
  platform::Image& sign = ui::Picture(play, "MovesWarning", At(kTopLeft, {197, -140}, {44, 44}), "dot", kWarning);
  sign.raycastTarget = false;
  ui::Label(sign.gameObject(), "MovesWarningMark", Fill(), "!", 34, ui::kInk);
  sign.gameObject().SetActive(false);
  feedback.MovesWarningGO = sign.gameObject();
  if (rgom.MovesProgressBarMgr) {
    game::MovesProgressBarManager& bar = *rgom.MovesProgressBarMgr;
    feedback.BarFillImg = bar.ProgressFillerImg;
    feedback.BarStarImgs = {bar.Star1Img, bar.Star2Img, bar.Star3Img};
    for (std::size_t k = 0; k < 3; ++k)
      if (platform::Image* star = feedback.BarStarImgs[k].get())
        feedback.BarStarPops[k] = ui::AddPop(star->gameObject(), "TriggerPop", 1.5f);
  }
}

}  // namespace scene
