#include "scene/authored_scene.h"

#include "game/flow/game_state_manager.h"
#include "game/flow/ref_go_manager.h"
#include "scene/services.h"

namespace scene {

using platform::GameObject;

namespace {

/// The five screen roots under the main canvas; only the loading screen shows at start.
void BuildScreens(platform::Scene& s, game::GameStateManager& gsm) {
  GameObject& canvas = s.CreateObject("MainCanvas");
  auto screen = [&](const char* name, bool shown) -> GameObject& {
    GameObject& root = s.CreateObject(name, &canvas);
    root.SetActive(shown);
    return root;
  };
  gsm.LoadingUI = screen("LoadingUI", true);
  gsm.LevelSelectUI = screen("LevelSelectUI", false);
  gsm.InGameUI = screen("InGameUI", false);
  gsm.LevelCompleteUI = screen("LevelCompleteUI", false);
  gsm.LevelFailedUI = screen("LevelFailedUI", false);
}

}  // namespace

std::unique_ptr<Content> Build(platform::Engine& engine) {
  auto content = std::make_unique<Content>();
  platform::Scene& s = engine.scene();
  platform::Scene::BuildScope build(s);

  GameObject& managers = s.CreateObject("GameManagers");
  auto& rgom = managers.AddComponent<game::RefGOManager>();
  GameObject& flow = s.CreateObject("GameStateManager", &managers);
  auto& gsm = flow.AddComponent<game::GameStateManager>();
  gsm.RGOM = rgom;
  rgom.GameStateMgr = gsm;

  BuildScreens(s, gsm);
  BuildServices(s, rgom);
  return content;
}

}  // namespace scene
