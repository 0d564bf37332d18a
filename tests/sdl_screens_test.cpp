// Every screen of the game drawn offscreen by the SDL renderer, at 540 x 960,
// played through with pointer input at the buttons' screen positions; each
// test checks what a person would see and keeps its pictures under build/screens/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "app/game.h"
#include "game/field/all_balls_manager.h"
#include "game/field/ball_manager.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/goals/goal_manager.h"
#include "game/leaderboard/leaderboard_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "platform/sdl/sdl_session.h"
#include "platform/ui/camera.h"
#include "platform/ui/ui.h"
#include "scene/look.h"
#include "scene/ui_kit.h"
#include "tests/harness.h"
#include "tests/offscreen.h"

using namespace platform;
using game::GameState;

namespace {

constexpr int kW = 540, kH = 960;

// Channels are scaled to 0..255 and rounded, so {1.0, 0.78, 0.25} reads "(255, 199, 64)" in a
// failure message. Alpha is left out.
std::string Describe(Color c) {
  auto b = [](float v) { return std::to_string(static_cast<int>(std::lround(v * 255))); };
  return "(" + b(c.r) + ", " + b(c.g) + ", " + b(c.b) + ")";
}

bool Near(Color a, Color b, float tol) {
  return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

// GoogleTest builds a new fixture for each test, so a test may change ad settings, goals or
// unlocked levels without putting them back. The order of the members matters: the game is built
// on the session, and the references below are bound out of the game.
struct SdlScreensTest : ::testing::Test {
  std::unique_ptr<SdlSession> session = offscreen::Open(kW, kH);  // outlives the game
  std::unique_ptr<app::Game> game = std::make_unique<app::Game>(offscreen::GameOptions(*session, kW, kH));
  Engine& engine = game->engine();
  // Bound while the fixture is being constructed, before any frame has run, so the manager and its
  // GameStateMgr have to exist as soon as the Game does.
  game::RefGOManager& rgom = *game->Find<game::RefGOManager>();
  game::GameStateManager& gsm = *rgom.GameStateMgr;

  /// Draws the scene as it stands (with the ad placeholders) and keeps the picture.
  void Shot(const std::string& name) {
    // No game step is run here, so the picture shows the moment the test has reached. The renderer
    // can redraw just the changed part of a frame; Invalidate before Draw asks for a whole one.
    // The tests read pixels after a Shot, with no step in between, so that what they measure is
    // the picture that was kept.
    session->UpdateOverlay();
    session->renderer()->Invalidate();
    session->renderer()->Draw();
    offscreen::KeepPicture(*session, "screen_" + name);
  }
  // Positions are in screen pixels with y counted upwards from the bottom. If the window gives no
  // pixel for a position, the result is Color::Clear() and no failure is raised here.
  Color At(Vec2 screen) const { return session->window().ReadPixel(screen).value_or(Color::Clear()); }

  // Roots are searched in order, and each offers one match; if that one is inactive, the search
  // moves on to the next root.
  GameObject& Named(const std::string& name) const {
    for (const auto& root : engine.scene().roots())
      if (GameObject* o = root->FindInSubtree(name); o && o->activeInHierarchy()) return *o;
    // ADD_FAILURE marks the test failed but doesn't stop it. The first root is returned just to
    // have a valid reference, so failures reported after this one may merely follow from it.
    ADD_FAILURE() << "no active object named " << name;
    return *engine.scene().roots().front();
  }
  /// Pixels of the object's rectangle on the screen within `tol` of `colour`.
  int PixelsLike(const GameObject& o, Color colour, float tol = 0.12f) const {
    // Corner 1 lies above corner 0 and corner 3 to its right, so the loops cover an upright
    // rectangle. The object needs a RectTransform.
    const auto corners = o.GetComponent<RectTransform>()->GetScreenCorners();
    int n = 0;
    for (float y = corners[0].y; y < corners[1].y; y += 1)
      for (float x = corners[0].x; x < corners[3].x; x += 1) n += Near(At({x + 0.5f, y + 0.5f}), colour, tol);
    return n;
  }
  // The midpoint of two opposite corners: (100, 200) and (300, 260) give (200, 230).
  Vec2 CentreOf(const GameObject& o) const {
    const auto corners = o.GetComponent<RectTransform>()->GetScreenCorners();
    return (corners[0] + corners[2]) * 0.5f;
  }
  /// A finger press and release at the middle of the named object, then the
  /// time an animated button takes to act and to take presses again.
  void Press(const std::string& name) {
    // Taken once, before the touch, so that press and release land on the same point even if the
    // button changes size in between. The step between them lets the game see the touch down in
    // one frame and up in a later one.
    const Vec2 at = CentreOf(Named(name));
    engine.input().FeedTouch(0, TouchPhase::Began, at);
    game->Step();
    engine.input().FeedTouch(0, TouchPhase::Ended, at);
    game->RunSeconds(0.6);
  }
  // The limit is game time turned into frames: 5 seconds at 60 frames a second is at most 300
  // steps. The condition is tested before the first step, so one that already holds costs none,
  // and it is called once more for the result; it must therefore be harmless to repeat.
  template <class F>
  bool RunUntil(F done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * engine.clock().Fps()) && !done(); ++i) game->Step();
    return done();
  }
  // Returns void because the ASSERT_ macros need it. A failed one ends this method, not the test
  // that called it.
  void StartLevelOne() {
    ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
    Press("LevelBtn_1");
    Press("GoBtn");
    ASSERT_EQ(gsm.GetGameState(), GameState::InGame);
    game->RunSeconds(1.5);  // the pile falls in and settles a little
  }
};

}  // namespace

