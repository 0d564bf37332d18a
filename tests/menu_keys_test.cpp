// The menus with keys and gamepads on the real scene: where the focus starts
// on each screen and pop-up, how the arrows and the d-pad move it, that Enter
// or the south button presses the focused control and Escape or the east
// button goes back (not where the player must choose), that the ring hides
// for the mouse and touches, and that play keeps its keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/goals/goal_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/settings/settings_manager.h"
#include "platform/sdl/sdl_session.h"
#include "platform/ui/ui.h"
#include "scene/look.h"
#include "tests/flow_harness.h"
#include "tests/harness.h"
#include "tests/offscreen.h"

using namespace game;
using platform::TouchPhase;

namespace {

struct MenuKeysTest : ::testing::Test {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  platform::Engine& engine = game->engine();
  RefGOManager& rgom = *game->Find<RefGOManager>();
  GameStateManager& gsm = *rgom.GameStateMgr;
  LevelSelectManager& screen = *rgom.LevelSelectMgr;
  platform::UiSystem& ui = *engine.Service<platform::UiSystem>();

  MenuKeysTest() { EXPECT_TRUE(testing_harness::BootToLevelSelect(*game)); }

  /// The focused control's name; empty while the ring is hidden or nothing can be focused.
  std::string Focus() {
    const platform::Component* c = ui.FocusedControl();
    return c ? c->gameObject().name() : "";
  }
  /// Pressed on one frame, released on the next.
  void Key(const char* name) {
    engine.input().FeedKey(name, true);
    game->Step();
    engine.input().FeedKey(name, false);
    game->Step();
  }
  /// A key that presses a control, then the time an animated button takes to act and to take presses again.
  void KeyAndWait(const char* name) {
    Key(name);
    game->RunSeconds(0.6);
  }
  void Tap(platform::Vec2 at) {
    engine.input().FeedTouch(0, TouchPhase::Began, at);
    game->Step();
    engine.input().FeedTouch(0, TouchPhase::Ended, at);
    game->Step();
  }
  /// Moves by keys, each followed by the focus it should reach.
  void Walk(const std::vector<std::pair<const char*, const char*>>& steps) {
    for (const auto& [key, focus] : steps) {
      Key(key);
      EXPECT_EQ(Focus(), focus) << "after " << key;
    }
  }
  void StartLevelOne() {
    KeyAndWait("return");
    KeyAndWait("return");
    ASSERT_EQ(gsm.GetGameState(), GameState::InGame);
    game->RunSeconds(1);
  }
};

}  // namespace

TEST_F(MenuKeysTest, TheLevelSelectStartsOnTheActiveLevelAndTheArrowsAndDPadGoToTheNearestControl) {
  EXPECT_EQ(Focus(), "LevelBtn_1");
  // The previous arrow takes no clicks on the first page, so it is never focused.
  Walk({{"right", "LevelBtn_2"}, {"pad_right", "LevelBtn_3"}, {"right", "LevelBtn_3"}, {"down", "LevelBtn_6"},
        {"pad_down", "LevelBtn_9"}, {"down", "NextPageBtn"}, {"down", "NextPageBtn"}, {"left", "LevelBtn_8"},
        {"up", "LevelBtn_5"}, {"pad_up", "LevelBtn_2"}, {"up", "LevelBtn_2"}, {"pad_left", "LevelBtn_1"}});
  // A, D and W are play's and the stick is not the menu's: they move nothing here.
  Walk({{"d", "LevelBtn_1"}, {"w", "LevelBtn_1"}, {"space", "LevelBtn_1"}});
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None) << "Space is no menu press";

  // On the next page the arrow back can be focused.
  Walk({{"down", "LevelBtn_4"}, {"down", "LevelBtn_7"}, {"down", "NextPageBtn"}});
  KeyAndWait("return");
  EXPECT_EQ(screen.CurPageIdx, 1);
  Walk({{"left", "PrevPageBtn"}, {"up", "LevelBtn_7"}});
  // Both arrows stand as near below the middle button: a tie goes to the earlier control.
  Walk({{"right", "LevelBtn_8"}, {"down", "PrevPageBtn"}});
}

