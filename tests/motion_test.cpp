// Motion on the real scene: the reduce motion setting (its default from the
// system, stored and read back, shown in the state dump) and what it stills;
// the transitions of pop-ups, pages and screens, which change the drawing
// only: a press lands on the frame it would without them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/runner.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/player/project_indicator_manager.h"
#include "game/settings/settings_manager.h"
#include "platform/sdl/sdl_session.h"
#include "platform/store/settings_store.h"
#include "platform/ui/reveal.h"
#include "platform/ui/ui.h"
#include "tests/flow_harness.h"
#include "tests/harness.h"
#include "tests/offscreen.h"
#include "tests/temp_dir.h"

using namespace game;
using platform::Reveal;

namespace {

// Spelled just as the state dump prints it, key, colon, one space, then the bare word, since the
// tests look for it as a substring; a change to the dump's spacing has to be made here too.
std::string DumpedSetting(bool on) { return std::string(R"("reduce_motion": )") + (on ? "true" : "false"); }

/// An object by its path of names from a root ("StartGamePopUp/Panel"), shown or not.
platform::GameObject* At(app::Game& game, std::string_view path) {
  // The first name is looked for anywhere under each root, and the first root that has it wins;
  // every later name goes one FindChild down from there. For "StartGamePopUp/Panel" the slash is
  // at 14, so the second name starts at 15.
  platform::GameObject* o = nullptr;
  for (const auto& root : game.scene().roots())
    if ((o = root->FindInSubtree(path.substr(0, path.find('/'))))) break;
  // On the last name find returns npos, which makes the length far too large; substr cuts it at
  // the end of the path. A name that isn't found leaves o null and ends the loop, so the caller
  // gets null.
  for (std::size_t at = path.find('/'); o && at != std::string_view::npos; at = path.find('/', at + 1))
    o = o->FindChild(path.substr(at + 1, path.find('/', at + 1) - at - 1));
  return o;
}
const Reveal& RevealAt(app::Game& game, std::string_view path) {
  platform::GameObject* o = At(game, path);
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
  // returns void. The reference returned points into the scene, so it must not be used after the
  // game is gone.
  EXPECT_TRUE(o) << path;
  return *o->GetComponent<Reveal>();
}
// Compared exactly, with no tolerance: a look even slightly short of its end still counts as
// moving, so a finished transition has to land on these very values.
bool IsRest(const Reveal::Look& l) { return l.alpha == 1 && l.scale == 1 && l.offset.x == 0 && l.offset.y == 0; }

/// Steps until `done`, at most 5 s; false if it never came.
bool StepUntil(app::Game& game, const std::function<bool()>& done) {
  // The condition is tested before each step, so one that already holds costs no frame, and
  // otherwise stepping stops on the very frame it comes true. The transition tests rely on this to
  // see a first frame. 300 steps at 60 a second are the 5 s.
  for (int i = 0; i < 300 && !done(); ++i) game.Step();
  // Asked once more after the loop, so `done` has to be free of side effects.
  return done();
}

/// A game at the level select screen, its motion reduced or not.
std::unique_ptr<app::Game> AtLevelSelect(bool reduceMotion) {
  auto game = app::Game::InMemory();
  EXPECT_TRUE(testing_harness::BootToLevelSelect(*game));
  // A toggle, not a set: it gives reduced motion only because a new in-memory game starts with the
  // setting off.
  if (reduceMotion) game->Find<SettingsManager>()->ToggleReduceMotion();
  game->RunSeconds(0.5);  // the loading screen has faded out
  return game;
}

// A missing object counts as not shown. This tells whether the object is active, not whether it is
// still drawn: a closing pop-up is already not shown on the first frame of its fade, which is how
// the closing cases catch that frame.
bool Shown(app::Game& game, std::string_view path) {
  platform::GameObject* o = At(game, path);
  return o && o->activeInHierarchy();
}

/// Each transition: how it starts (returning once its first frame is drawn),
/// what moves and how.
struct Transition {
  const char* what;
  // Returns false when a press or the awaited change did not come, and the test then stops at that
  // case.
  std::function<bool(app::Game&)> start;
  // Paths for At, each with the phase its Reveal must be in on the first frame.
  std::vector<std::pair<const char*, Reveal::Phase>> moving;
};

const Transition kTransitions[] = {
    {"a pop-up opens",
     [](app::Game& g) {
       return testing_harness::Click(g, "LevelBtn_1") && StepUntil(g, [&] { return Shown(g, "StartGamePopUp"); });
     },
     {{"StartGamePopUp", Reveal::Phase::Showing}, {"StartGamePopUp/Panel", Reveal::Phase::Showing}}},
    {"a pop-up closes",
     [](app::Game& g) {
       if (!testing_harness::Press(g, "LevelBtn_1")) return false;
       // Lets the opening finish, so that the closing starts from a panel at rest.
       g.RunSeconds(0.5);
       return testing_harness::Click(g, "ClosePopUpBtn") && StepUntil(g, [&] { return !Shown(g, "StartGamePopUp"); });
     },
     {{"StartGamePopUp", Reveal::Phase::Hiding}, {"StartGamePopUp/Panel", Reveal::Phase::Hiding}}},
    {"the settings panel opens",
     [](app::Game& g) {
       // Sets the state directly, without going through the pop-up; the half second after it
       // outlasts the change of screen, leaving only the panel in motion.
       g.Find<GameStateManager>()->SetGameState(GameState::InGame);
       g.RunSeconds(0.5);
       return testing_harness::Click(g, "SettingsBtn") && StepUntil(g, [&] { return Shown(g, "SettingsPanel"); });
     },
     {{"SettingsPanel", Reveal::Phase::Showing}, {"SettingsPanel/Panel", Reveal::Phase::Showing}}},
    {"a page turns",
     [](app::Game& g) {
       const LevelSelectManager& select = *g.Find<LevelSelectManager>();
       // Pages count from 0, so index 1 is the second page.
       return testing_harness::Click(g, "NextPageBtn") && StepUntil(g, [&] { return select.CurPageIdx == 1; });
     },
     {{"LevelBtns", Reveal::Phase::Sliding}}},
    {"the screen changes",
     [](app::Game& g) {
       if (!testing_harness::Press(g, "LevelBtn_1")) return false;
       g.RunSeconds(0.5);
       return testing_harness::Click(g, "GoBtn") && StepUntil(g, [&] { return Shown(g, "InGameUI"); });
     },
     {{"LevelSelectUI", Reveal::Phase::Hiding}, {"InGameUI", Reveal::Phase::Showing}}},
};

}  // namespace


