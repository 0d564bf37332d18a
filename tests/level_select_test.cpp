// The level select screen on the real scene: pages and captions, button looks
// and stars, the arrows, the locked and start pop-ups with the goal preview and
// Go, and the pop-up that asks whether to continue a level left in play.
// Controls are clicked as a player clicks them.
#include <gtest/gtest.h>

#include "app/controls.h"
#include "app/game.h"
#include "app/runner.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/all_stars_manager.h"
#include "game/flow/game_state_manager.h"
#include "game/goals/goal_manager.h"
#include "game/goals/goal_ui_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/util/widgets.h"
#include "platform/ui/ui.h"
#include "tests/flow_harness.h"
#include "tests/harness.h"

using namespace game;
using testing_harness::Click;
using testing_harness::Press;

namespace {

// The expected state of a level button. The tests derive it from the active level's number,
// MaxUnlockedLevelIdx + 1: lower numbers are Cleared, that number is Active, higher ones are
// Locked.
enum class Look { Cleared, Active, Locked };

// Each test gets a new in-memory game. The references below point into it, so `game` must stay the
// first member: it is built before them and destroyed after them.
struct LevelSelectTest : ::testing::Test {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  RefGOManager& rgom = *game->Find<RefGOManager>();
  GameStateManager& gsm = *rgom.GameStateMgr;
  LevelSelectManager& screen = *rgom.LevelSelectMgr;
  AllLevelsManager& levels = *rgom.AllLevelsMgr;

  // Runs after the member initialisers, so the references are taken before the boot. A constructor
  // cannot use ASSERT; a failed boot is recorded and the test body still runs.
  LevelSelectTest() { EXPECT_TRUE(testing_harness::BootToLevelSelect(*game)); }

  /// Progress as if won up to `maxIdx`, then the screen as it opens.
  void Unlock(int maxIdx) {
    // Sets the progress directly instead of playing levels. The refresh must follow, as it picks
    // the page and redraws the buttons from this index.
    levels.MaxUnlockedLevelIdx = maxIdx;
    screen.RefreshLevelSelectScreen();
  }
  /// The button at position `pos` (0..8) of the page.
  LevelSelectBtnManager& Btn(int pos) { return *screen.BtnsSetMgr->BtnMgrs.at(static_cast<std::size_t>(pos)); }
  // Adds three comparisons, so the result is 0 to 3. It tells how many stars are yellow, not which
  // ones; a test that cares about their order must look at the sprites itself.
  static int Yellow(platform::Image* a, platform::Image* b, platform::Image* c, const std::string& yellow) {
    return (a->sprite == yellow) + (b->sprite == yellow) + (c->sprite == yellow);
  }
  int YellowStars(LevelSelectBtnManager& b) { return Yellow(b.Star1Img.get(), b.Star2Img.get(), b.Star3Img.get(), b.StarYellow); }

  /// Checks everything a button shows for `lvl` as `look`.
  void ExpectButton(int pos, int lvl, Look look) {
    LevelSelectBtnManager& b = Btn(pos);
    SCOPED_TRACE("button " + std::to_string(pos + 1) + " level " + std::to_string(lvl));
    EXPECT_EQ(b.CurBtnLvl, lvl);
    EXPECT_EQ(b.LvlText->text, std::to_string(lvl));
    EXPECT_EQ(b.RadialGlowGO->activeSelf(), look == Look::Active);
    EXPECT_EQ(b.LockGO->activeSelf(), look == Look::Locked);
    // Stars and their lines also belong to the active level, which has none won yet, so both
    // checks ask for "not locked" rather than "cleared".
    EXPECT_EQ(b.StarsGO->activeSelf(), look != Look::Locked);
    EXPECT_EQ(b.StarLinesGO->activeSelf(), look != Look::Locked);
    // The expected picture is taken from the button's own three sprites, so this checks which one
    // was chosen, not what it is called.
    const std::string& face = look == Look::Cleared ? b.BtnClearedSprite : look == Look::Active ? b.BtnActiveSprite : b.BtnLockedSprite;
    EXPECT_EQ(b.BtnImg->sprite, face);
  }

  /// What a goal display shows: per colour slot, whether it shows and its count.
  static std::vector<std::pair<bool, std::string>> Shown(const GoalUIManager& display) {
    // Hidden slots are included with whatever text they hold, so two displays compare equal only
    // if all four slots agree in both visibility and text.
    std::vector<std::pair<bool, std::string>> shown;
    for (const auto* slot : {&display.Player1Entry, &display.Player2Entry, &display.Player3Entry, &display.Player4Entry})
      shown.emplace_back((*slot)->gameObject().activeSelf(), (*slot)->TargetText->text);
    return shown;
  }
};

}  // namespace