TEST_F(MenuKeysTest, TheFocusStartsOnTheActiveLevelWhereverItIs) {
  const struct {
    int maxUnlockedIdx;
    const char* focus;
    int page;
  } cases[] = {{3, "LevelBtn_4", 0}, {8, "LevelBtn_9", 0}, {9, "LevelBtn_1", 1}, {13, "LevelBtn_5", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxUnlockedIdx);
    rgom.AllLevelsMgr->MaxUnlockedLevelIdx = c.maxUnlockedIdx;
    gsm.SetGameState(GameState::InGame);
    game->Step();
    gsm.SetGameState(GameState::LevelSelect);  // the screen shows again, as after a level
    game->Step();
    EXPECT_EQ(screen.CurPageIdx, c.page);
    EXPECT_EQ(Focus(), c.focus);
  }
}

TEST_F(MenuKeysTest, EnterOpensThePopUpsWhoseControlsAloneAreFocusedAndEscapeOrEastClosesThem) {
  Walk({{"right", "LevelBtn_2"}});
  KeyAndWait("return");
  ASSERT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::Locked);
  EXPECT_EQ(Focus(), "ClosePopUpBtn");
  Walk({{"left", "ClosePopUpBtn"}, {"down", "ClosePopUpBtn"}, {"pad_left", "ClosePopUpBtn"}});
  Key("escape");
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None);
  EXPECT_EQ(Focus(), "LevelBtn_2") << "back where it was";

  Walk({{"left", "LevelBtn_1"}});
  KeyAndWait("pad_south");
  ASSERT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::StartGame);
  EXPECT_EQ(Focus(), "GoBtn");
  Walk({{"up", "ClosePopUpBtn"}, {"down", "GoBtn"}, {"right", "ClosePopUpBtn"}});
  KeyAndWait("return");
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None) << "its close control";
  KeyAndWait("return");
  ASSERT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::StartGame);
  EXPECT_EQ(Focus(), "GoBtn") << "a pop-up shown again starts on its first control";
  Key("pad_east");
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None);
  Key("escape");
  EXPECT_EQ(gsm.GetGameState(), GameState::LevelSelect) << "nothing to go back to";
  EXPECT_EQ(Focus(), "LevelBtn_1");
}

TEST_F(MenuKeysTest, TheContinuePopUpStartsOnContinueReachesBothButtonsAndEscapeOrEastClosesNothing) {
  std::vector<bool> told;
  screen.OnContinueChosen = [&](bool continuePlay) { told.push_back(continuePlay); };
  Walk({{"right", "LevelBtn_2"}});
  screen.ShowContinuePopUp(1);
  game->RunSeconds(0.5);
  EXPECT_EQ(Focus(), "ContinueButton");
  Walk({{"left", "StartOverButton"}, {"up", "StartOverButton"}, {"pad_down", "StartOverButton"},
        {"pad_right", "ContinueButton"}, {"right", "ContinueButton"}, {"pad_left", "StartOverButton"}});
  Key("escape");
  Key("pad_east");
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::Continue) << "the player must choose";
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(Focus(), "StartOverButton");
  KeyAndWait("return");
  EXPECT_EQ(told, std::vector<bool>{false});
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None);
  EXPECT_EQ(Focus(), "LevelBtn_2") << "back where it was";

  screen.ShowContinuePopUp(1);
  game->RunSeconds(0.5);
  EXPECT_EQ(Focus(), "ContinueButton") << "shown again, it starts on Continue";
  KeyAndWait("pad_south");
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None);
}

