// Every screen in windows of five shapes, drawn offscreen by the SDL renderer
// and checked from the list of shown UI elements: reachable controls inside
// the window and apart, every text fitting, and (at the design size) every
// target at least 44 px and every text readable against what it is drawn on.
// The pictures are kept under build/screens/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "app/controls.h"
#include "app/runner.h"
#include "game/field/all_balls_manager.h"
#include "game/field/ball_manager.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/goals/goal_manager.h"
#include "game/goals/goal_ui_manager.h"
#include "game/leaderboard/leaderboard_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_session.h"
#include "platform/ui/camera.h"
#include "scene/look.h"
#include "tests/harness.h"
#include "tests/offscreen.h"

using namespace platform;
using game::GameState;

namespace {

// Blends by the top colour's alpha and returns alpha 1, so `under` is taken as opaque whatever its
// own alpha is. White at alpha 0.25 over black gives 0.25 in each channel.
Color Over(Color top, Color under) {
  const float a = top.a;
  return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a), 1};
}

// Both axes must overlap by more than the half pixel. With `a` from x 0 to 10, a `b` starting at
// 9.6 is apart (10.1 is not below 10), while one starting at 9.4 overlaps if the y ranges do too.
bool Overlap(const platform::Rect& a, const platform::Rect& b) {
  constexpr float kEdge = 0.5f;  // rectangles that only touch are apart
  return a.x + kEdge < b.x + b.width && b.x + kEdge < a.x + a.width && a.y + kEdge < b.y + b.height &&
         b.y + kEdge < a.y + a.height;
}

// Window size in pixels, the parameter each test instance runs with.
struct Shape {
  int w, h;
};

// The members are built in the order declared, and later ones use earlier ones: the game's options
// need the open session, and the managers are reached through the game. Keep that order.
// Destruction runs backwards, so the game goes before the session it draws with.
class ScreenLayoutTest : public ::testing::TestWithParam<Shape> {
 protected:
  std::unique_ptr<SdlSession> session = Open(GetParam());
  std::unique_ptr<app::Game> game = std::make_unique<app::Game>(Options());
  Engine& engine = game->engine();
  // The result of the search is dereferenced unchecked, here and for `gsm`, so both managers must
  // exist as soon as the game is constructed.
  game::RefGOManager& rgom = *game->Find<game::RefGOManager>();
  game::GameStateManager& gsm = *rgom.GameStateMgr;
  // A painted set of the sprites for CheckContrast, which reads their pixels by name.
  const Pictures sprites = scene::PaintSprites();
  // The comma operator runs the call while the fixture is being built, once the session exists.
  // The member itself is just `true`; Check asks for its own drawing explicitly.
  const bool drawnOnlyWhenChecked = (session->renderer()->SetDrawing(false), true);