TEST_F(LevelSelectTest, OpensOnThePageOfTheHighestUnlockedLevel) {
  struct Case {
    // Indexes count from 0 and nine levels fill a page, so the page is maxIdx / 9: index 8 is the
    // last button of page 0, 9 the first of page 1, and 20 falls on page 2.
    int maxIdx, page;
    const char* caption;
  } cases[] = {{0, 0, "Levels : 1 - 9"}, {8, 0, "Levels : 1 - 9"}, {9, 1, "Levels : 10 - 18"}, {20, 2, "Levels : 19 - 27"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("highest unlocked index " + std::to_string(c.maxIdx));
    Unlock(c.maxIdx);
    EXPECT_EQ(screen.CurPageIdx, c.page);
    EXPECT_EQ(screen.LevelRangeText->text, c.caption);
    EXPECT_EQ(screen.PrevArrowBtn->interactable, c.page > 0);
    // Holds in all four cases, even where the next page has only locked levels; what is unlocked
    // does not limit paging forward.
    EXPECT_TRUE(screen.NextArrowBtn->interactable);
    const int active = c.maxIdx + 1;
    for (int pos = 0; pos < 9; ++pos) {
      // Level numbers count from 1. For index 20 on page 2, position 2 gives 2 * 9 + 2 + 1 = 21,
      // which is the active level, so positions 0 and 1 are cleared and 3 to 8 locked.
      const int lvl = c.page * 9 + pos + 1;
      ExpectButton(pos, lvl, lvl < active ? Look::Cleared : lvl == active ? Look::Active : Look::Locked);
    }
  }
  // From page 1 of index 9, the previous page holds nine cleared levels.
  Unlock(9);
  ASSERT_TRUE(Press(*game, "PrevPageBtn"));
  EXPECT_EQ(screen.CurPageIdx, 0);
  EXPECT_EQ(screen.LevelRangeText->text, "Levels : 1 - 9");
  EXPECT_FALSE(screen.PrevArrowBtn->interactable);
  for (int pos = 0; pos < 9; ++pos) ExpectButton(pos, pos + 1, Look::Cleared);
}

TEST_F(LevelSelectTest, NextArrowGoesOnPastTheUnlockedPagesAndPrevStopsAtTheFirst) {
  Unlock(3);
  ASSERT_TRUE(Press(*game, "NextPageBtn"));
  EXPECT_EQ(screen.LevelRangeText->text, "Levels : 10 - 18");
  // Level 4 is the active one, so all of 10 to 18 lie beyond it.
  for (int pos = 0; pos < 9; ++pos) ExpectButton(pos, 10 + pos, Look::Locked);
  game->RunSeconds(0.5);  // the arrow takes clicks again
  ASSERT_TRUE(Press(*game, "NextPageBtn"));
  EXPECT_EQ(screen.CurPageIdx, 2);
  EXPECT_EQ(screen.LevelRangeText->text, "Levels : 19 - 27");
  ExpectButton(8, 27, Look::Locked);

  // The screen is two pages past the progress here. The refresh works the page out again from
  // index 3 and drops the page browsed to.
  screen.RefreshLevelSelectScreen();
  EXPECT_EQ(screen.CurPageIdx, 0) << "coming back to the screen opens the highest unlocked level's page";
  EXPECT_FALSE(screen.PrevArrowBtn->TakesClicks());
  // Click reports true even on an arrow that takes no clicks, so its result does not show whether
  // the page moved; the page check below does.
  EXPECT_TRUE(Click(*game, "PrevPageBtn"));
  // Leaves time for a click that was wrongly accepted to act before the page is checked.
  game->RunSeconds(0.2);
  // Called directly, past the disabled arrow, to check that the method keeps the lower limit by
  // itself.
  screen.GotoPrevPage();
  EXPECT_EQ(screen.CurPageIdx, 0) << "page 0 is the first";
  ExpectButton(3, 4, Look::Active);
}

TEST_F(LevelSelectTest, TheLastLevelsPageIsTheLastAndItsLevelIsActive) {
  // The highest index is 9,999,998, and 9,999,998 / 9 gives page 1,111,110. That page starts at
  // 1,111,110 * 9 + 1 = 9,999,991, so the last level sits exactly on its ninth button.
  Unlock(AllLevelsManager::MaxLevelIdx);
  EXPECT_EQ(screen.CurPageIdx, 1'111'110);
  EXPECT_EQ(screen.LevelRangeText->text, "Levels : 9999991 - 9999999");
  ExpectButton(7, 9'999'998, Look::Cleared);
  ExpectButton(8, 9'999'999, Look::Active);
  EXPECT_FALSE(screen.NextArrowBtn->TakesClicks()) << "the arrow is disabled";
  EXPECT_TRUE(Click(*game, "NextPageBtn"));
  game->RunSeconds(0.2);
  // The upper limit must hold in the method too, not only through the arrow's disabled state.
  screen.GotoNextPage();
  EXPECT_EQ(screen.CurPageIdx, 1'111'110) << "no page after the last level's";
  EXPECT_EQ(screen.LevelRangeText->text, "Levels : 9999991 - 9999999");
}

TEST_F(LevelSelectTest, ClearedLevelsShowTheirStarsLockedOnesKeepTheirs) {
  AllStarsManager& stars = *rgom.AllStarsMgr;
  const int won[] = {2, 0, 3, 1};  // stars of levels 1..4; level 2 never stored
  for (int idx = 0; idx < 4; ++idx)
    if (won[idx] > 0) stars.SetStarCtForLvlIdx(idx, won[idx]);
  // Index 4 makes level 5 active, so levels 1 to 4 are cleared and show their stars. Level 2, with
  // nothing stored, must read as 0.
  Unlock(4);
  for (int idx = 0; idx < 4; ++idx) EXPECT_EQ(YellowStars(Btn(idx)), won[idx]) << "level " << idx + 1;
  // Named for its two stars: this is the button of level 1. The sprites are checked one by one
  // because the count alone would accept a gray star before a yellow one.
  LevelSelectBtnManager& two = Btn(0);
  EXPECT_EQ(two.Star1Img->sprite, "star_yellow");
  EXPECT_EQ(two.Star2Img->sprite, "star_yellow");
  EXPECT_EQ(two.Star3Img->sprite, "star_gray") << "two stars: two yellow, one gray";
  EXPECT_EQ(YellowStars(Btn(4)), 0) << "the active level, not won yet";

  // The same nine buttons serve each page: button 0 showed level 1 with two yellow stars and now
  // stands for locked level 10. ExpectButton confirms that the star row is hidden, so the two left
  // over are not seen.
  ASSERT_TRUE(Press(*game, "NextPageBtn"));
  ExpectButton(0, 10, Look::Locked);
  EXPECT_EQ(YellowStars(Btn(0)), 2) << "a locked button leaves its star pictures alone, hidden";
}

TEST_F(LevelSelectTest, LockedLevelOpensTheLockedPopUpAnUnlockedOneItsGoalPreview) {
  Unlock(3);  // level 4 active
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None);
  ASSERT_TRUE(Press(*game, "LevelBtn_5"));
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::Locked);
  EXPECT_TRUE(screen.LevelSelectLockedPopUpGO->activeSelf());
  EXPECT_FALSE(screen.StartGamePopUpMgr->gameObject().activeSelf());
  // The state dump has to name the open pop-up as well, so the text is searched for its entry.
  EXPECT_NE(app::DumpState(*game).find(R"("popup": "Locked")"), std::string::npos);
  // Level 4 is unlocked, so a press that got through would switch the pop-up to StartGame. Press
  // itself still reports true for a covered button.
  ASSERT_TRUE(Press(*game, "LevelBtn_4"));
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::Locked) << "the pop-up covers the buttons under it";
  ASSERT_TRUE(Press(*game, "ClosePopUpBtn"));
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None);
  EXPECT_FALSE(screen.LevelSelectLockedPopUpGO->activeSelf());

  ASSERT_TRUE(Press(*game, "LevelBtn_4"));
  LevelSelectStartGamePopUpManager& popup = *screen.StartGamePopUpMgr;
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::StartGame);
  EXPECT_TRUE(popup.gameObject().activeSelf());
  EXPECT_FALSE(screen.LevelSelectLockedPopUpGO->activeSelf());
  EXPECT_EQ(popup.LevelText->text, "Level #4");
  EXPECT_EQ(Yellow(popup.Star1Img.get(), popup.Star2Img.get(), popup.Star3Img.get(), popup.StarYellow), 0);
  // Copied as plain values before Go, so it can be compared with the display in play after the
  // state has changed.
  const auto preview = Shown(*popup.GoalUIMgr);

  ASSERT_TRUE(Press(*game, "GoBtn"));
  ASSERT_EQ(gsm.GetGameState(), GameState::InGame);
  EXPECT_EQ(levels.CurLevelIdx, 3);
  EXPECT_EQ(Shown(*rgom.GoalMgr->GoalUIMgr), preview) << "the preview is the goal that is played";
  // Equal displays could both be wrong, so the visible slots are also counted against the entries
  // of the goal in play.
  int shownSlots = 0;
  for (const auto& [on, text] : preview) shownSlots += on;
  EXPECT_EQ(shownSlots, static_cast<int>(rgom.GoalMgr->CurGoal->Entries.size()));
}