TEST_F(SdlScreensTest, LoadingShowsTheTitle) {
  // Set before the first frame. Two frames take about 0.03 s, well inside the half second, so the
  // loading screen is still up when the picture is taken.
  game->services().ads.settings().initDelay = 0.5f;  // a loading screen that stays a moment
  game->RunFrames(2);
  Shot("loading");
  GameObject& loading = Named("LoadingUI");
  EXPECT_GT(PixelsLike(*loading.FindInSubtree("Title"), {1.0f, 0.78f, 0.25f, 1}), 800) << "\"Ballpit\" in the accent colour";
  EXPECT_GT(PixelsLike(*loading.FindInSubtree("Status"), {0.75f, 0.78f, 0.86f, 1}), 100) << "\"Loading...\"";
}

TEST_F(SdlScreensTest, LevelSelectShowsLockedButtonsUnlikeTheActiveOneAndThePopUpOverThem) {
  // Switched on before the game boots, so that the banner checked below has a placeholder to show.
  game->services().ads.settings().placeholders = true;
  ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
  game->RunSeconds(1);  // the banner has loaded
  Shot("level_select");
  // Sample the faces beside their middle pictures (the number, the lock).
  const Vec2 active = CentreOf(Named("LevelBtn_1")) + Vec2{-40, 0};
  const Vec2 locked = CentreOf(Named("LevelBtn_2")) + Vec2{-40, 0};
  // Both colours are copied now, while nothing covers the buttons; the locked one is compared
  // again once the pop-up is open.
  const Color a = At(active), l = At(locked);
  // Judged by the gap between red and blue rather than by an exact shade: orange has far more red
  // than blue, while grey has nearly equal amounts.
  EXPECT_GT(a.r - a.b, 0.4f) << "the active level is an orange face: " << Describe(a);
  EXPECT_LT(std::fabs(l.r - l.b), 0.15f) << "a locked one is grey: " << Describe(l);
  EXPECT_GT(PixelsLike(*Named("LevelBtn_2").FindInSubtree("Lock"), {0.96f, 0.72f, 0.2f, 1}, 0.15f), 100)
      << "with its lock";
  ASSERT_NE(session->ads(), nullptr);
  EXPECT_TRUE(session->ads()->bannerShown());
  const Color banner = At({kW / 2.0f, 8});
  EXPECT_TRUE(Near(banner, Color::White(), 0.02f)) << "the banner strip at the bottom: " << Describe(banner);

  Press("LevelBtn_1");
  Shot("level_select_popup");
  GameObject& go = Named("GoBtn");
  EXPECT_GT(PixelsLike(go, {0.12f, 0.52f, 0.22f, 1}, 0.2f), 1000) << "the green Go button";
  EXPECT_GT(PixelsLike(Named("LevelText"), {1.0f, 0.78f, 0.25f, 1}), 200) << "\"Level #1\"";
  // The same screen point as before. Only a change is asked for, so the check holds whatever
  // colour the pop-up has there.
  const Color under = At(locked);
  EXPECT_FALSE(Near(under, l, 0.05f)) << "the pop-up covers the buttons";
}