TEST_F(MenuKeysTest, EnterOnGoStartsTheLevelWithoutDroppingAndPlayKeepsItsArrows) {
  StartLevelOne();
  PlayerCtrlManager& ctrl = *rgom.InGameMgr->PlayerCtrlMgr;
  EXPECT_EQ(ctrl.TargetRemainingMovesCt, 18) << "the press that started the level drops nothing";
  EXPECT_EQ(Focus(), "") << "play has no menu focus";
  const float x = ctrl.transform().localPosition().x;
  Key("right");
  EXPECT_GT(ctrl.transform().localPosition().x, x) << "Right slides the held ball";
  Key("return");
  EXPECT_EQ(ctrl.TargetRemainingMovesCt, 17) << "Enter drops it";
}

TEST_F(MenuKeysTest, TheSettingsPanelTakesTheKeysWhileOpenAndEscapeClosesIt) {
  StartLevelOne();
  InGameManager& inGame = *rgom.InGameMgr;
  PlayerCtrlManager& ctrl = *inGame.PlayerCtrlMgr;
  Key("escape");
  ASSERT_TRUE(inGame.IsSettingsOpen);
  EXPECT_EQ(Focus(), "MusicToggleBtn");
  const float x = ctrl.transform().localPosition().x;
  Walk({{"down", "SFXToggleBtn"}, {"right", "SFXToggleBtn"}});
  EXPECT_EQ(ctrl.transform().localPosition().x, x) << "the arrows move the focus, not the ball";
  KeyAndWait("return");
  EXPECT_FALSE(SettingsManager::IsOn(rgom.SettingsMgr->SFXVolume)) << "Enter toggled the sound";
  Walk({{"pad_down", "VibrateToggleBtn"}, {"down", "SymbolsToggleBtn"}, {"down", "AimHelpToggleBtn"},
        {"down", "ReduceMotionToggleBtn"}, {"down", "CloseSettingsBtn"}, {"left", "SettingsLevelsBtn"},
        {"up", "ReduceMotionToggleBtn"}});
  EXPECT_EQ(ctrl.TargetRemainingMovesCt, 18);
  Key("pad_east");
  EXPECT_FALSE(inGame.IsSettingsOpen) << "the east button closes the panel";
  Key("escape");
  ASSERT_TRUE(inGame.IsSettingsOpen) << "and Escape opens it again";
  EXPECT_EQ(Focus(), "MusicToggleBtn");
  Walk({{"down", "SFXToggleBtn"}, {"down", "VibrateToggleBtn"}, {"down", "SymbolsToggleBtn"}, {"down", "AimHelpToggleBtn"},
        {"down", "ReduceMotionToggleBtn"}, {"down", "CloseSettingsBtn"}});
  KeyAndWait("return");
  EXPECT_FALSE(inGame.IsSettingsOpen) << "its Close control";
}

TEST_F(MenuKeysTest, TheResultScreensStartOnTheirMainControlAndEnterPressesIt) {
  StartLevelOne();
  for (GoalEntry& e : rgom.GoalMgr->CurGoal->Entries) e.Target = 0;
  game->RunSeconds(3.5);
  ASSERT_EQ(gsm.GetGameState(), GameState::LevelComplete);
  EXPECT_EQ(Focus(), "NextLevelBtn");
  Walk({{"left", "LCRetryBtn"}, {"right", "NextLevelBtn"}});
  KeyAndWait("return");
  ASSERT_EQ(gsm.GetGameState(), GameState::LevelSelect);
  EXPECT_EQ(Focus(), "LevelBtn_2") << "the level just unlocked";

  KeyAndWait("return");
  KeyAndWait("return");
  ASSERT_EQ(gsm.GetGameState(), GameState::InGame);
  game->RunSeconds(1);
  rgom.InGameMgr->PlayerCtrlMgr->TargetRemainingMovesCt = 1;
  Key("space");
  game->RunSeconds(2);
  ASSERT_EQ(gsm.GetGameState(), GameState::LevelFailed);
  EXPECT_EQ(Focus(), "LFRetryBtn");
  Walk({{"left", "LFLevelsBtn"}});
  KeyAndWait("pad_south");
  EXPECT_EQ(gsm.GetGameState(), GameState::LevelSelect);
}