TEST(ReduceMotionSetting, FollowsTheSystemUntilThePlayerChoosesAndTheChoiceWins) {
  // Each case reads: what the system asks, the stored choice if there is one, the value expected.
  // The last two set the stored choice against the system, and the stored one wins both times.
  struct Case {
    bool systemAsks;
    std::optional<int> stored;
    bool on;
  } cases[] = {{false, {}, false}, {true, {}, true}, {true, 0, false}, {false, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.systemAsks) + " " + (c.stored ? std::to_string(*c.stored) : "none"));
    auto game = app::Game::InMemory();
    // The system's wish and the stored choice are both in place before the first Step, and a
    // single frame must be enough to settle the setting.
    game->engine().application().SetSystemPrefersReducedMotion(c.systemAsks);
    if (c.stored) game->store().SetInt("reduce_motion", *c.stored);
    game->Step();
    EXPECT_EQ(game->Find<SettingsManager>()->ReduceMotion, c.on);
    EXPECT_EQ(game->engine().application().reduceMotion(), c.on) << "applied to the platform";
    // A default written to the store would look like the player's choice from then on and would
    // outweigh later changes of the system's preference.
    EXPECT_EQ(game->store().HasKey("reduce_motion"), c.stored.has_value()) << "the default is not stored";
    EXPECT_NE(app::DumpState(*game).find(DumpedSetting(c.on)), std::string::npos);
  }
}