TEST_F(SdlScreensTest, PlayShowsEachBallInItsColourAndTheMovesText) {
  StartLevelOne();
  Shot("play");
  const Camera* cam = Camera::main(engine);
  ASSERT_NE(cam, nullptr);
  UiSystem* ui = engine.Service<UiSystem>();
  ASSERT_NE(ui, nullptr);
  int checked = 0;
  for (const auto& ball : rgom.AllBallsMgr->AllBallMgrs) {
    if (!ball) continue;
    const Vec3 p = cam->WorldToScreenPoint(ball->transform().position());
    // Keeps balls whose centre is between 288 and 672 pixels up and has no UI element over it,
    // since there the pixel would belong to something else.
    if (p.y < kH * 0.3f || p.y > kH * 0.7f || ui->Raycast(p.xy())) continue;  // away from the top and bottom strips
    const auto* r = ball->GetComponent<Renderer>();
    ASSERT_NE(r, nullptr);
    // The material's colour is compared directly with the pixel at the ball's centre, so this
    // relies on the renderer drawing that spot within 0.05 of the plain colour.
    const Color want = r->sharedMaterial()->color(), got = At(p.xy());
    EXPECT_TRUE(Near(got, want, 0.05f)) << "ball at " << p.x << ", " << p.y << ": expected " << Describe(want) << ", got "
                                        << Describe(got);
    ++checked;
  }
  // Without this the loop could pass having skipped every ball.
  EXPECT_GE(checked, 10) << "balls in view";
  EXPECT_EQ(rgom.MovesText->text, "18");
  EXPECT_GT(PixelsLike(Named("MovesText"), Color::White(), 0.1f), 150) << "\"18\" in white";
}

TEST_F(SdlScreensTest, SettingsPanelShowsTheToggleIconsAndTheirChange) {
  StartLevelOne();
  Press("SettingsBtn");
  Shot("settings");
  GameObject& music = Named("MusicToggleBtn");
  EXPECT_GT(PixelsLike(music, Color::White(), 0.08f), 300) << "the white music note";
  // Finding none of this red beforehand is what ties the red counted after the press to the
  // toggle.
  EXPECT_EQ(PixelsLike(music, {1.0f, 0.35f, 0.35f, 1}, 0.1f), 0) << "not struck through";
  Press("MusicToggleBtn");
  game->RunSeconds(0.5);  // the press pop is over
  Shot("settings_music_off");
  EXPECT_GT(PixelsLike(Named("MusicToggleBtn"), {1.0f, 0.35f, 0.35f, 1}, 0.1f), 100) << "the red slash of music off";
}