TEST_F(LevelSelectTest, PressReadsTheProgressOfThatMoment) {
  Unlock(3);
  // There is no refresh after this, so button 5 is still drawn as locked. The press has to decide
  // by the current index, not by the button's look.
  levels.MaxUnlockedLevelIdx = 4;  // level 5 unlocked since the page was drawn
  ASSERT_TRUE(Press(*game, "LevelBtn_5"));
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::StartGame);
  EXPECT_EQ(screen.StartGamePopUpMgr->LevelText->text, "Level #5");
}

TEST_F(LevelSelectTest, GoOnAClearedLevelMakesItCurrentAndKeepsTheHighestUnlocked) {
  rgom.AllStarsMgr->SetStarCtForLvlIdx(1, 3);
  // Starts away from level 2, so the index 1 found after Go can only come from Go.
  levels.CurLevelIdx = 5;
  Unlock(5);
  ASSERT_TRUE(Press(*game, "LevelBtn_2"));
  LevelSelectStartGamePopUpManager& popup = *screen.StartGamePopUpMgr;
  EXPECT_EQ(Yellow(popup.Star1Img.get(), popup.Star2Img.get(), popup.Star3Img.get(), popup.StarYellow), 3);
  ASSERT_TRUE(Press(*game, "GoBtn"));
  EXPECT_EQ(gsm.GetGameState(), GameState::InGame);
  EXPECT_EQ(levels.CurLevelIdx, 1);
  // Replaying an earlier level must not lower the progress: index 5 stays although index 1 is
  // played.
  EXPECT_EQ(levels.MaxUnlockedLevelIdx, 5);
  EXPECT_EQ(rgom.LevelText->text, "lvl:2");
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::StartGame) << "Go leaves the pop-up to the next refresh";

  // Coming back refreshes the screen, and that closes the pop-up Go left open.
  gsm.SetGameState(GameState::LevelSelect);
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None);
  EXPECT_FALSE(popup.gameObject().activeSelf());
  EXPECT_EQ(screen.CurPageIdx, 0);
  ExpectButton(5, 6, Look::Active);
}