TEST(ReduceMotionSetting, TheToggleOnThePanelStoresItAndARestartReadsItBack) {
  // Declared before both games, so the directory outlives them.
  testing_harness::TempDir dir;
  app::GameOptions options;
  options.dataDir = dir.path().string();
  {
    // The inner block destroys the first game before the second one opens the same data directory.
    app::Game first(options);
    ASSERT_TRUE(testing_harness::BootToLevelSelect(first));
    first.Find<GameStateManager>()->SetGameState(GameState::InGame);
    ASSERT_TRUE(testing_harness::Press(first, "SettingsBtn"));
    const SettingsManager& s = *first.Find<SettingsManager>();
    EXPECT_EQ(s.ReduceMotionToggleBtnImg->sprite, "reduce_motion_off");
    ASSERT_TRUE(testing_harness::Press(first, "ReduceMotionToggleBtn"));
    EXPECT_TRUE(s.ReduceMotion);
    EXPECT_TRUE(first.engine().application().reduceMotion());
    EXPECT_EQ(s.ReduceMotionToggleBtnImg->sprite, "reduce_motion_on");
    EXPECT_EQ(first.store().GetInt("reduce_motion"), 1);
  }
  app::Game second(options);
  // With the system not asking for it, reduced motion in the second game can only have come from
  // the store.
  second.engine().application().SetSystemPrefersReducedMotion(false);
  ASSERT_TRUE(testing_harness::BootToLevelSelect(second));
  EXPECT_TRUE(second.Find<SettingsManager>()->ReduceMotion);
  EXPECT_TRUE(second.engine().application().reduceMotion());
  EXPECT_NE(app::DumpState(second).find(DumpedSetting(true)), std::string::npos);
}

TEST(ReduceMotionSetting, TheLastAimDotPulsesOnlyWhileMotionIsNotReduced) {
  auto game = app::Game::InMemory();
  ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
  game->Find<GameStateManager>()->SetGameState(GameState::InGame);
  game->RunSeconds(2);  // the pile has settled; the dots show
  const ProjectIndicatorManager& aim = *game->Find<RefGOManager>()->InGameMgr->PlayerCtrlMgr->ProjectIndicatorMgr;
  auto pulsingScales = [&] {  // the pulsing dot's smallest and largest scale over a second
    // Start values that no dot can leave looking valid: if none is in the pulsing state the pair
    // stays 1e9 and 0, and both the check for a pulse and the check for standing still fail.
    float least = 1e9f, most = 0;
    for (int frame = 0; frame < 60; ++frame) {
      game->Step();
      for (const auto& dot : aim.ProjectDotMgrs)
        if (dot->gameObject().activeSelf() && dot->CurAnimator->IsInState("project_dot_anim_pulsing")) {
          least = std::min(least, dot->transform().localScale().x);
          most = std::max(most, dot->transform().localScale().x);
        }
    }
    return std::pair{least, most};
  };
  const auto moving = pulsingScales();
  ASSERT_GT(moving.second, moving.first * 1.5f) << "the last dot pulses";
  game->Find<SettingsManager>()->ToggleReduceMotion();
  const auto still = pulsingScales();
  EXPECT_EQ(still.first, still.second) << "it stands";
  // The rest size is the smallest scale seen while pulsing, so the pulse only grows from it and
  // never dips below.
  EXPECT_EQ(still.first, moving.first) << "at its rest size";
  game->Find<SettingsManager>()->ToggleReduceMotion();
  EXPECT_GT(pulsingScales().second, moving.first * 1.5f) << "and pulses again";
}

