/*
 * Builds the player's aiming objects and the confetti of a won level. BuildPlayerController adds
 * two templates: an aim dot with its two animations, and the controller, whose indicator points to
 * the dot template. BuildConfetti places particle bursts directly in the scene and hands them to
 * the level complete effect manager, which `rgom` must already hold.
 */
#include <string>

#include "game/flow/level_complete_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/player/project_indicator_manager.h"
#include "platform/ui/particles.h"
#include "platform/ui/ui.h"
#include "scene/field.h"
#include "scene/screens.h"

namespace scene {

using platform::Color;
using platform::GameObject;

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
    // The scale goes from 1 to 1.8 at 0.3 s and back to 1 at 0.6 s; as it ends where it began and
    // the length matches, the loop has no jump.
    pulsing.scale = platform::AnimationCurve{{0, 1, 0, 0}, {0.3f, 1.8f, 0, 0}, {0.6f, 1, 0, 0}};
    animator.AddState(pulsing);
    animator.AddTransition("TriggerPulsing", "project_dot_anim_pulsing");
    animator.AddTransition("TriggerIdle", "project_dot_anim_idle");
    o.AddComponent<game::ProjectDotManager>();
  });
  // The controller's template keeps the dot template's address. Adding this second template may
  // move the vector's elements, but not the templates they point to.
  rgom.PlayerCtrlPrefab = &content.AddPrefab("PlayerCtrl", [dotPrefab = &dot](GameObject& o) {
    o.AddComponent<game::PlayerCtrlManager>();
    GameObject& indicator = o.scene().CreateObject("AimIndicator", &o);  // a name that fits in its string
    auto& aim = indicator.AddComponent<game::ProjectIndicatorManager>();
    aim.ProjectDotPrefab = dotPrefab;
    GameObject& dots = o.scene().CreateObject("Dots", &indicator);
    // The container of the dots starts hidden, so no aim line shows on a fresh controller.
    dots.SetActive(false);
    aim.ContainerGO = dots;
  });
}

void BuildConfetti(platform::Scene& s, GameObject& parent, game::RefGOManager& rgom) {
  game::LevelCompleteEfxManager& efx = *rgom.LevelCompleteEfxMgr;
  const platform::Vec3 spots[] = {{-4, 4, -1}, {4, 5, -1}, {-3, -2, -1}, {3, -1, -1}, {0, 7, -1}, {0, 1, -1}};
  std::uint32_t seed = 7;
  for (const platform::Vec3& spot : spots) {
    GameObject& o = s.CreateObject("Confetti", &parent);
    o.transform().SetPosition(spot);
    auto& p = o.AddComponent<platform::ParticleSystem>();
    p.duration = 0.2f;
    p.startLifetime = 1.4f;
    p.startSpeed = 6;
    p.startSize = 0.22f;
    p.gravityModifier = 0.6f;
    p.startColor = platform::MinMaxColor(Color{1, 0.3f, 0.4f, 1}, Color{0.3f, 0.8f, 1, 1});
    p.burstCount = 60;
    p.maxParticles = 60;
    // Seeds run from 7 to 12, one per spot, so the six bursts differ from one another.
    p.randomSeed = seed++;
    // A burst stays inactive here and is listed in EfxGOs, so that the manager can start it by
    // switching the object on.
    o.SetActive(false);
    efx.EfxGOs.emplace_back(o);
  }
}

}  // namespace scene
