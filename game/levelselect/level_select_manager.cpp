/*
 * Turns the highest unlocked level into a page of buttons and answers their presses.
 * RefreshLevelSelectScreen picks the page, ReloadCurPage turns it into a range of levels, and the
 * button set hands one level to each button, which chooses its own look. A press goes back from
 * the button to the screen through RGOM and opens the locked or the start pop-up. Levels shown to
 * the player count from 1 while stored indices count from 0, hence the + 1 and - 1 in the code.
 * Pop-up changes end in SwitchPopUp, which updates CurLevelSelectPopUp.
 */
#include "game/levelselect/level_select_manager.h"

#include <algorithm>

#include "game/flow/all_levels_manager.h"
#include "game/flow/all_stars_manager.h"
#include "game/flow/game_state_manager.h"
#include "game/goals/goal_manager.h"
#include "game/goals/goal_ui_manager.h"
#include "game/util/widgets.h"
#include "platform/ui/ui.h"

namespace game {

const char* ToString(LevelSelectPopUp p) {
  switch (p) {
    case LevelSelectPopUp::None: return "None";
    case LevelSelectPopUp::StartGame: return "StartGame";
    case LevelSelectPopUp::Locked: return "Locked";
    case LevelSelectPopUp::Continue: return "Continue";
    // Leaves the switch to share the return below with values outside the enumerators.
    case LevelSelectPopUp::Unknown: break;
  }
  return "Unknown";
}

namespace {
// Counts from 0, so callers add 1 to get the active level. Without a levels manager the result is
// 0, which makes level 1 active and locks the rest.
int MaxUnlockedLevelIdx(const Ref<RefGOManager>& rgom) {
  return rgom && rgom->AllLevelsMgr ? rgom->AllLevelsMgr->MaxUnlockedLevelIdx : 0;
}
int StarsOf(const Ref<RefGOManager>& rgom, int lvlIdx) {
  return rgom && rgom->AllStarsMgr ? rgom->AllStarsMgr->GetStarCtForLvlIdx(lvlIdx) : 0;
}
}  // namespace

// ------------------------------------------------------------ screen

void LevelSelectManager::Start() {
  // Comes before any level is loaded into the pop-up, which looks up its stars through the RGOM it
  // gets here.
  if (StartGamePopUpMgr && RGOM) StartGamePopUpMgr->Init(*RGOM);
  RefreshLevelSelectScreen();
}

void LevelSelectManager::RefreshLevelSelectScreen() {
  if (!IsInitialized) {
    BtnsSetMgr = gameObject().GetComponentInChildren<LevelSelectBtnsSetManager>();
    // Init fills the button list, so it must run before ReloadCurPage, which would otherwise have
    // no buttons to load. Later refreshes don't repeat the search, even if it found nothing.
    if (BtnsSetMgr && RGOM) BtnsSetMgr->Init(*RGOM);
    IsInitialized = true;
  }
  // With index 13, 13 / 9 gives page 1, which holds levels 10 to 18; level 14 is the active one.
  CurPageIdx = CalcPageIdxFromLvlIdx(MaxUnlockedLevelIdx(RGOM));
  // On the first refresh the current value is Unknown, which differs from None, so SwitchPopUp
  // really does hide the pop-ups.
  SetCurLevelSelectPopUp(LevelSelectPopUp::None);
  ReloadCurPage();
  // Comes last because it compares the CurBtnLvl values that ReloadCurPage has just set.
  FocusActiveLevelFirst();
}

void LevelSelectManager::FocusActiveLevelFirst() {
  auto* keys = GetComponent<platform::FocusScope>();
  if (!keys || !BtnsSetMgr) return;
  // Cleared first, so that a page without the active level doesn't keep an old button as its first
  // focus.
  keys->firstFocus = nullptr;
  for (const auto& btn : BtnsSetMgr->BtnMgrs)
    if (btn && btn->CurBtnLvl == MaxUnlockedLevelIdx(RGOM) + 1) keys->firstFocus = btn->gameObject();
}

void LevelSelectManager::ReloadCurPage() {
  int fromLvl, toLvl;
  CalcFromAndToLvlsFromPageIdx(CurPageIdx, fromLvl, toLvl);
  if (LevelRangeText) LevelRangeText->text = "Levels : " + std::to_string(fromLvl) + " - " + std::to_string(toLvl);
  // An arrow with no page that way is shown disabled, and takes no press or focus.
  if (PrevArrowBtn) PrevArrowBtn->SetInteractable(CurPageIdx > 0);
  if (NextArrowBtn) NextArrowBtn->SetInteractable(CurPageIdx < CalcPageIdxFromLvlIdx(AllLevelsManager::MaxLevelIdx));
  if (BtnsSetMgr) BtnsSetMgr->LoadBtnsForPageIdx(fromLvl, toLvl);
}

void LevelSelectManager::GotoNextPage() {
  // No page after the one of the last level.
  if (CurPageIdx >= CalcPageIdxFromLvlIdx(AllLevelsManager::MaxLevelIdx)) return;
  ++CurPageIdx;
  ReloadCurPage();
}

void LevelSelectManager::GotoPrevPage() {
  // A page below 0 would give levels below 1: page -1 would run from -8 to 0.
  if (CurPageIdx <= 0) return;
  --CurPageIdx;
  ReloadCurPage();
}

void LevelSelectManager::ShowStartGamePopUpForLevel(int lvl) {
  // Under the Continue pop-up nothing loads: the goal preview would reseed the random numbers.
  if (CurLevelSelectPopUp == LevelSelectPopUp::Continue) return;
  // Filled before it is switched on, so it doesn't open with the previous level's title and stars.
  // If it is open already, just the content changes.
  if (StartGamePopUpMgr) StartGamePopUpMgr->LoadStartGamePopUp(lvl);
  SetCurLevelSelectPopUp(LevelSelectPopUp::StartGame);
}

void LevelSelectManager::SetCurLevelSelectPopUp(LevelSelectPopUp newPopUp) {
  // A level left in play waits for the player's answer: a refresh, a close
  // control or another pop-up does not drop the question.
  if (CurLevelSelectPopUp == LevelSelectPopUp::Continue) return;
  SwitchPopUp(newPopUp);
}

// Makes the change without asking about an open Continue pop-up; that check belongs to
// SetCurLevelSelectPopUp. Each object is compared with the one wanted value, so opening one closes
// the others.
void LevelSelectManager::SwitchPopUp(LevelSelectPopUp newPopUp) {
  if (newPopUp == CurLevelSelectPopUp) return;
  if (StartGamePopUpMgr) StartGamePopUpMgr->gameObject().SetActive(newPopUp == LevelSelectPopUp::StartGame);
  if (LevelSelectLockedPopUpGO) LevelSelectLockedPopUpGO->SetActive(newPopUp == LevelSelectPopUp::Locked);
  if (ContinuePopUpGO) ContinuePopUpGO->SetActive(newPopUp == LevelSelectPopUp::Continue);
  CurLevelSelectPopUp = newPopUp;
}

void LevelSelectManager::ShowContinuePopUp(int level) {
  if (ContinueLevelText) ContinueLevelText->text = "Continue level " + std::to_string(level) + "?";
  SwitchPopUp(LevelSelectPopUp::Continue);
}

void LevelSelectManager::ChooseContinue(bool continuePlay) {
  if (CurLevelSelectPopUp != LevelSelectPopUp::Continue) return;  // answered already
  // Calls SwitchPopUp directly, as SetCurLevelSelectPopUp would refuse while Continue is open. The
  // state changes before the callback, so a second choice made during it stops at the check above.
  SwitchPopUp(LevelSelectPopUp::None);
  if (OnContinueChosen) OnContinueChosen(continuePlay);
}

// ------------------------------------------------------------ buttons

void LevelSelectBtnsSetManager::Init(RefGOManager& rgom) {
  RGOM = rgom;
  std::vector<LevelSelectBtnManager*> found;
  gameObject().GetComponentsInChildren<LevelSelectBtnManager>(found);
  // Replaces the old list, so another Init does not add the buttons twice.
  BtnMgrs.assign(found.begin(), found.end());
  for (const auto& btn : BtnMgrs) btn->Init(rgom);
}

void LevelSelectBtnsSetManager::LoadBtnsForPageIdx(int fromLvl, int toLvl) {
  // Both ends count, hence the + 1: 10 to 18 is 9 levels. The smaller number wins, so buttons past
  // the range keep what they showed and levels past the last button get none.
  const int n = std::min(static_cast<int>(BtnMgrs.size()), toLvl - fromLvl + 1);
  for (int i = 0; i < n; ++i)
    if (const auto& btn = BtnMgrs[static_cast<std::size_t>(i)]) btn->ApplyLevel(fromLvl + i);
}

void LevelSelectBtnManager::ApplyLevel(int btnLvl) {
  const int active = MaxUnlockedLevelIdx(RGOM) + 1;
  const bool locked = btnLvl > active;
  auto show = [](const Ref<platform::GameObject>& o, bool on) {
    if (o) o->SetActive(on);
  };
  show(RadialGlowGO, btnLvl == active);
  show(StarLinesGO, !locked);
  show(StarsGO, !locked);
  show(LockGO, locked);
  // With active at 14, button 13 is cleared, 14 active and 15 locked.
  if (BtnImg) BtnImg->sprite = btnLvl < active ? BtnClearedSprite : btnLvl == active ? BtnActiveSprite : BtnLockedSprite;
  // A locked level's stars are hidden above, so their images are left as they were. With two
  // stars, the first two count as achieved and the third does not.
  if (!locked) {
    const int stars = StarsOf(RGOM, btnLvl - 1);
    UpdateStarImgUI(Star1Img.get(), stars >= 1);
    UpdateStarImgUI(Star2Img.get(), stars >= 2);
    UpdateStarImgUI(Star3Img.get(), stars >= 3);
  }
  if (LvlText) {
    LvlText->text = std::to_string(btnLvl);
    LvlText->gameObject().SetActive(!locked);  // a locked level shows its lock alone
  }
  CurBtnLvl = btnLvl;
}

void LevelSelectBtnManager::ShowStartGamePopUp() {
  if (!RGOM || !RGOM->LevelSelectMgr) return;
  LevelSelectManager& screen = *RGOM->LevelSelectMgr;
  // Worked out again from the progress at the time of the press, not from the look ApplyLevel gave
  // the button.
  if (CurBtnLvl > MaxUnlockedLevelIdx(RGOM) + 1)
    screen.SetCurLevelSelectPopUp(LevelSelectPopUp::Locked);
  else
    screen.ShowStartGamePopUpForLevel(CurBtnLvl);
}

// ------------------------------------------------------------ start pop-up

void LevelSelectStartGamePopUpManager::LoadStartGamePopUp(int lvl) {
  // Kept counting from 1; OnGoPressed takes 1 off to get the index.
  ActiveLvl = lvl;
  if (LevelText) LevelText->text = "Level #" + std::to_string(lvl);
  const int stars = StarsOf(RGOM, lvl - 1);
  UpdateStarImgUI(Star1Img.get(), stars >= 1);
  UpdateStarImgUI(Star2Img.get(), stars >= 2);
  UpdateStarImgUI(Star3Img.get(), stars >= 3);
  // The engine's own random numbers are passed in, so showing a preview can change what later
  // draws give.
  const Goal preview = GoalManager::CalcGoalEntryForLvlIdx(lvl - 1, engine().random());
  if (GoalUIMgr) GoalUIMgr->StartNewGame(preview);
}

void LevelSelectStartGamePopUpManager::OnGoPressed() {
  if (!RGOM) return;
  // The level is set before the state changes, so code that reacts to InGame finds the chosen
  // index.
  if (RGOM->AllLevelsMgr) RGOM->AllLevelsMgr->SetCurLevelIdx(ActiveLvl - 1);
  if (RGOM->GameStateMgr) RGOM->GameStateMgr->SetGameState(GameState::InGame);
}

}  // namespace game