TEST(Transitions, ArePartOnTheirFirstFrameWholeAfterAFifthOfASecondAndWholeAtOnceWithMotionReduced) {
  for (const Transition& t : kTransitions)
    for (const bool reduced : {false, true}) {
      SCOPED_TRACE(std::string(t.what) + (reduced ? ", motion reduced" : ""));
      // A new game for each transition and each setting, so nothing is left moving from the case
      // before.
      auto game = AtLevelSelect(reduced);
      ASSERT_TRUE(t.start(*game));
      // Taken before any further step, so that the dump describes the same first frame as the
      // Reveals read below.
      const std::string dump = app::DumpState(*game);
      for (const auto& [path, phase] : t.moving) {
        SCOPED_TRACE(path);
        const Reveal& r = RevealAt(*game, path);
        if (reduced) {
          EXPECT_EQ(r.phase(), Reveal::Phase::Rest);
          EXPECT_TRUE(IsRest(r.look())) << "whole on its first frame";
          continue;
        }
        EXPECT_EQ(r.phase(), phase);
        // The whole takes twelve frames. In even steps the first stands at 1/12, about 0.083, and
        // passes; a second at 2/12, about 0.167, would not.
        EXPECT_LT(r.progress(), 0.1f) << "its first frame";
        EXPECT_FALSE(IsRest(r.look())) << "drawn part way";
        const std::string name = At(*game, path)->name();
        // Indexed by the enum's value, so the order must match Reveal::Phase.
        const char* phases[] = {"rest", "showing", "hiding", "sliding"};
        // The pieces join to text such as {"name": "Panel", "phase": "showing, where the name is
        // the last one in the path.
        EXPECT_NE(dump.find(R"({"name": ")" + name + R"(", "phase": ")" + phases[static_cast<int>(phase)]),
                  std::string::npos)
            << "the state dump shows it";
      }
      if (reduced) {
        // The list must be empty, so nothing else in the scene may be in transition either.
        EXPECT_NE(dump.find(R"("transitions": [])"), std::string::npos);
        continue;
      }
      // 0.2 s is 12 frames at 60 a second. The first was drawn when start returned, and this runs
      // 10 more; the transition must still be under way here and whole one step later, which pins
      // its length to the frame.
      game->RunSeconds(0.2 - 2 / 60.0);  // its eleventh frame
      for (const auto& [path, phase] : t.moving) EXPECT_FALSE(IsRest(RevealAt(*game, path).look())) << path;
      game->Step();  // the twelfth: 0.2 s of frames
      for (const auto& [path, phase] : t.moving) {
        EXPECT_EQ(RevealAt(*game, path).phase(), Reveal::Phase::Rest) << path;
        EXPECT_TRUE(IsRest(RevealAt(*game, path).look())) << path << " whole after 0.2 s";
      }
      EXPECT_NE(app::DumpState(*game).find(R"("transitions": [])"), std::string::npos);
    }
}

TEST(Transitions, APageSlidesInFromTheSideItLiesOn) {
  auto game = AtLevelSelect(false);
  const Reveal& grid = RevealAt(*game, "LevelBtns");
  ASSERT_TRUE(testing_harness::Click(*game, "NextPageBtn"));
  ASSERT_TRUE(StepUntil(*game, [&] { return grid.phase() == Reveal::Phase::Sliding; }));
  EXPECT_GT(grid.look().offset.x, 0) << "the next page comes from the right";
  EXPECT_EQ(grid.look().offset.y, 0);
  // The first slide has to end here. Were the grid still sliding, the next StepUntil would return
  // at once and the offset read would be that of the old slide.
  game->RunSeconds(0.5);
  ASSERT_TRUE(testing_harness::Click(*game, "PrevPageBtn"));
  ASSERT_TRUE(StepUntil(*game, [&] { return grid.phase() == Reveal::Phase::Sliding; }));
  EXPECT_LT(grid.look().offset.x, 0) << "the one before from the left";
}