TEST_F(LevelSelectTest, TheContinuePopUpAsksForItsLevelAndEachButtonAnswersOnceAfterClosing) {
  // With index 11 unlocked the screen is on page 1, levels 10 to 18. Level 4 is not on that page
  // and level 12 is, so the question does not depend on the page shown.
  const struct {
    const char* button;
    bool continuePlay;
    int level;
  } cases[] = {{"ContinueButton", true, 4}, {"StartOverButton", false, 12}};
  Unlock(11);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // A list rather than a flag, so a second answer would show as a second entry.
    std::vector<bool> told;
    bool closedFirst = false;
    screen.OnContinueChosen = [&](bool continuePlay) {
      told.push_back(continuePlay);
      // Read inside the callback, because once the press is over the order of closing and telling
      // can no longer be seen.
      closedFirst = screen.CurLevelSelectPopUp == LevelSelectPopUp::None && !screen.ContinuePopUpGO->activeSelf();
      // The caller may start the level from here.
      if (continuePlay) {
        levels.SetCurLevelIdx(c.level - 1);
        gsm.SetGameState(GameState::InGame);
      }
    };
    screen.ShowContinuePopUp(c.level);
    game->RunSeconds(0.5);
    EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::Continue);
    // Also requires the parents to be active, so the pop-up is really on view and not merely
    // switched on.
    EXPECT_TRUE(screen.ContinuePopUpGO->activeInHierarchy());
    EXPECT_FALSE(screen.StartGamePopUpMgr->gameObject().activeSelf());
    EXPECT_FALSE(screen.LevelSelectLockedPopUpGO->activeSelf());
    EXPECT_EQ(screen.ContinueLevelText->text, "Continue level " + std::to_string(c.level) + "?");
    EXPECT_EQ(game->scene().Find("ContinueButtonCaption")->GetComponent<platform::Text>()->text, "Continue");
    EXPECT_EQ(game->scene().Find("StartOverButtonCaption")->GetComponent<platform::Text>()->text, "Start over");
    EXPECT_NE(app::DumpState(*game).find(R"("popup": "Continue")"), std::string::npos);

    ASSERT_TRUE(Press(*game, c.button));
    EXPECT_EQ(told, std::vector<bool>{c.continuePlay});
    EXPECT_TRUE(closedFirst) << "the pop-up is closed when the caller hears";
    // Gives a repeated answer time to arrive before the count is checked again.
    game->RunSeconds(1);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(gsm.GetGameState(), c.continuePlay ? GameState::InGame : GameState::LevelSelect);
    // Only the continue case left the level select. Going back lets the next case start from the
    // same screen.
    if (c.continuePlay) {
      EXPECT_EQ(levels.CurLevelIdx, c.level - 1);
      gsm.SetGameState(GameState::LevelSelect);
      game->RunSeconds(0.5);
    }
    EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None);
  }
}

TEST_F(LevelSelectTest, NothingOpensOverTheContinuePopUpOrClosesItButAChoiceMadeOnce) {
  Unlock(3);
  int told = 0;
  bool last = false;
  screen.OnContinueChosen = [&](bool continuePlay) {
    ++told;
    last = continuePlay;
  };
  screen.ShowContinuePopUp(4);
  game->RunSeconds(0.5);
  // Taps on the level buttons, an arrow and beside the panel land on its shade.
  for (const char* covered : {"LevelBtn_4", "LevelBtn_5", "NextPageBtn"}) EXPECT_TRUE(Click(*game, covered)) << covered;
  // A tap close to the corner of the screen, which must not dismiss the question.
  app::TouchOn(*game, platform::TouchPhase::Began, {20, 20});
  app::TouchOn(*game, platform::TouchPhase::Ended, {20, 20});
  game->RunSeconds(0.6);
  EXPECT_EQ(screen.CurPageIdx, 0);
  // Nor do the screen's own calls drop it: a refresh, a close, another pop-up.
  const int previewed = screen.StartGamePopUpMgr->ActiveLvl;
  screen.RefreshLevelSelectScreen();
  screen.HidePopUp();
  screen.ShowLockedPopUp();
  screen.ShowStartGamePopUpForLevel(2);
  // Leaving the level select and coming back must keep the question open as well, unlike the start
  // pop-up, which closes on return.
  gsm.SetGameState(GameState::InGame);
  gsm.SetGameState(GameState::LevelSelect);
  game->RunSeconds(0.5);
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::Continue);
  EXPECT_TRUE(screen.ContinuePopUpGO->activeInHierarchy());
  EXPECT_FALSE(screen.StartGamePopUpMgr->gameObject().activeSelf());
  EXPECT_FALSE(screen.LevelSelectLockedPopUpGO->activeSelf());
  // The pop-up's level is compared as well as its visibility, since a preview could be prepared
  // without being shown.
  EXPECT_EQ(screen.StartGamePopUpMgr->ActiveLvl, previewed) << "no goal preview is made under it";
  EXPECT_EQ(told, 0);

  // Both buttons pressed before either acts: the first choice alone is told.
  ASSERT_TRUE(Click(*game, "StartOverButton"));
  // No time is run between the two clicks, so both are in before the first has acted.
  ASSERT_TRUE(Click(*game, "ContinueButton"));
  game->RunSeconds(1);
  EXPECT_EQ(told, 1);
  // `last` starts as false, so this means something only together with told == 1: one answer came,
  // and it was Start over's.
  EXPECT_FALSE(last);
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None);
  screen.ChooseContinue(true);  // a button's action with no question open, as a late press
  EXPECT_EQ(told, 1);
  ASSERT_TRUE(Press(*game, "LevelBtn_4"));
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::StartGame) << "the buttons answer again";
}

// Does not use the fixture, whose constructor already boots to the level select; here the question
// must be opened before that.
TEST(ContinueAtStartTest, OpenedBeforeTheFirstFrameItShowsWithTheLevelSelectAndAnswers) {
  auto game = app::Game::InMemory();
  LevelSelectManager& screen = *game->Find<LevelSelectManager>();
  std::vector<bool> told;
  screen.OnContinueChosen = [&](bool continuePlay) { told.push_back(continuePlay); };
  screen.ShowContinuePopUp(3);  // the screen's first refresh comes after
  // The boot brings the screen's first refresh, which must leave the waiting question open and its
  // level text unchanged.
  ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
  game->RunSeconds(0.5);
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::Continue);
  EXPECT_TRUE(screen.ContinuePopUpGO->activeInHierarchy());
  EXPECT_FALSE(screen.StartGamePopUpMgr->gameObject().activeSelf());
  EXPECT_FALSE(screen.LevelSelectLockedPopUpGO->activeSelf());
  EXPECT_EQ(screen.ContinueLevelText->text, "Continue level 3?");
  ASSERT_TRUE(Press(*game, "ContinueButton"));
  EXPECT_EQ(told, std::vector<bool>{true});
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None);
}