TEST_F(SdlScreensTest, ALostLevelShowsItsScreenThenTheAdPlaceholderWhichClosesOnItsControl) {
  game->services().ads.settings().placeholders = true;
  StartLevelOne();
  // With one move left, the single drop below uses it up and the level is lost.
  rgom.InGameMgr->PlayerCtrlMgr->TargetRemainingMovesCt = 1;
  engine.input().FeedTouch(0, TouchPhase::Began, {kW / 2.0f, kH * 0.8f});
  game->Step();
  engine.input().FeedTouch(0, TouchPhase::Ended, {kW / 2.0f, kH * 0.8f});
  game->Step();
  ASSERT_TRUE(RunUntil([&] { return gsm.GetGameState() == GameState::LevelFailed; }, 5));
  // Kept short because the interstitial follows by itself and would cover the screen this picture
  // is meant to show.
  game->RunSeconds(0.25);  // the screen has faded in
  Shot("level_failed");
  EXPECT_GT(PixelsLike(*Named("LevelFailedUI").FindInSubtree("Title"), {1.0f, 0.78f, 0.25f, 1}), 800)
      << "\"Out of moves\"";
  AdPlaceholder& ads = *session->ads();
  ASSERT_TRUE(RunUntil([&] { return ads.covering(); }, 3)) << "an interstitial follows a loss";
  Shot("interstitial");
  const Rect close = AdPlaceholder::CloseControl({kW, kH});
  // Sampled above the control's middle, by 0.3 of its height, to hit its face.
  EXPECT_TRUE(Near(At(close.center() + Vec2{0, close.height * 0.3f}), {1.0f, 0.42f, 0.42f, 1}, 0.15f))
      << "the red close control: " << Describe(At(close.center()));
  EXPECT_TRUE(Near(At({20, kH / 2.0f}), {0.06f, 0.07f, 0.12f, 1}, 0.05f)) << "the game is covered";
  // Releases are handed straight to the placeholder, not through the engine's input. The first, in
  // the middle of the screen, must leave the ad up; the second, on the control, must take it down.
  ads.Release({kW / 2.0f, kH / 2.0f}, {kW, kH});  // a click on the ad itself
  game->Step();
  EXPECT_TRUE(ads.covering());
  ads.Release(close.center(), {kW, kH});
  game->RunFrames(2);
  EXPECT_FALSE(ads.covering()) << "closed by its control";
}

TEST_F(SdlScreensTest, AWonLevelShowsTheResultAndTheLeaderboard) {
  StartLevelOne();
  // Targets of zero count as met without a ball being dropped; the game then finds the win itself
  // during the steps that follow.
  for (game::GoalEntry& e : rgom.GoalMgr->CurGoal->Entries) e.Target = 0;
  ASSERT_TRUE(RunUntil([&] { return gsm.GetGameState() == GameState::LevelComplete; }, 5));
  game->RunSeconds(4);  // the leaderboard plays
  Shot("level_complete");
  GameObject& screen = Named("LevelCompleteUI");
  EXPECT_GT(PixelsLike(*screen.FindInSubtree("Title"), {1.0f, 0.78f, 0.25f, 1}), 800) << "\"Level complete!\"";
  GameObject& star = *screen.FindInSubtree("Star1");
  EXPECT_GT(PixelsLike(star, {1.0f, 0.84f, 0.29f, 1}, 0.15f), 100) << "a yellow star";
  GameObject& panel = *screen.FindInSubtree("LeaderboardPanel");
  EXPECT_GT(PixelsLike(panel, Color::White(), 0.1f), 300) << "names and ranks in the rows";
}

TEST_F(SdlScreensTest, LosingTheWindowPausesTheGameThroughTheSocialSdkAndComingBackResumes) {
  ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));  // the social SDK has started
  game->RunFrames(2);
  session->SetGameShown(false);
  EXPECT_EQ(engine.clock().TimeScale(), 0);
  const double pausedAt = engine.clock().TimeD();
  // Frames are still stepped while paused; it is the game clock that must not move.
  game->RunFrames(30);
  EXPECT_EQ(engine.clock().TimeD(), pausedAt) << "the game stands still";
  session->SetGameShown(false);  // said once more: nothing new
  // A single true has to undo two falses, so repeated losses of the window must not add up.
  session->SetGameShown(true);
  EXPECT_EQ(engine.clock().TimeScale(), 1);
  game->RunFrames(30);
  // 30 frames at 60 a second are 0.5 s, with nothing added for the frames stepped while paused.
  // The tolerance allows for rounding in the sum.
  EXPECT_NEAR(engine.clock().TimeD() - pausedAt, 0.5, 1e-9);
}

