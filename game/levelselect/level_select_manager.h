#pragma once
// The level select screen: pages of nine level buttons (cleared, active,
// locked), the start pop-up with its goal preview, the locked pop-up, and the
// pop-up that asks whether to continue a level left in play.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/flow/ref_go_manager.h"
#include "game/util/utils_scene.h"

namespace platform {
class Image;
}  // namespace platform

namespace game {

class AnimatedButton;
class GoalUIManager;
class LevelSelectBtnsSetManager;
class LevelSelectStartGamePopUpManager;

enum class LevelSelectPopUp : std::int32_t { Unknown = -1, None = 0, StartGame = 1, Locked = 2, Continue = 3 };
const char* ToString(LevelSelectPopUp p);


class LevelSelectManager : public platform::Component {
 public:
  static constexpr int BtnsPerPage = 9;

  Ref<RefGOManager> RGOM;
  Ref<platform::Text> LevelRangeText;
  Ref<AnimatedButton> PrevArrowBtn;
  Ref<AnimatedButton> NextArrowBtn;
  Ref<LevelSelectStartGamePopUpManager> StartGamePopUpMgr;
  Ref<platform::GameObject> LevelSelectLockedPopUpGO;
  Ref<platform::GameObject> ContinuePopUpGO;
  Ref<platform::Text> ContinueLevelText;
  Ref<LevelSelectBtnsSetManager> BtnsSetMgr;
  bool IsInitialized = false;
  int CurPageIdx = 0;
  LevelSelectPopUp CurLevelSelectPopUp = LevelSelectPopUp::Unknown;

  void RefreshLevelSelectScreen();
  /// Keys and gamepads start on the active level's button when the screen shows.
  void FocusActiveLevelFirst();
  void GotoNextPage();
  void GotoPrevPage();
  void ReloadCurPage();
  void ShowStartGamePopUpForLevel(int lvl);
  void ShowLockedPopUp() { SetCurLevelSelectPopUp(LevelSelectPopUp::Locked); }
  void HidePopUp() { SetCurLevelSelectPopUp(LevelSelectPopUp::None); }
  /// Shows exactly the pop-up asked for; an open Continue pop-up stays until
  /// the player chooses (nothing opens over it or closes it).
  void SetCurLevelSelectPopUp(LevelSelectPopUp newPopUp);
  /// Opens the "Continue level N?" pop-up for `level` (1-based) over the level select.
  void ShowContinuePopUp(int level);
  /// The Continue and Start over buttons' action: closes the pop-up, then
  /// tells OnContinueChosen; a second choice (both pressed at once) is ignored.
  void ChooseContinue(bool continuePlay);
  /// Told once when the player chooses in that pop-up: true for Continue, false for Start over.
  /// The pop-up closes itself before the call (the caller may then start the level).
  std::function<void(bool continuePlay)> OnContinueChosen;
  static int CalcPageIdxFromLvlIdx(int lvlIdx) { return lvlIdx / BtnsPerPage; }
  static void CalcFromAndToLvlsFromPageIdx(int pageIdx, int& fromLvl, int& toLvl) {
    fromLvl = pageIdx * BtnsPerPage + 1;
    toLvl = pageIdx * BtnsPerPage + BtnsPerPage;
  }

 protected:
  void Start() override;

 private:
  void SwitchPopUp(LevelSelectPopUp newPopUp);
};

/// One level button.
class LevelSelectBtnManager : public platform::Component {
 public:
  Ref<platform::GameObject> RadialGlowGO, StarLinesGO, StarsGO, LockGO;
  Ref<platform::Image> BtnImg, Star1Img, Star2Img, Star3Img;
  Ref<platform::Text> LvlText;
  std::string BtnClearedSprite, BtnActiveSprite, BtnLockedSprite, StarYellow, StarGray;
  Ref<RefGOManager> RGOM;
  int CurBtnLvl = 0;

  void Init(RefGOManager& rgom) { RGOM = rgom; }
  /// Shows level number `btnLvl` as cleared, active or locked.
  void ApplyLevel(int btnLvl);
  void UpdateStarImgUI(platform::Image* starImg, bool achieved) const {
    UtilsScene::SetStarSprite(starImg, achieved, StarYellow, StarGray);
  }
  /// The button's action: the start pop-up, or the locked one.
  void ShowStartGamePopUp();
};

/// The buttons of one page, in hierarchy order.
class LevelSelectBtnsSetManager : public platform::Component {
 public:
  Ref<RefGOManager> RGOM;
  std::vector<Ref<LevelSelectBtnManager>> BtnMgrs;

  void Init(RefGOManager& rgom);
  void LoadBtnsForPageIdx(int fromLvl, int toLvl);
};

/// The start pop-up: title, stars and the goal preview of one level.
class LevelSelectStartGamePopUpManager : public platform::Component {
 public:
  Ref<GoalUIManager> GoalUIMgr;
  Ref<platform::Text> LevelText;
  Ref<platform::Image> Star1Img, Star2Img, Star3Img;
  std::string StarYellow, StarGray;
  Ref<RefGOManager> RGOM;
  int ActiveLvl = 0;

  void Init(RefGOManager& rgom) { RGOM = rgom; }
  void LoadStartGamePopUp(int lvl);
  void UpdateStarImgUI(platform::Image* starImg, bool achieved) const {
    UtilsScene::SetStarSprite(starImg, achieved, StarYellow, StarGray);
  }
  /// Go: makes the level current and starts it.
  void OnGoPressed();
};

}  // namespace game