TEST_F(MenuKeysTest, TheRingHidesForTouchesAndTheMouseAndTheNextArrowShowsItWhereTheLastClickWas) {
  Walk({{"right", "LevelBtn_2"}});
  Tap({20, 960});  // the backdrop
  EXPECT_EQ(Focus(), "") << "hidden";
  Walk({{"down", "LevelBtn_2"}, {"down", "LevelBtn_5"}});  // shown again where it was, then moved
  ASSERT_TRUE(testing_harness::Press(*game, "LevelBtn_3"));  // locked: its pop-up
  EXPECT_EQ(Focus(), "");
  Key("escape");
  EXPECT_EQ(screen.CurLevelSelectPopUp, LevelSelectPopUp::None);
  Walk({{"left", "LevelBtn_3"}, {"left", "LevelBtn_2"}});
  // Enter presses the focused control while the ring is hidden, and shows it.
  ASSERT_TRUE(testing_harness::Click(*game, "NextPageBtn"));
  game->RunSeconds(0.6);
  ASSERT_EQ(screen.CurPageIdx, 1);
  KeyAndWait("return");
  EXPECT_EQ(screen.CurPageIdx, 2) << "the arrow clicked last";
  EXPECT_EQ(Focus(), "NextPageBtn");
}

TEST_F(MenuKeysTest, TheLoadingScreenHasNoFocus) {
  auto fresh = app::Game::InMemory();
  fresh->services().ads.settings().initDelay = 0.5f;  // a loading screen that stays a moment
  fresh->RunFrames(2);
  const platform::Component* c = fresh->engine().Service<platform::UiSystem>()->FocusedControl();
  EXPECT_EQ(c, nullptr) << "the loading screen covers the level select";
  fresh->engine().input().FeedKey("return", true);
  fresh->Step();
  fresh->engine().input().FeedKey("return", false);
  fresh->RunFrames(10);
  EXPECT_EQ(fresh->Find<LevelSelectManager>()->CurLevelSelectPopUp, LevelSelectPopUp::None);
}