  static std::unique_ptr<SdlSession> Open(Shape s) { return offscreen::Open(s.w, s.h); }
  app::GameOptions Options() { return offscreen::GameOptions(*session, GetParam().w, GetParam().h); }
  std::string SizeName() const { return std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h); }

  /// Clicks the control as a touch at its centre would, after checking that
  /// nothing covers it; then the time an animated button takes.
  void Click(const std::string& name) {
    // The ASSERTs here return from Click only. The calling test goes on with its next step, so the
    // first failure reported is the one to look at when several follow.
    PointerClickHandler* target = app::FindClickTarget(engine.scene(), name);
    ASSERT_NE(target, nullptr) << name;
    ASSERT_EQ(app::CoveredBy(*game, *target), "") << name;
    app::ClickOn(*game, *target);
    game->RunSeconds(0.6);
  }
  template <class F>
  bool RunUntil(F done, double seconds) {
    // The time is turned into a limit on steps: 5 seconds at 60 frames per second allow 300.
    // `done` is asked before each step and once more at the end, so a condition met by the last
    // step still counts. It is called repeatedly and should change nothing.
    for (int i = 0; i < static_cast<int>(seconds * engine.clock().Fps()) && !done(); ++i) game->Step();
    return done();
  }

  /// Draws and keeps the picture, then checks the screen's shown elements.
  /// `passing`: an object moving over the others, which hides what it
  /// passes rather than runs into it.
  void Check(const std::string& screen, const std::string& passing = "") {
    // The overlay is brought up to date before the drawing, and the picture is kept only after it,
    // so the file shows the same moment as the elements listed below.
    session->UpdateOverlay();
    session->renderer()->Invalidate();
    session->renderer()->Draw();
    offscreen::KeepPicture(*session, screen + "_" + SizeName());

    // `controls` keeps pointers into this vector, so it must stay unchanged until the end of the
    // function.
    const std::vector<app::UiElement> shown = app::UiElements(*game);
    const float w = static_cast<float>(GetParam().w), h = static_cast<float>(GetParam().h);
    const bool designSize = GetParam().w == 540 && GetParam().h == 960;
    std::vector<const app::UiElement*> controls;
    // With no name given, or none found, `mover` is null and `passed` answers false for every
    // element, which leaves the strict text check in force.
    const GameObject* mover = passing.empty() ? nullptr : engine.scene().Find(passing);
    auto passed = [&](const app::UiElement& e) {
      if (!mover || !mover->GetComponent<RectTransform>()) return false;
      // Corners 0 and 2 are opposite ones, so their difference gives the width and height of the
      // rectangle.
      const auto c = mover->GetComponent<RectTransform>()->GetScreenCorners();
      return Overlap(e.rect, {c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y});
    };
    for (const app::UiElement& e : shown) {
      // A text under something drawn over it is hidden, not run into: it
      // still fits its rectangle.
      if (e.text && e.reachable && !passed(e)) {
        EXPECT_TRUE(e.fits) << screen << ": \"" << *e.text << "\" (" << e.name << ") does not fit or runs into a picture";
      } else if (e.text) {
        EXPECT_TRUE(e.object->GetComponent<Text>()->Fits()) << screen << ": \"" << *e.text << "\" (" << e.name << ") does not fit";
      }
      // A control that is covered, such as one behind a pop-up, cannot be pressed now, so neither
      // its place nor its overlaps matter on this screen.
      if (!e.clickable || !e.reachable) continue;
      const platform::Rect& r = e.rect;
      // Half a pixel is allowed on each side for rounding in the scaled layout.
      EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.x + r.width <= w + 0.5f && r.y + r.height <= h + 0.5f)
          << screen << ": " << e.name << " leaves the window";
      // The 44 px limit is in real pixels, so it is applied at one window size only; the smaller
      // windows scale the same controls down.
      if (designSize) {
        EXPECT_TRUE(r.width >= 44 && r.height >= 44) << screen << ": " << e.name << " is smaller than 44 px";
      }
      // Each control is compared with those accepted before it, so every pair is checked once:
      // three controls make 0 + 1 + 2 comparisons.
      for (const app::UiElement* other : controls)
        EXPECT_FALSE(Overlap(r, other->rect)) << screen << ": " << e.name << " overlaps " << other->name;
      controls.push_back(&e);
    }
    // Without this a screen showing no controls at all would pass, as the loop would have had
    // nothing to check. The loading screen may have none.
    if (screen != "loading") {
      EXPECT_FALSE(controls.empty()) << screen;
    }
    if (designSize) CheckContrast(screen, shown);
  }

  /// Each text's colour against the opaque pictures drawn under its centre.
  void CheckContrast(const std::string& screen, const std::vector<app::UiElement>& shown) {
    std::vector<Image*> all;  // in drawing order: parents first, earlier siblings first
    for (const auto& root : engine.scene().roots()) root->GetComponentsInChildren<Image>(all);
    for (const app::UiElement& e : shown) {
      if (!e.text || !e.reachable) continue;
      const auto* label = e.object->GetComponent<Text>();
      // `under` is the colour built up so far beneath the text, and `opaque` turns true once some
      // picture hides the field there. It never turns back.
      Color under{0, 0, 0, 0};
      bool opaque = false;
      for (const Image* img : all) {
        // A picture on the text's own object is not counted as its background.
        if (&img->gameObject() == e.object) continue;
        const auto c = img->GetComponent<RectTransform>()->GetScreenCorners();
        const platform::Rect r{c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
        // Only the text's centre is tested, so a picture that reaches just part of the text
        // without covering its middle is left out.
        if (!img->isActiveAndEnabled() || !r.Contains(e.rect.center()) || IsDrawnAfter(*img, *e.object)) continue;
        Color face = img->color;
        // The middle pixel stands for the whole picture and is multiplied by the image's tint: a
        // tint of 0.5 on a pixel of 0.8 gives 0.4. An image whose sprite is not in the set, or has
        // no width, counts as its plain tint.
        if (auto it = sprites.find(img->sprite); it != sprites.end() && it->second.width() > 0) {
          const Color p = it->second.At(it->second.width() / 2, it->second.height() / 2);
          face = {face.r * p.r, face.g * p.g, face.b * p.b, face.a * p.a};
        }
        // Until something opaque is met there is no known colour to blend with, so each face
        // replaces the last. After that, faces are laid on top: black at alpha 0.25 over a white
        // panel leaves 0.75 grey.
        under = opaque ? Over(face, under) : face;
        opaque = opaque || face.a >= 0.99f;
      }
      EXPECT_TRUE(opaque) << screen << ": \"" << *e.text << "\" (" << e.name << ") is drawn over the field, not a panel";
      // The failure is already recorded, and without an opaque background a contrast figure would
      // mean nothing.
      if (!opaque) continue;
      // The label's own alpha counts too: a half transparent text is judged by the colour it ends
      // up with on the panel.
      const Color text = Over(label->color, under);
      const float px = label->DrawnFontSize() * 0.5f;  // canvas units to pixels at 540 x 960
      // Large text may have less contrast. A drawn size of 48 canvas units is 24 px and needs 3.0;
      // 46 units are 23 px and need 4.5.
      const float need = px >= 24 ? 3.0f : 4.5f;
      EXPECT_GE(offscreen::Contrast(text, under), need) << screen << ": \"" << *e.text << "\" (" << e.name << ") at " << px << " px";
    }
  }
  /// Drawing order: the first of the two met in a depth-first walk (parents first) is under.
  static bool IsDrawnAfter(const Image& img, const GameObject& text) {
    for (const GameObject* o = &text; o; o = o->parent())
      if (o == &img.gameObject()) return false;  // its own ancestor: under it
    // The paths are gathered from the object upwards and then reversed, so that both start at the
    // root and can be compared level by level.
    std::vector<const GameObject*> a, b;
    for (const GameObject* o = &img.gameObject(); o; o = o->parent()) a.push_back(o);
    for (const GameObject* o = &text; o; o = o->parent()) b.push_back(o);
    std::reverse(a.begin(), a.end());
    std::reverse(b.begin(), b.end());
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // These bounds must hold before `a[i - 1]`, `a[i]` and `b[i]` are read below.
    if (i == 0 || i >= a.size() || i >= b.size()) return false;
    // The deepest common ancestor. For root/panel/icon and root/panel/row/label, `i` stops at 2,
    // the parent is the panel, and the order of icon and row among its children decides.
    const GameObject& parent = *a[i - 1];
    for (std::size_t k = 0; k < parent.childCount(); ++k) {
      // The image's branch comes first, so it is drawn earlier and lies under the text.
      if (&parent.child(k) == a[i]) return false;
      if (&parent.child(k) == b[i]) return true;
    }
    return false;
  }

  // Needs level 1 in play, before the first drop: it requires a held ball and the hint still
  // showing.
  void CheckBallsInView() {
    const Camera* cam = Camera::main(engine);
    ASSERT_NE(cam, nullptr);
    const float w = static_cast<float>(GetParam().w);
    auto inView = [&](const game::BallManager& ball) {
      const Vec3 centre = ball.transform().position();
      const float r = ball.transform().lossyScale().x * game::Constants::BallRadius;
      // The ball's left and right edges are projected, not just its centre, so a ball half outside
      // the window is caught. Only the horizontal direction is checked.
      const float left = cam->WorldToScreenPoint(centre - Vec3{r, 0, 0}).x, right = cam->WorldToScreenPoint(centre + Vec3{r, 0, 0}).x;
      return left >= -0.5f && right <= w + 0.5f;
    };
    // Empty slots in the list are passed over.
    for (const auto& ball : rgom.AllBallsMgr->AllBallMgrs)
      if (ball) {
        EXPECT_TRUE(inView(*ball)) << "a field ball is cut off at " << ball->transform().position().x;
      }
    const auto* held = rgom.InGameMgr->PlayerCtrlMgr->PlayerBallMgr.get();
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(inView(*held)) << "the held ball is cut off";
    // Level 1's hint stands under the HUD and clear of the held ball.
    const GameObject* hint = rgom.InGameMgr->HintGO.get();
    ASSERT_TRUE(hint && hint->activeInHierarchy());
    const auto box = hint->GetComponent<RectTransform>()->GetScreenCorners();
    // The HUD bar is looked up by name and used unchecked, so renaming it in the scene means
    // changing this line as well.
    const auto hud = engine.scene().Find("HudBar")->GetComponent<RectTransform>()->GetScreenCorners();
    const Vec3 centre = held->transform().position();
    const float r = held->transform().lossyScale().x * game::Constants::BallRadius;
    // Screen y grows upwards here, so `top` is the larger value, and corner 0 is the lower edge of
    // a box and corner 2 the upper.
    const float top = cam->WorldToScreenPoint(centre + Vec3{0, r, 0}).y, bottom = cam->WorldToScreenPoint(centre - Vec3{0, r, 0}).y;
    EXPECT_LE(box[2].y, hud[0].y + 0.5f) << "the hint runs into the HUD";
    // The hint may stand wholly above or wholly below the ball. With the ball from 200 to 260, a
    // hint from 260 to 300 passes and one from 240 to 300 fails both halves.
    EXPECT_TRUE(box[0].y >= top - 0.5f || box[2].y <= bottom + 0.5f)
        << "the hint (" << box[0].y << " to " << box[2].y << ") covers the held ball (" << bottom << " to " << top << ")";
  }
};