TEST(Transitions, APressWhilePopUpsFadeInActsOnTheFrameItWouldWithoutThem) {
  // The same presses with and without motion: the first on the frame after
  // the pop-up shows, on its Go, and on the settings panel's Levels control.
  struct Run {
    // Three entries from each run: the pop-up's first frame, right after the press on Go, and the
    // settings panel's first frame.
    std::vector<std::string> ui;  // what the dump says of the controls, frame by frame
    // Clock frame numbers, comparable between the runs because both go through the same steps from
    // a new game; a transition that held up a press would make them differ.
    std::uint64_t goAt = 0, levelsAt = 0;
    bool pressedMidway = false;
  };
  auto run = [](bool reduced) {
    Run r;
    auto game = AtLevelSelect(reduced);
    auto ui = [&] {
      const std::string dump = app::DumpState(*game);
      const std::size_t at = dump.find(R"("ui": )");
      // Cuts out the part from "ui" up to "focus", so the dump must keep "focus" after it. The
      // list of transitions, which does differ between the runs, stays out of the comparison.
      return dump.substr(at, dump.find(R"("focus")") - at);
    };
    const GameStateManager& gsm = *game->Find<GameStateManager>();
    // Its controls lie on the pop-up's first frame where they rest.
    EXPECT_TRUE(testing_harness::Click(*game, "LevelBtn_1"));
    EXPECT_TRUE(StepUntil(*game, [&] { return Shown(*game, "StartGamePopUp"); }));
    auto popUp = [&] {  // the pop-up's part of the list: from its shade on (the level's button pops by itself)
      const std::string all = ui();
      return all.substr(all.find(R"({"name": "Shade")"));
    };
    const std::string first = popUp();
    game->RunSeconds(0.25);
    EXPECT_EQ(first, popUp()) << "the pop-up's controls on its first frame and at rest";
    EXPECT_TRUE(testing_harness::Click(*game, "ClosePopUpBtn"));
    game->RunSeconds(0.5);
    EXPECT_TRUE(testing_harness::Click(*game, "LevelBtn_1"));
    EXPECT_TRUE(StepUntil(*game, [&] { return Shown(*game, "StartGamePopUp"); }));
    r.ui.push_back(ui());
    // Read before the click, to prove that the panel was still growing when the press came. With
    // motion reduced it is false, so only the moving run is checked for it.
    r.pressedMidway = RevealAt(*game, "StartGamePopUp/Panel").phase() == Reveal::Phase::Showing;
    EXPECT_TRUE(testing_harness::Click(*game, "GoBtn"));
    r.ui.push_back(ui());
    EXPECT_TRUE(StepUntil(*game, [&] { return gsm.GetGameState() == GameState::InGame; }));
    r.goAt = game->engine().clock().Frame();
    game->RunSeconds(0.5);
    EXPECT_TRUE(testing_harness::Click(*game, "SettingsBtn"));
    EXPECT_TRUE(StepUntil(*game, [&] { return Shown(*game, "SettingsPanel"); }));
    r.ui.push_back(ui());
    // Joined with the earlier result: both presses must have come midway.
    r.pressedMidway = r.pressedMidway && RevealAt(*game, "SettingsPanel/Panel").phase() == Reveal::Phase::Showing;
    EXPECT_TRUE(testing_harness::Click(*game, "SettingsLevelsBtn"));
    EXPECT_TRUE(StepUntil(*game, [&] { return gsm.GetGameState() == GameState::LevelSelect; }));
    r.levelsAt = game->engine().clock().Frame();
    return r;
  };
  const Run moving = run(false), still = run(true);
  EXPECT_TRUE(moving.pressedMidway) << "the presses came while the panels grew";
  EXPECT_EQ(moving.goAt, still.goAt);
  EXPECT_EQ(moving.levelsAt, still.levelsAt);
  // Fatal, since the loop below indexes both lists by the size of one.
  ASSERT_EQ(moving.ui.size(), still.ui.size());
  for (std::size_t i = 0; i < moving.ui.size(); ++i)
    EXPECT_EQ(moving.ui[i], still.ui[i]) << "the controls lie where they rest, frame " << i;
}

TEST(Transitions, TheRendererDrawsAPopUpFadingInAndWhatWasHiddenFadingOut) {
  constexpr int kW = 540, kH = 960;
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "motion reduced" : "moving");
    std::unique_ptr<platform::SdlSession> session = offscreen::Open(kW, kH);  // outlives the game
    auto game = std::make_unique<app::Game>(offscreen::GameOptions(*session, kW, kH));
    ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
    if (reduced) game->Find<SettingsManager>()->ToggleReduceMotion();
    game->RunSeconds(0.5);
    // The frame drawn now, where the pop-up's panel rests.
    const auto c = At(*game, "StartGamePopUp/Panel")->GetComponent<platform::RectTransform>()->GetScreenCorners();
    auto picture = [&] {
      session->renderer()->Invalidate();
      session->renderer()->Draw();
      std::vector<platform::Color> p;
      // Corner 0 has the smallest x and y, corner 1 the largest y and corner 3 the largest x.
      // Steps of 2 both ways read about a quarter of the pixels, at their centres.
      for (float y = c[0].y; y < c[1].y; y += 2)
        for (float x = c[0].x; x < c[3].x; x += 2)
          p.push_back(session->window().ReadPixel({x + 0.5f, y + 0.5f}).value_or(platform::Color::Clear()));
      return p;
    };
    // The sum of the red, green and blue differences over all samples, alpha left out; one sample
    // adds at most 3. Both pictures must be equally long.
    auto apart = [](const std::vector<platform::Color>& a, const std::vector<platform::Color>& b) {
      double d = 0;
      for (std::size_t i = 0; i < a.size(); ++i) d += std::fabs(a[i].r - b[i].r) + std::fabs(a[i].g - b[i].g) + std::fabs(a[i].b - b[i].b);
      return d;
    };
    ASSERT_TRUE(testing_harness::Click(*game, "LevelBtn_1"));
    ASSERT_TRUE(StepUntil(*game, [&] { return Shown(*game, "StartGamePopUp"); }));
    const auto opening = picture();
    game->RunSeconds(0.25);
    const auto open = picture();
    ASSERT_TRUE(testing_harness::Click(*game, "ClosePopUpBtn"));
    ASSERT_TRUE(StepUntil(*game, [&] { return !Shown(*game, "StartGamePopUp"); }));
    // The pop-up is already inactive here, so whatever still shows of it is drawn by the fade
    // alone.
    const auto closing = picture();
    game->RunSeconds(0.25);
    const auto closed = picture();
    // Open and closed must differ clearly first, or the comparisons below would say nothing.
    ASSERT_GT(apart(open, closed), 100);
    if (reduced) {
      EXPECT_LT(apart(opening, open), 1) << "whole on its first frame";
      EXPECT_LT(apart(closing, closed), 1) << "gone on the frame it closes";
    } else {
      // In a plain blend with a share f of the pop-up, the distances to closed and to open go as f
      // and 1 - f, so this asks for f below a third. The closing check is its mirror: more than
      // two thirds must still be there.
      EXPECT_LT(apart(opening, closed), apart(opening, open) / 2) << "faint on its first frame";
      EXPECT_GT(apart(opening, closed), 10) << "but there";
      EXPECT_LT(apart(closing, open), apart(closing, closed) / 2) << "still drawn as it begins to fade";
    }
  }
}

