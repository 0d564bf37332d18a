#include <iterator>
#include <string>

#include "game/flow/constants.h"

#include "game/flow/level_complete_manager.h"
#include "game/player/aim_help_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/player/project_indicator_manager.h"
#include "platform/ui/particles.h"
#include "platform/ui/ui.h"
#include "scene/field.h"
#include "scene/screens.h"

namespace scene {

using platform::Color;
using platform::GameObject;

namespace {
/// Outline rings at most: more than any group a drop meets in play.
constexpr int kAimRings = 24;
}  // namespace

void BuildPlayerController(Content& content, game::RefGOManager& rgom) {
  auto dotMat = std::make_shared<platform::Material>("AimDot", Color{1, 1, 1, 0.85f});
  content.materials.push_back(dotMat);
  // One aim dot: a small disc that idles, or pulses when it is the last one.
  platform::Prefab& dot = content.AddPrefab("ProjectDot", [dotMat](GameObject& o) {
    AddRenderer(o, platform::Shape::Disc, {0.09f, 0.09f}, dotMat, 5);
    auto& animator = o.AddComponent<platform::Animator>();
    platform::AnimatorState idle;
    idle.name = "project_dot_anim_idle";
    animator.AddState(idle);
    platform::AnimatorState pulsing;
    pulsing.name = "project_dot_anim_pulsing";
    pulsing.loop = true;
    pulsing.length = 0.6f;
    pulsing.scale = platform::AnimationCurve{{0, 1, 0, 0}, {0.3f, 1.8f, 0, 0}, {0.6f, 1, 0, 0}};
    animator.AddState(pulsing);
    animator.AddTransition("TriggerPulsing", "project_dot_anim_pulsing");
    animator.AddTransition("TriggerIdle", "project_dot_anim_idle");
    o.AddComponent<game::ProjectDotManager>();
  });
  // The aim help's outline: a white ring round each ball the held one would
  // join, bright when the drop would burst them, faint when it would only touch.
  auto burstRing = std::make_shared<platform::Material>("AimRing", Color{1, 1, 1, 1});
  auto touchRing = std::make_shared<platform::Material>("AimRingTouch", Color{1, 1, 1, 0.45f});
  content.materials.push_back(burstRing);
  content.materials.push_back(touchRing);
  GameObject& help = rgom.scene().CreateObject("AimHelp");
  auto& outline = help.AddComponent<game::AimHelpManager>();
  outline.BurstMat = burstRing;
  outline.TouchMat = touchRing;
  for (int i = 0; i < kAimRings; ++i) {
    GameObject& ring = help.scene().CreateObject("AimRing", &help);
    platform::Renderer& r = AddRenderer(ring, platform::Shape::Sprite,
                                        {game::Constants::BallRadius * 1.18f, game::Constants::BallRadius * 1.18f},
                                        burstRing, 4);
    r.sprite = "ring";
    ring.SetActive(false);
    outline.Rings.emplace_back(r);
  }
  rgom.AimHelpMgr = outline;
  rgom.PlayerCtrlPrefab = &content.AddPrefab("PlayerCtrl", [dotPrefab = &dot](GameObject& o) {
    o.AddComponent<game::PlayerCtrlManager>();
    GameObject& indicator = o.scene().CreateObject("AimIndicator", &o);  // a name that fits in its string
    auto& aim = indicator.AddComponent<game::ProjectIndicatorManager>();
    aim.ProjectDotPrefab = dotPrefab;
    GameObject& dots = o.scene().CreateObject("Dots", &indicator);
    dots.SetActive(false);
    aim.ContainerGO = dots;
  });
}

void BuildConfetti(platform::Scene& s, GameObject& parent, game::RefGOManager& rgom) {
  game::LevelCompleteEfxManager& efx = *rgom.LevelCompleteEfxMgr;
  const platform::Vec3 spots[] = {{-4, 4, -1}, {4, 5, -1}, {-3, -2, -1}, {3, -1, -1}, {0, 7, -1}, {0, 1, -1}};
  std::uint32_t seed = 7;
  // Bright paper in pairs of the game's colours, large enough to read at a glance.
  const platform::MinMaxColor colours[] = {
      {Color{1, 0.32f, 0.42f, 1}, Color{1, 0.82f, 0.25f, 1}}, {Color{0.25f, 0.62f, 1, 1}, Color{0.45f, 0.95f, 0.55f, 1}},
      {Color{0.75f, 0.45f, 1, 1}, Color{1, 0.55f, 0.85f, 1}}, {Color{1, 0.62f, 0.18f, 1}, Color{1, 1, 0.55f, 1}},
      {Color{0.35f, 0.95f, 0.95f, 1}, Color{1, 1, 1, 1}},     {Color{1, 0.32f, 0.42f, 1}, Color{0.25f, 0.62f, 1, 1}}};
  std::size_t colour = 0;
  for (const platform::Vec3& spot : spots) {
    GameObject& o = s.CreateObject("Confetti", &parent);
    o.transform().SetPosition(spot);
    auto& p = o.AddComponent<platform::ParticleSystem>();
    p.duration = 0.2f;
    p.startLifetime = 2.2f;
    p.startSpeed = 8;
    p.startSize = 0.42f;
    p.gravityModifier = 0.45f;
    p.startColor = colours[colour++ % std::size(colours)];
    p.burstCount = 90;
    p.maxParticles = 90;
    p.randomSeed = seed++;
    o.SetActive(false);
    efx.EfxGOs.emplace_back(o);
  }
}

}  // namespace scene