// One long walk through the game in which each step starts from the screen the last one left. A
// step moved or removed changes what the later clicks find.
TEST_P(ScreenLayoutTest, EveryScreenFitsTheWindow) {
  game->RunFrames(2);
  Check("loading");
  ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
  game->RunSeconds(1);  // the banner has loaded
  Check("level_select");
  // Only level 1 is open in a new game, so the second button brings up the locked pop-up.
  Click("LevelBtn_2");
  Check("locked_popup");
  Click("ClosePopUpBtn");
  Click("LevelBtn_1");
  Check("start_popup");
  Click("ClosePopUpBtn");
  rgom.LevelSelectMgr->ShowContinuePopUp(12);  // as at a start with a level left in play
  game->RunSeconds(0.6);
  Check("continue_popup");
  Click("StartOverButton");
  Click("LevelBtn_1");
  Click("GoBtn");
  ASSERT_EQ(gsm.GetGameState(), GameState::InGame);
  game->RunSeconds(1.5);
  Check("play");
  CheckBallsInView();
  Click("SettingsBtn");
  Check("settings");
  Click("CloseSettingsBtn");

  // Setting every count to zero meets the goal without playing; the game then notices it by itself
  // in the steps that follow.
  for (game::GoalEntry& e : rgom.GoalMgr->CurGoal->Entries) e.Target = 0;
  ASSERT_TRUE(RunUntil([&] { return gsm.GetGameState() == GameState::LevelComplete; }, 5));
  // Long enough to catch the leaderboard while the player's row is still moving, hence its name as
  // the passing object. The finished state is checked separately below.
  game->RunSeconds(1.2);
  Check("level_complete_leaderboard", "PlayerRow");
  ASSERT_TRUE(RunUntil([&] { return rgom.LeaderboardMgr->CurLeaderboardState == game::LeaderboardState::AllDone; }, 6));
  Check("level_complete");

  Click("NextLevelBtn");
  // Open by now, because level 1 was just completed.
  Click("LevelBtn_2");
  Click("GoBtn");
  game->RunSeconds(1.5);
  // With one move left and the goal untouched, the single tap below uses up the play and the level
  // fails.
  rgom.InGameMgr->PlayerCtrlMgr->TargetRemainingMovesCt = 1;
  const Vec2 field{GetParam().w * 0.5f, GetParam().h * 0.6f};
  app::TouchOn(*game, TouchPhase::Began, field);
  app::TouchOn(*game, TouchPhase::Ended, field);
  ASSERT_TRUE(RunUntil([&] { return gsm.GetGameState() == GameState::LevelFailed; }, 5));
  game->RunSeconds(0.3);
  Check("level_failed");

  // Level 16's goal has a count of two digits beside a second colour: in the
  // start pop-up and in play, count and pictures stay apart.
  rgom.AllLevelsMgr->MaxUnlockedLevelIdx = 15;
  Click("LFLevelsBtn");
  // The buttons are numbered by their place on the page. With nine levels to a page, the seventh
  // on the second page is level 16.
  Click("LevelBtn_7");
  Check("start_popup_level16");
  Click("GoBtn");
  game->RunSeconds(1.5);
  const auto& goal = rgom.GoalMgr->CurGoal->Entries;
  // Guards the purpose of this part: if the level's goal were changed to one colour or to small
  // counts, the layout check would no longer cover the tight case.
  ASSERT_GE(goal.size(), 2u);
  ASSERT_TRUE(std::any_of(goal.begin(), goal.end(), [](const game::GoalEntry& e) { return e.Target >= 10; }));
  Check("play_level16");
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreenLayoutTest,
                         ::testing::Values(Shape{540, 960}, Shape{1080, 1920}, Shape{1920, 1080}, Shape{1280, 1024},
                                           Shape{360, 900}, Shape{390, 844}),
                         [](const ::testing::TestParamInfo<Shape>& i) {
                           // The size becomes part of the test's name, as in 540x960. Test names
                           // may hold only letters, digits and underscores and must differ from
                           // each other, so no shape may be listed twice.
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace

namespace {

/// Runs script lines on `game` as --script would; returns the exit code, with
/// its messages in `err`.
int RunScript(app::Game& game, const std::string& lines, std::string& err) {
  // The game keeps its state between calls, so a test can run one script, look at the game and go
  // on with another.
  std::istringstream in(lines);
  std::optional<app::ScriptError> error;
  const std::vector<app::ScriptCommand> script = app::ParseScript(in, error);
  EXPECT_FALSE(error) << lines;
  app::CommandLine cl;
  // This name is what the error messages carry in front of the line number, as in `test.txt:1`.
  cl.script = "test.txt";
  cl.frames = 0;
  std::ostringstream out, messages;
  const int code = app::FollowScript(game, cl, script, out, messages);
  // Replaced on every call, so a reused `err` never shows messages from an earlier script.
  err = messages.str();
  return code;
}

// Takes the first shown element of that name. If there is none, the test is marked failed but goes
// on with the point (0, 0).
platform::Vec2 CentreOfShown(app::Game& game, const std::string& name) {
  for (const app::UiElement& e : app::UiElements(game))
    if (e.name == name) return e.rect.center();
  ADD_FAILURE() << "no shown element named " << name;
  return {};
}

// A plain text search, so spacing and quotes must match the dump exactly. The opening quote in
// `"moves_left"` keeps it from matching inside `"target_moves_left"`.
bool Has(const std::string& dump, const std::string& part) { return dump.find(part) != std::string::npos; }

}  // namespace

TEST(ScriptTouchTest, TouchingTheGearOpensTheSettingsAndSpendsNoMoveThenLevelsLeavesThePlay) {
  auto game = app::Game::InMemory();
  std::string err;
  ASSERT_EQ(RunScript(*game, "wait 2\nclick LevelBtn_1\nwait 0.6\nclick GoBtn\nwait 1.5\n", err), app::kExitOk) << err;
  // The place is looked up and then touched by coordinates, so the touch has to find the button by
  // itself, as a finger's would; the script's `click` goes by name.
  const platform::Vec2 gear = CentreOfShown(*game, "SettingsBtn");
  std::ostringstream touch;
  touch << "touch down " << gear.x << " " << gear.y << "\ntouch up " << gear.x << " " << gear.y << "\nwait 0.6\n";
  ASSERT_EQ(RunScript(*game, touch.str(), err), app::kExitOk) << err;
  const std::string dump = app::DumpState(*game);
  // Both counts and the held ball are checked, since a touch that also reached the field could
  // show in any of them.
  EXPECT_TRUE(Has(dump, "\"moves_left\": 18")) << dump;
  EXPECT_TRUE(Has(dump, "\"target_moves_left\": 18")) << dump;
  EXPECT_TRUE(Has(dump, "\"settings_open\": true")) << dump;
  EXPECT_NE(game->Find<game::RefGOManager>()->InGameMgr->PlayerCtrlMgr->PlayerBallMgr.get(), nullptr) << "still held";

  ASSERT_EQ(RunScript(*game, "click SettingsLevelsBtn\nwait 0.6\n", err), app::kExitOk) << err;
  const std::string after = app::DumpState(*game);
  EXPECT_TRUE(Has(after, "\"screen\": \"LevelSelectUI\"")) << after;
  EXPECT_TRUE(Has(after, "\"settings_open\": false")) << after;
  EXPECT_TRUE(Has(after, "\"levels_cleared\": 0")) << "no progress changes: " << after;
}

TEST(ScriptTouchTest, AClickOnAControlThatSomethingCoversFailsNamingIt) {
  auto game = app::Game::InMemory();
  // Must be set before the first frames run. Two frames take far less than half a second, so the
  // loading screen is still up for the first click.
  game->services().ads.settings().initDelay = 0.5f;  // a loading screen that stays a moment
  game->RunFrames(2);
  std::string err;
  EXPECT_EQ(RunScript(*game, "click LevelBtn_1\n", err), app::kExitGameFailed);
  EXPECT_TRUE(Has(err, "test.txt:1")) << err;
  EXPECT_TRUE(Has(err, "LoadingUI/Backdrop")) << "the loading screen covers the level select: " << err;
  // Two seconds outlast the loading delay, and the locked pop-up opened here is the next thing in
  // the way.
  ASSERT_EQ(RunScript(*game, "wait 2\nclick LevelBtn_2\nwait 0.6\n", err), app::kExitOk) << err;
  EXPECT_EQ(RunScript(*game, "click NextPageBtn\n", err), app::kExitGameFailed) << "the locked pop-up blocks the arrow";
  EXPECT_TRUE(Has(err, "LockedPopUp/Shade")) << err;
  const auto* select = game->Find<game::RefGOManager>()->LevelSelectMgr.get();
  EXPECT_EQ(select->CurPageIdx, 0);
  // A tap outside the pop-up's panel closes it.
  app::TouchOn(*game, TouchPhase::Began, {20, 1800});
  app::TouchOn(*game, TouchPhase::Ended, {20, 1800});
  // No frame is run after the touch: the pop-up's state has to change at once.
  EXPECT_EQ(select->CurLevelSelectPopUp, game::LevelSelectPopUp::None);
  // The same click that failed above now works, which shows the pop-up was the only thing blocking
  // it.
  EXPECT_EQ(RunScript(*game, "click NextPageBtn\nwait 0.6\n", err), app::kExitOk) << err;
  EXPECT_EQ(select->CurPageIdx, 1);
}

TEST(LevelsButtonPictureTest, TheLevelSelectReachedFromPlayLooksLikeAFreshOne) {
  // Each call opens a session and a game of its own, so the two pictures share no state and differ
  // only by what was done in the game.
  auto picture = [](bool play) {
    auto session = offscreen::Open(540, 960);
    app::Game game(offscreen::GameOptions(*session, 540, 960));
    session->renderer()->SetDrawing(false);
    std::string err;
    EXPECT_EQ(RunScript(game, "wait 2\n", err), app::kExitOk) << err;
    if (play) {
      std::string lines = "click LevelBtn_1\nwait 0.6\nclick GoBtn\nwait 1.5\n";
      // Each round is a drag of 70 px to the left and then a second for the ball to come to rest
      // before the next touch.
      for (int i = 0; i < 3; ++i) lines += "touch down 270 500\ntouch move 200 500\ntouch up 200 500\nwait 1\n";
      lines += "click SettingsBtn\nwait 0.6\nclick SettingsLevelsBtn\nwait 0.6\n";
      EXPECT_EQ(RunScript(game, lines, err), app::kExitOk) << err;
      // Makes sure the drags really spent moves; otherwise two untouched screens would be
      // compared.
      EXPECT_LT(game.Find<game::RefGOManager>()->InGameMgr->PlayerCtrlMgr->TargetRemainingMovesCt, 18) << "it played";
    } else {
      game.RunSeconds(4.6);
      // The play's touches hide the keys' focus ring; so does a tap on the backdrop here.
      app::TouchOn(game, TouchPhase::Began, {20, 480});
      app::TouchOn(game, TouchPhase::Ended, {20, 480});
    }
    // Both ways wait once more, so that effects of the last touch have ended before the picture is
    // taken.
    game.RunSeconds(1);
    session->UpdateOverlay();
    session->renderer()->Invalidate();
    session->renderer()->Draw();
    offscreen::KeepPicture(*session, play ? "level_select_from_play_540x960" : "level_select_fresh_540x960");
    std::vector<Color> pixels;
    // Every second pixel both ways is enough: 480 rows of 270 make 129,600 samples, each read at
    // the pixel's centre.
    for (int y = 0; y < 960; y += 2)
      for (int x = 0; x < 540; x += 2) pixels.push_back(session->window().ReadPixel({x + 0.5f, y + 0.5f}).value_or(Color::Clear()));
    return pixels;
  };
  const std::vector<Color> fresh = picture(false), fromPlay = picture(true);
  ASSERT_EQ(fresh.size(), fromPlay.size());
  // Counts the samples whose three channel differences add up to more than 0.06. A difference of
  // 0.01 in each channel (0.03 in all) is let through; 0.03 in each (0.09) counts.
  int differ = 0;
  for (std::size_t i = 0; i < fresh.size(); ++i)
    differ += std::fabs(fresh[i].r - fromPlay[i].r) + std::fabs(fresh[i].g - fromPlay[i].g) +
                  std::fabs(fresh[i].b - fromPlay[i].b) > 0.06f;
  EXPECT_EQ(differ, 0) << "pixels unlike a fresh level select, of " << fresh.size();
}

TEST(TextFitTest, LabelsFitTheLargestValuesTheGameShows) {
  auto game = app::Game::InMemory();
  ASSERT_NE(game->engine().Service<TextMetrics>(), nullptr) << "the font measures text headless too";
  const struct {
    const char* name;
    const char* text;
    const char* under;  // the label's parent; empty: any
  } cases[] = {
      {"LevelText", "lvl:1234567", "InGameUI"},
      {"LevelText", "Level #1234567", "Panel"},  // the start pop-up's title
      {"ContinueLevelText", "Continue level 9999999?", ""},
      {"TargetText", "999", ""},                 // goal counts: in play, the preview, the failed screen
      {"MovesText", "999", ""},
      {"ScoreText", "999999999", ""},
      {"LvlText", "1234567", ""},                // a level button
      {"LevelRangeText", "Levels : 1234564 - 1234572", ""},
      {"CurBallText", "999999999", ""},          // the level's score and the lifetime total
      {"TotalScoreText", "999,999,999", ""},
      {"Rank", "#99,999", ""},
      {"Name", "Bouncy Lantern35", ""},
  };
  for (const auto& c : cases) {
    // Counts the matches, so that a label renamed in the scene fails its case rather than leaving
    // it with nothing to check.
    int labels = 0;
    for (const auto& root : game->scene().roots()) {
      std::vector<Text*> texts;
      // The second argument takes in inactive objects too, since most of these labels belong to
      // screens that are not open.
      root->GetComponentsInChildren<Text>(texts, true);
      for (Text* t : texts) {
        const GameObject* parent = t->gameObject().parent();
        // `*c.under` is false for an empty string, so the parent is looked at only when the case
        // names one. LevelText needs it, as two labels share that name.
        if (t->gameObject().name() != c.name || (*c.under && parent->name() != c.under)) continue;
        // The text is left in place afterwards; this game is used for nothing else.
        t->text = c.text;
        EXPECT_TRUE(t->Fits()) << c.name << " \"" << c.text << "\" under " << t->gameObject().parent()->name();
        // Fitting alone is not enough, as a label could fit by being drawn very small. The limit
        // is in canvas units: 20 of them are 10 px in a 540 x 960 window.
        EXPECT_GE(t->DrawnFontSize(), 20) << c.name << " \"" << c.text << "\" stays readable";
        ++labels;
      }
    }
    EXPECT_GT(labels, 0) << c.name;
  }
}

TEST(LevelFailedScreenTest, ShowsTheGoalLeftAndLeadsBackToTheLevelsChangingNoProgress) {
  auto game = app::Game::InMemory();
  game::RefGOManager& rgom = *game->Find<game::RefGOManager>();
  std::string err;
  ASSERT_EQ(RunScript(*game, "wait 2\nclick LevelBtn_1\nwait 0.6\nclick GoBtn\nwait 1.5\n", err), app::kExitOk) << err;
  EXPECT_TRUE(rgom.InGameMgr->HintGO->activeInHierarchy()) << "level 1 shows how to play until the first drop";
  // One move left, and one goal entry already cleared, so the tap that follows ends in a failed
  // level whose goal can show both a tick and counts.
  rgom.InGameMgr->PlayerCtrlMgr->TargetRemainingMovesCt = 1;
  rgom.GoalMgr->CurGoal->Entries[0].Target = 0;
  ASSERT_EQ(RunScript(*game, "touch down 540 1100\ntouch up 540 1100\nwait 3\n", err), app::kExitOk) << err;
  EXPECT_FALSE(rgom.InGameMgr->HintGO->activeInHierarchy());
  ASSERT_EQ(rgom.GameStateMgr->GetGameState(), GameState::LevelFailed);
  // The goal as it stood: a cleared entry shows its tick, the others their counts.
  const game::Goal& goal = *rgom.GoalMgr->CurGoal;
  game::GoalUIManager& left = *rgom.GameStateMgr->LevelFailedGoalUIMgr;
  for (const game::GoalEntry& e : goal.Entries) {
    // Each entry must have a slot on the failed screen; the checks below read through it.
    game::GoalUIEntryManager* slot = left.GetGoalEntryUIManager(e);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->gameObject().activeInHierarchy());
    EXPECT_EQ(slot->TickImgGO->activeSelf(), e.Target == 0);
    if (e.Target > 0) {
      EXPECT_EQ(slot->TargetText->text, std::to_string(e.Target));
    }
  }
  // Noted before leaving, so that going back to the levels can be shown not to count as a retry.
  const int retries = rgom.GameStateMgr->RetryCt;
  ASSERT_EQ(RunScript(*game, "click LFLevelsBtn\nwait 0.6\n", err), app::kExitOk) << err;
  EXPECT_EQ(rgom.GameStateMgr->GetGameState(), GameState::LevelSelect);
  EXPECT_EQ(rgom.AllLevelsMgr->MaxUnlockedLevelIdx, 0);
  EXPECT_EQ(rgom.GameStateMgr->RetryCt, retries);
  // Leaving a failed level must not leave its state behind: the same level has to start afresh
  // from the level select.
  ASSERT_EQ(RunScript(*game, "click LevelBtn_1\nwait 0.6\nclick GoBtn\nwait 1\n", err), app::kExitOk) << err;
  EXPECT_EQ(rgom.GameStateMgr->GetGameState(), GameState::InGame) << "and the level can be played again";
}