TEST(Title, TheLoadingAndLevelSelectScreensShowTheDrawnNameOverBallsOfTheFourColours) {
  constexpr int kW = 360, kH = 900;
  std::unique_ptr<platform::SdlSession> session = offscreen::Open(kW, kH);  // outlives the game
  auto game = std::make_unique<app::Game>(offscreen::GameOptions(*session, kW, kH));
  // Without the delay the loading screen might be gone before its pixels are read two frames in.
  game->services().ads.settings().initDelay = 0.5f;  // a loading screen that stays a moment
  auto colours = [&](const char* screen) {  // pixels of the title like gold and like each ball colour
    session->renderer()->Invalidate();
    session->renderer()->Draw();
    // Looked up under the given screen, as each screen has a Title of its own.
    const platform::GameObject* title = At(*game, screen)->FindInSubtree("Title");
    EXPECT_EQ(title->GetComponent<platform::Image>()->sprite, "title");
    const auto c = title->GetComponent<platform::RectTransform>()->GetScreenCorners();
    // Gold first, then the four ball colours; the checks at the end depend on this order.
    const platform::Color like[] = {{1, 0.75f, 0.2f, 1}, {0.22f, 0.52f, 0.96f, 1}, {1, 0.58f, 0.16f, 1},
                                    {0.30f, 0.80f, 0.36f, 1}, {0.62f, 0.36f, 0.90f, 1}};
    std::vector<int> n(std::size(like), 0);
    for (float y = c[0].y; y < c[1].y; ++y)
      for (float x = c[0].x; x < c[3].x; ++x) {
        const platform::Color p = session->window().ReadPixel({x + 0.5f, y + 0.5f}).value_or(platform::Color::Clear());
        // Adds 1 when all three channels lie within 0.1. The colours are counted independently, so
        // one pixel can count twice: red 1, green 0.66, blue 0.18 is near both the gold and the
        // orange.
        for (std::size_t i = 0; i < std::size(like); ++i)
          n[i] += std::fabs(p.r - like[i].r) < 0.1f && std::fabs(p.g - like[i].g) < 0.1f && std::fabs(p.b - like[i].b) < 0.1f;
      }
    return n;
  };
  game->RunFrames(2);
  // The loading screen has to come first, since booting to the level select screen leaves it
  // behind.
  for (const char* screen : {"LoadingUI", "LevelSelectUI"}) {
    SCOPED_TRACE(screen);
    if (std::string(screen) == "LevelSelectUI") {
      ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
      game->RunSeconds(0.5);
    }
    const std::vector<int> n = colours(screen);
    EXPECT_GT(n[0], 400) << "the golden letters";
    for (std::size_t i = 1; i < n.size(); ++i) EXPECT_GT(n[i], 20) << "balls of colour " << i;
  }
}
