// The headless state dump: one JSON object with what a test or a designer
// needs to see of the running game.
#include <cstdio>
#include <string>

#include "app/controls.h"
#include "app/runner.h"
#include "game/field/all_balls_manager.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/all_stars_manager.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/level_complete_manager.h"
#include "game/goals/goal_manager.h"
#include "game/leaderboard/leaderboard_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/services/ads_manager.h"
#include "game/settings/settings_manager.h"
#include "platform/core/json.h"
#include "platform/ui/reveal.h"

namespace app {

using platform::JsonObject;
namespace {

/// The screen on top; before the first transition the state is Unknown while
/// the authored loading screen shows over the rest.
const char* ScreenShown(const game::GameStateManager& gsm) {
  const char* screen = "none";
  // The loop does not stop at the first match, so the last active root in this order wins: with
  // the level select and the loading screen both active, the loading screen is named.
  for (const auto* root : {&gsm.LevelSelectUI, &gsm.InGameUI, &gsm.LevelCompleteUI, &gsm.LevelFailedUI, &gsm.LoadingUI})
    if (*root && (*root)->activeInHierarchy()) screen = (*root)->name().c_str();
  return screen;
}

// Every key here is written even when a manager is missing, with "Unknown", 0, null or an empty
// list in its place, so a reader can count on finding them once this has run.
void AddPlay(JsonObject& j, const game::RefGOManager& rgom) {
  const game::InGameManager* inGame = rgom.InGameMgr.get();
  const game::PlayerCtrlManager* ctrl = inGame ? inGame->GetPlayerCtrlMgr() : nullptr;
  j.Add("in_game_state", inGame ? game::ToString(inGame->GetInGameState()) : "Unknown");
  j.Add("moves_left", ctrl ? ctrl->CurRemainingMovesCt : 0);
  j.Add("target_moves_left", ctrl ? ctrl->TargetRemainingMovesCt : 0);
  j.Add("score", inGame ? inGame->TargetScore : 0);
  // No controller and a ball of type Unknown look the same in the dump: a bare JSON null, not the
  // text "Unknown".
  if (ctrl && ctrl->GetPlayerBallType() != game::BallType::Unknown)
    j.Add("player_ball", game::ToString(ctrl->GetPlayerBallType()));
  else
    j.Raw("player_ball", "null");
  std::string goal = "[";
  if (rgom.GoalMgr && rgom.GoalMgr->CurGoal)
    for (const game::GoalEntry& e : rgom.GoalMgr->CurGoal->Entries) {
      // The list starts as "[", so a length over 1 means an entry is already there and a comma is
      // due. Two entries give [{...}, {...}], and no goal gives [].
      if (goal.size() > 1) goal += ", ";
      goal += JsonObject().Add("type", game::ToString(e.CurBallType)).Add("target", e.Target).str();
    }
  j.Raw("goal", goal + "]");
  const auto* balls = rgom.AllBallsMgr.get();
  j.Add("field_balls", balls ? static_cast<int>(balls->AllBallMgrs.size()) : 0);
}

void AddProgress(JsonObject& j, Game& game, game::RefGOManager& rgom) {
  const game::AllLevelsManager* levels = rgom.AllLevelsMgr.get();
  // Without a level manager both values are -1, since 0 would read as a level index.
  // levels_cleared is the highest unlocked index, passed on unchanged.
  j.Add("cur_level", levels ? levels->CurLevelIdx : -1);
  j.Add("levels_cleared", levels ? levels->MaxUnlockedLevelIdx : -1);
  // The stars of the current level only, not a total; it needs both managers and is 0 without
  // either.
  j.Add("stars", levels && rgom.AllStarsMgr ? rgom.AllStarsMgr->GetStarCtForLvlIdx(levels->CurLevelIdx) : 0);
  const game::LevelSelectManager* select = rgom.LevelSelectMgr.get();
  j.Add("page_idx", select ? select->CurPageIdx : 0);
  j.Add("popup", select ? game::ToString(select->CurLevelSelectPopUp) : "Unknown");
  // Unlike the other keys of this function, "settings" is left out altogether when its manager is
  // missing. The two volumes are reduced to on or off.
  if (const game::SettingsManager* s = rgom.SettingsMgr.get())
    j.Add("settings", JsonObject()
                          .Add("music", game::SettingsManager::IsOn(s->MusicVolume))
                          .Add("sfx", game::SettingsManager::IsOn(s->SFXVolume))
                          .Add("vibrate", s->Vibrate)
                          .Add("symbols", s->Symbols)
                          .Add("aim_help", s->AimHelp)
                          .Add("reduce_motion", s->ReduceMotion));
  const game::LeaderboardManager* board = rgom.LeaderboardMgr.get();
  // Read from the store, not from the manager, which only supplies the key; the literal key lets
  // the total be reported without a leaderboard.
  j.Add("total_score", game.store().GetInt(board ? board->PPTotalScoreStr : "pp_total_score"));
  j.Add("high_score", rgom.LevelCompleteMgr ? rgom.LevelCompleteMgr->HighScore : 0);
  j.Add("leaderboard_state", board ? game::ToString(board->CurLeaderboardState) : "Idle");
}

/// The reveals moving now: what shows, hides or slides, and how far it has got.
std::string Transitions(Game& game) {
  // Indexed by the phase's number, so the order must follow the Phase enum, and a new phase needs
  // its name here. "rest" is never printed, as resting reveals are skipped below, but it keeps the
  // other names in their places.
  static constexpr const char* kPhases[] = {"rest", "showing", "hiding", "sliding"};
  std::vector<platform::Reveal*> reveals;
  for (const auto& root : game.scene().roots()) root->GetComponentsInChildren<platform::Reveal>(reveals, true);
  std::string list = "[";
  for (const platform::Reveal* r : reveals) {
    // With the resting ones left out, an empty list means that no reveal found here is moving,
    // which a test can wait for.
    if (r->phase() == platform::Reveal::Phase::Rest) continue;
    if (list.size() > 1) list += ", ";
    list += JsonObject()
                .Add("name", r->gameObject().name())
                .Add("phase", kPhases[static_cast<int>(r->phase())])
                .Add("progress", static_cast<double>(r->progress()))
                .str();
  }
  return list + "]";
}

std::string UiList(Game& game) {
  std::string list = "[";
  for (const UiElement& e : UiElements(game)) {
    if (list.size() > 1) list += ", ";
    char rect[96];
    // Built by hand and added raw, because it is an array of numbers and not a string. Values are
    // rounded to one decimal: x 12.34, y 40, width 200 and height 60 give [12.3, 40.0, 200.0,
    // 60.0].
    std::snprintf(rect, sizeof rect, "[%.1f, %.1f, %.1f, %.1f]", e.rect.x, e.rect.y, e.rect.width, e.rect.height);
    JsonObject j;
    j.Add("name", e.name).Raw("rect", rect).Add("clickable", e.clickable).Add("reachable", e.reachable);
    // An element without text gets null for "fits" as well, so false there always means a text
    // that does not fit.
    if (e.text) j.Add("text", *e.text).Add("fits", e.fits);
    else j.Raw("text", "null").Raw("fits", "null");
    list += j.str();
  }
  return list + "]";
}

}  // namespace

// Managers are looked up anew at each call and may be missing, so a dump can be taken before the
// game's objects are there; each lookup therefore needs its own null check.
std::string DumpState(Game& game) {
  JsonObject j;
  const auto* gsm = game.Find<game::GameStateManager>();
  j.Add("game_state", gsm ? game::ToString(gsm->GetGameState()) : "Unknown");
  j.Add("launch_count", gsm ? gsm->LaunchCount : 0);
  j.Add("screen", gsm ? ScreenShown(*gsm) : "none");
  j.Add("sdks_initialized", gsm && gsm->IsSDKsInitialized);
  // Without this manager the play and progress keys are absent from the object, while
  // settings_open below is still written, as false.
  if (auto* rgom = game.Find<game::RefGOManager>()) {
    AddPlay(j, *rgom);
    AddProgress(j, game, *rgom);
  }
  const auto* ads = game.Find<game::AdsManager>();
  const auto* rgomForUi = game.Find<game::RefGOManager>();
  j.Add("settings_open", rgomForUi && rgomForUi->InGameMgr && rgomForUi->InGameMgr->GetIsSettingsOpen());
  j.Raw("transitions", Transitions(game));
  j.Raw("ui", UiList(game));
  auto* ui = game.engine().Service<platform::UiSystem>();
  const platform::Component* focus = ui ? ui->FocusedControl() : nullptr;
  if (focus) j.Add("focus", focus->gameObject().name());
  else j.Raw("focus", "null");
  // The service is asked about the ad unit whose id the manager holds; with no manager it is not
  // asked and the answer is false.
  j.Add("interstitial_ready", ads && game.services().ads.IsInterstitialReady(ads->interstitialAdUnitId));
  // Frame and time come from the engine's clock, so they differ between dumps taken on different
  // frames even when nothing else in the game has changed.
  j.Add("frame", static_cast<long long>(game.engine().clock().Frame()));
  j.Add("time", game.engine().clock().TimeD());
  return j.str();
}

}  // namespace app
