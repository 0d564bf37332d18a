/*
 * Builds the game's object tree in code and returns a Content that the caller owns. Build first
 * makes a managers root carrying the registry (RefGOManager), then the camera and canvas, then
 * passes that registry through each later step. BuildManagers links both ways: a manager gets the
 * registry, and the registry gets the manager. The order matters, because later steps read
 * registry entries that earlier ones filled.
 */
#include "scene/authored_scene.h"

#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/level_complete_manager.h"
#include "game/flow/ref_go_manager.h"
#include "game/goals/goal_manager.h"
#include "game/settings/settings_manager.h"
#include "platform/device/audio.h"
#include "scene/field.h"
#include "scene/screens.h"
#include "scene/services.h"

namespace scene {

using platform::Color;
using platform::GameObject;

namespace {

/// The long-lived managers, each on its own object under one root, in the registry.
void BuildManagers(platform::Scene& s, game::RefGOManager& rgom, GameObject& root) {
  auto add = [&](const char* name) -> GameObject& { return s.CreateObject(name, &root); };
  auto& gsm = add("GameStateManager").AddComponent<game::GameStateManager>();
  gsm.RGOM = rgom;
  rgom.GameStateMgr = gsm;

  // The play area's parent: the player controller and the fragments go under it.
  auto& inGame = add("InGameManager").AddComponent<game::InGameManager>();
  inGame.RGOM = rgom;
  rgom.InGameMgr = inGame;
  auto& goal = add("GoalManager").AddComponent<game::GoalManager>();
  goal.RGOM = rgom;
  rgom.GoalMgr = goal;

  // One object carries the three level-end components, so destroying or deactivating it affects
  // them all.
  GameObject& result = add("LevelResult");
  auto& complete = result.AddComponent<game::LevelCompleteManager>();
  complete.RGOM = rgom;
  rgom.LevelCompleteMgr = complete;
  auto& efx = result.AddComponent<game::LevelCompleteEfxManager>();
  efx.RGOM = rgom;
  rgom.LevelCompleteEfxMgr = efx;
  // Linked one way: the registry points to this component, but no RGOM is set on it here.
  rgom.MovesProgressBarMgr = result.AddComponent<game::MovesProgressBarManager>();

  GameObject& settingsGO = add("SettingsManager");
  auto& settings = settingsGO.AddComponent<game::SettingsManager>();
  settings.RGOM = rgom;
  rgom.SettingsMgr = settings;
  auto& music = s.CreateObject("Music", &settingsGO).AddComponent<platform::AudioSource>();
  music.clip = std::make_shared<platform::AudioClip>(platform::AudioClip{"music_loop", 32.0f});
  music.loop = true;
  music.playOnAwake = true;
  // The settings manager reaches the music through this list, so another track has to be added
  // here too.
  settings.Musics.emplace_back(music);
}

/// The colours and curves the registry holds for the play screens.
void AuthorRegistryLooks(game::RefGOManager& rgom) {
  rgom.BaseColors = {Color{0.16f, 0.18f, 0.26f, 1}, Color{0.20f, 0.14f, 0.26f, 1}, Color{0.12f, 0.22f, 0.24f, 1},
                     Color{0.24f, 0.16f, 0.16f, 1}, Color{0.14f, 0.20f, 0.16f, 1}};
  // Leaderboard rank progress over level index / 10000: fast over the first
  // levels, then slowly towards the top.
  rgom.RankCurve = platform::AnimationCurve{{0, 0, 0, 40}, {0.01f, 0.3f, 12, 12}, {1, 1, 0.2f, 0}};
  rgom.BallSpawningScaleCurve = platform::AnimationCurve::EaseInOut(0, 0, 1, 1);
}

}  // namespace

std::unique_ptr<Content> Build(platform::Engine& engine) {
  auto content = std::make_unique<Content>();
  platform::Scene& s = engine.scene();
  GameObject& managers = s.CreateObject("GameManagers");
  auto& rgom = managers.AddComponent<game::RefGOManager>();
  GameObject& canvas = BuildCameraAndCanvas(s, rgom);

  // Stays in scope until Build returns, so it spans every step below; the camera and canvas above
  // are made before it begins.
  platform::Scene::BuildScope build(s);
  AuthorRegistryLooks(rgom);
  // Must precede the confetti and screens steps, which dereference InGameMgr and GameStateMgr;
  // both are assigned in here.
  BuildManagers(s, rgom, managers);
  BuildServices(s, rgom);
  BuildCues(s, rgom);
  BuildField(s, *content, rgom);
  BuildPlayerController(*content, rgom);
  // The confetti step is handed the InGameManager's own object, not the managers root.
  BuildConfetti(s, rgom.InGameMgr->gameObject(), rgom);
  BuildScreens(*content, canvas, rgom, *rgom.GameStateMgr);
  return content;
}

}  // namespace scene