TEST_F(SdlScreensTest, EachFrameDrawnOnlyWhereItChangedIsTheFrameDrawnWhole) {
  // Called once after every step, so this test moves the game solely through the frames lambda.
  // The fixture's Press and RunSeconds would step past frames without checking them.
  offscreen::DrawnWholeCheck drawnWhole(*session->renderer(), session->window());
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      game->Step();
      ASSERT_TRUE(drawnWhole());
    }
  };
  auto touch = [&](TouchPhase phase, Vec2 at, int after) {
    // The touch is fed before the frames run, so the frame that reacts to it is compared too.
    engine.input().FeedTouch(0, phase, at);
    frames(after);
  };
  auto press = [&](const std::string& name) {
    touch(TouchPhase::Began, CentreOf(Named(name)), 1);
    touch(TouchPhase::Ended, CentreOf(Named(name)), 40);
  };
  // Gives up after 600 frames, 10 s of game time; the state is looked at before each one.
  for (int i = 0; i < 600 && gsm.GetGameState() != GameState::LevelSelect; ++i) frames(1);  // loading, then the menu
  frames(30);
  press("LevelBtn_1");  // its pop-up opens
  press("GoBtn");
  ASSERT_EQ(gsm.GetGameState(), GameState::InGame);
  frames(90);  // the pile falls in; then only the aim's last dot pulses
  // Aimed across the pile, then dropped: the ball falls and its group bursts.
  touch(TouchPhase::Began, {kW / 2.0f, kH * 0.5f}, 2);
  // The aim sweeps from x = 108 to 383 in steps of 25, a frame apiece, so that each position is
  // drawn and compared.
  for (int x = 0; x < 12; ++x) touch(TouchPhase::Moved, {kW * 0.2f + x * 25.0f, kH * 0.5f}, 1);
  touch(TouchPhase::Ended, {kW * 0.5f, kH * 0.5f}, 120);
  // Shows that the frames compared above really included a burst.
  EXPECT_GT(rgom.InGameMgr->GetScore(), 0) << "the dropped ball's group burst";
  press("SettingsBtn");  // the panel over the field, then closed again
  press("CloseSettingsBtn");
  // Guards the comparison itself: if the renderer drew everything whole each time, the frames
  // would match and prove nothing. Of 1000 frames, at least 501 must be partial.
  EXPECT_GT(drawnWhole.partly(), drawnWhole.frames() / 2) << "most frames change in part of the screen";
  EXPECT_GT(drawnWhole.whole(), 0) << "the first frame at least is drawn whole";
}

// "<" on the first page and ">" on the last lead nowhere: drawn dimmed beside
// the live one, a touch on them does nothing, and the keys never focus them.
TEST_F(SdlScreensTest, AnArrowWithNoPageThatWayIsDimmedAndTakesNoTouchOrFocus) {
  ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
  game::LevelSelectManager& screen = *rgom.LevelSelectMgr;
  auto* ui = engine.Service<UiSystem>();
  ASSERT_NE(ui, nullptr);
  const Color live = scene::ui::kButton;
  const struct {
    // The highest unlocked level decides which page the refresh shows: index 0 gives the first
    // page, where "<" is dead, and the last index gives the last page, where ">" is.
    int maxUnlockedIdx;
    const char* dead;
    const char* alive;
  } pages[] = {{0, "PrevPageBtn", "NextPageBtn"}, {game::AllLevelsManager::MaxLevelIdx, "NextPageBtn", "PrevPageBtn"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.dead);
    rgom.AllLevelsMgr->MaxUnlockedLevelIdx = p.maxUnlockedIdx;
    // The index is written straight into the field, so the screen has to be told to rebuild from
    // it.
    screen.RefreshLevelSelectScreen();
    game->RunSeconds(0.6);
    Shot(std::string("arrow_") + p.dead + "_disabled");
    const int alive = PixelsLike(Named(p.alive), live), dead = PixelsLike(Named(p.dead), live);
    EXPECT_GT(alive, 1000) << "the arrow that leads somewhere in the buttons' colour";
    // Relative to the live arrow, in whole numbers: if that has 3000 matching pixels, the dimmed
    // one must have fewer than 150.
    EXPECT_LT(dead, alive / 20) << "the one that does not, dimmed";
    const int page = screen.CurPageIdx;
    Press(p.dead);
    EXPECT_EQ(screen.CurPageIdx, page);
    EXPECT_EQ(Named(p.dead).transform().localScale().x, 1.0f) << "no press played";
    // A walk by the keys over the bottom of the page and both arrows' places.
    for (const char* key : {"down", "down", "down", "down", "left", "left", "left", "right", "right", "right", "right",
                            "down", "left", "left", "down"}) {
      // Key down and key up each get their own step, and focus is checked after the release, so a
      // stop on the dead arrow along the way is caught as well as one at the end.
      engine.input().FeedKey(key, true);
      game->Step();
      engine.input().FeedKey(key, false);
      game->Step();
      // May be null when nothing has focus, which is fine here.
      const Component* focus = ui->FocusedControl();
      EXPECT_FALSE(focus && focus->gameObject().name() == p.dead) << "by " << key;
    }
  }
}

// The held ball in each colour against what is drawn beside it, both read
// from the picture: the ball's middle, and the background to its left and right.
TEST_F(SdlScreensTest, TheHeldBallInEveryColourStandsOutFromWhatIsBehindIt) {
  StartLevelOne();
  const Camera* cam = Camera::main(engine);
  ASSERT_NE(cam, nullptr);
  game::BallManager* held = rgom.InGameMgr->PlayerCtrlMgr->PlayerBallMgr.get();
  ASSERT_NE(held, nullptr);
  // Counts through the enum's values from 0 up to Count, so a colour added before Count is tested
  // without a change here.
  for (int t = 0; t < static_cast<int>(game::BallType::Count); ++t) {
    const auto type = static_cast<game::BallType>(t);
    // The same ball is initialised again for each colour, so position and background stay
    // comparable between rounds.
    held->Init(&rgom, type, game::PlayerState::PlayerBallSpawning);
    game->RunSeconds(0.5);  // grown to its size
    Shot(std::string("held_") + game::ToString(type));
    const Vec3 centre = held->transform().position();
    const Vec2 c = cam->WorldToScreenPoint(centre).xy();
    // The radius in pixels, found by projecting the centre and a point one scaled radius to its
    // right: 270 and 300 give 30.
    const float r = cam->WorldToScreenPoint(centre + Vec3{held->transform().lossyScale().x * game::Constants::BallRadius, 0, 0}).x - c.x;
    ASSERT_GT(r, 5) << "the ball is on screen";
    auto average = [&](Vec2 from, Vec2 to) {
      Color sum{0, 0, 0, 0};
      int n = 0;
      // Both ends are included, and n goes up with each sample. With r = 30, k is 7.5 and the
      // patch is 16 by 16 samples, 256 in all. Averaging keeps one odd pixel from deciding the
      // result.
      for (float y = from.y; y <= to.y; y += 1)
        for (float x = from.x; x <= to.x; x += 1, ++n) {
          const Color p = At({x, y});
          sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b, 1};
        }
      return Color{sum.r / n, sum.g / n, sum.b / n, 1};
    };
    const float k = r * 0.25f;
    const Color ball = average(c - Vec2{k, k}, c + Vec2{k, k});
    for (const float side : {-1.0f, 1.0f}) {
      // The patch reaches from 1.35 to 1.85 radii from the centre, so it stays clear of the ball's
      // edge at 1. Each side is judged separately, since the background may differ between them.
      const Vec2 beside = c + Vec2{side * r * 1.6f, 0};
      const Color behind = average(beside - Vec2{k, k}, beside + Vec2{k, k});
      EXPECT_GE(offscreen::Contrast(ball, behind), 3.0f) << game::ToString(type) << " ball " << Describe(ball) << " against "
                                              << Describe(behind) << (side < 0 ? " on its left" : " on its right");
    }
  }
}