namespace {

/// WCAG relative luminance and contrast of opaque colours.
float Luminance(platform::Color c) {
  auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
float Contrast(platform::Color a, platform::Color b) {
  const float la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

struct Window {
  int w, h;
};

/// The ring drawn by the SDL renderer offscreen, on the level select, a
/// pop-up and the settings panel, in windows of three shapes.
class FocusRingPictureTest : public ::testing::TestWithParam<Window> {
 protected:
  std::unique_ptr<platform::SdlSession> session = Open();
  std::unique_ptr<app::Game> game = std::make_unique<app::Game>(Options());
  platform::Engine& engine = game->engine();
  platform::UiSystem& ui = *engine.Service<platform::UiSystem>();
  const bool drawnOnlyWhenLooked = (session->renderer()->SetDrawing(false), true);

  std::unique_ptr<platform::SdlSession> Open() { return offscreen::Open(GetParam().w, GetParam().h); }
  app::GameOptions Options() { return offscreen::GameOptions(*session, GetParam().w, GetParam().h); }
  void Key(const char* name) {
    engine.input().FeedKey(name, true);
    game->Step();
    engine.input().FeedKey(name, false);
    game->RunSeconds(0.6);
  }
  /// Draws the frame; kept under build/screens/ when `name` is given.
  void Draw(const std::string& name = "") {
    session->renderer()->Invalidate();
    session->renderer()->Draw();
    if (name.empty()) return;
    offscreen::KeepPicture(*session, "focus_" + name + "_" + std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h));
  }
  platform::Color At(platform::Vec2 p) const { return session->window().ReadPixel(p).value_or(platform::Color::Clear()); }
  /// The centre of the shown object of that name: a spot that takes a touch and does nothing.
  platform::Vec2 BlankSpot(const std::string& name) const {
    for (const auto& root : engine.scene().roots())
      if (platform::GameObject* o = root->FindInSubtree(name); o && o->activeInHierarchy()) {
        const auto c = o->GetComponent<platform::RectTransform>()->GetScreenCorners();
        return (c[0] + c[2]) * 0.5f;
      }
    ADD_FAILURE() << "no shown " << name;
    return {};
  }

  /// Along each side of the ring, its dark edge, white band or dark inner
  /// line stands 3:1 or more against the picture without the ring (hidden by
  /// a tap on `blank`, which does nothing else).
  void ExpectRingStandsOut(const std::string& screen, const char* focus, const std::string& blank) {
    SCOPED_TRACE(screen);
    const platform::Component* control = ui.FocusedControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->gameObject().name(), focus);
    const std::optional<platform::UiSystem::FocusRing> ring = ui.FocusRingNow();
    ASSERT_TRUE(ring);
    Draw(screen);
    const platform::Rect r = ring->rect;
    const float k = ring->pixelsPerUnit;
    struct Sample {
      platform::Vec2 edge, inward;
    };
    std::vector<Sample> samples;
    for (float t = 0.3f; t <= 0.71f; t += 0.1f) {
      samples.push_back({{r.x + r.width * t, r.y}, {0, 1}});
      samples.push_back({{r.x + r.width * t, r.y + r.height}, {0, -1}});
      samples.push_back({{r.x, r.y + r.height * t}, {1, 0}});
      samples.push_back({{r.x + r.width, r.y + r.height * t}, {-1, 0}});
    }
    constexpr float kDepths[] = {2, 9, 16};  // canvas units into the ring: dark edge, white band, dark line
    std::vector<platform::Color> drawn;
    for (const Sample& s : samples)
      for (float d : kDepths) drawn.push_back(At(s.edge + s.inward * (d * k)));
    engine.input().FeedTouch(0, platform::TouchPhase::Began, BlankSpot(blank));
    game->Step();
    engine.input().FeedTouch(0, platform::TouchPhase::Ended, BlankSpot(blank));
    game->Step();
    ASSERT_EQ(ui.FocusedControl(), nullptr) << "the tap hid the ring";
    ASSERT_TRUE(control->isActiveAndEnabled()) << "and left the screen as it was";
    Draw();
    for (std::size_t i = 0; i < samples.size(); ++i) {
      float best = 0;
      for (std::size_t j = 0; j < std::size(kDepths); ++j)
        best = std::max(best, Contrast(drawn[i * 3 + j], At(samples[i].edge + samples[i].inward * (kDepths[j] * k))));
      EXPECT_GE(best, 3.0f) << "at " << samples[i].edge.x << ", " << samples[i].edge.y;
    }
  }
};

}  // namespace

TEST_P(FocusRingPictureTest, TheRingStandsOutAgainstWhatIsBehindItOnTheLevelSelectAPopUpAndTheSettings) {
  ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
  game->RunSeconds(1);
  ExpectRingStandsOut("level_select", "LevelBtn_1", "Title");  // around the active level's glow
  Key("right");  // shown again on level 1, then on to level 2
  Key("right");
  Key("left");
  Key("return");
  ExpectRingStandsOut("start_popup", "GoBtn", "LevelText");
  Key("down");
  Key("return");
  ASSERT_EQ(game->Find<GameStateManager>()->GetGameState(), GameState::InGame);
  game->RunSeconds(1.5);
  Key("escape");
  Key("down");
  ExpectRingStandsOut("settings", "SFXToggleBtn", "SettingsPanel");
}

INSTANTIATE_TEST_SUITE_P(Windows, FocusRingPictureTest,
                         ::testing::Values(Window{540, 960}, Window{1920, 1080}, Window{360, 900}),
                         [](const ::testing::TestParamInfo<Window>& i) {
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });
