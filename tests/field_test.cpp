// The ball field on the real authored scene with real Box2D: the starting
// fill, balls' life states, contacts and group search, staggered blasts,
// fragments, the hint pass, pool reuse and reproducible piles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/game.h"
#include "app/runner.h"
#include "game/field/all_balls_manager.h"
#include "game/field/ball_frags_manager.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/util/widgets.h"
#include "platform/physics/physics3d.h"
#include "platform/ui/particles.h"
#include "tests/harness.h"

using namespace game;
using platform::HapticPreset;
using platform::Vec2;
using platform::Vec3;

namespace {

// Tests the field on a whole game kept in memory, where time passes only when a test steps it. The
// fixture boots to the level select and keeps references into that game. Place and OnFloor put
// balls straight on the field's list, while Hold makes a player ball that joins it through
// DropPlayerBallMgr. Bursts are noticed by the haptics they trigger and by balls leaving the list.
// Small arrangements are built by hand, and StartLevel brings on the real starting fill.
constexpr float kFloorTop = -9.5f;  // the authored container's floor

// Member order matters: game is built first because the references after it are taken from it, and
// they are valid only as long as it lives.
struct FieldTest : ::testing::Test {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  platform::Engine& engine = game->engine();
  RefGOManager& rgom = *game->Find<RefGOManager>();
  AllBallsManager& field = *game->Find<AllBallsManager>();
  GameStateManager& gsm = *game->Find<GameStateManager>();

  // EXPECT rather than ASSERT, because ASSERT returns from the function on failure and that does
  // not compile in a constructor.
  FieldTest() { EXPECT_TRUE(testing_harness::BootToLevelSelect(*game)); }

  /// A field ball (as the spawner makes one) of a chosen size, joined to the field.
  BallManager& Place(BallType type, Vec2 pos, float scale = 1) {
    platform::GameObject& o =
        engine.pool().Take(*rgom.GetPrefabForType(type), pos, platform::Quat::Identity(), &field.gameObject());
    BallManager& b = *o.GetComponent<BallManager>();
    // The pool may hand out a used object, so type and state are set afresh. The size follows
    // after Init, which makes the test's scale the last one written.
    b.Init(&rgom, type, PlayerState::Spawning);
    Resize(b, scale);
    field.AllBallMgrs.emplace_back(&b);
    return b;
  }
  /// A field ball resting on the floor at x.
  BallManager& OnFloor(BallType type, float x, float scale = 1) { return Place(type, {x, kFloorTop + 0.5f * scale}, scale); }
  /// A player ball held at `pos`, as the player controller makes one.
  BallManager& Hold(BallType type, Vec2 pos, float scale = 1) {
    // Without a parent and without an entry in the field's list, the ball is the player's until
    // DropPlayerBallMgr takes it over.
    platform::GameObject& o = engine.pool().Take(*rgom.GetPrefabForType(type), pos, platform::Quat::Identity(), nullptr);
    BallManager& b = *o.GetComponent<BallManager>();
    b.Init(&rgom, type, PlayerState::PlayerBallSpawning);
    Resize(b, scale);
    // Player balls fall with their own gravity scale; the first contact with another ball sets it
    // back to 1, which several tests check.
    b.SetGravityScale(Constants::PlayerBallGravityScale);
    return b;
  }
  // Writes the scale to the ball's own value and to the transform, because the two must agree on a
  // ball of full size.
  static void Resize(BallManager& b, float scale) {
    b.BallScale = scale;
    b.transform().SetLocalScale(scale);
  }
  /// Steps until `done` or `seconds` have passed; false on time-out.
  template <class F>
  bool StepUntil(F done, double seconds) {
    // The limit is in game time, so it falls after the same number of steps on a slow machine. The
    // condition is asked after each step, not before the first.
    const double end = engine.clock().TimeD() + seconds;
    while (engine.clock().TimeD() < end) {
      game->Step();
      if (done()) return true;
    }
    return false;
  }
  // The count runs on from the start of the test, so tests with several rounds compare it with a
  // value noted before.
  int Bursts() const { return game->haptics().Count(HapticPreset::LightImpact); }
  /// A new game of level `levelIdx`, as the in-game manager starts one.
  void StartLevel(int levelIdx) {
    // The state is set first: tests that call StartNewGame while still on the level select get an
    // empty field without a fill.
    gsm.SetGameState(GameState::InGame);
    rgom.AllLevelsMgr->CurLevelIdx = levelIdx;
    rgom.InGameMgr->StartNewGame(0);
  }
};

}  // namespace

// ------------------------------------------------------------ starting fill

TEST_F(FieldTest, StartingFillGivesEightyBallsFourPerFrameAndNeverRefills) {
  StartLevel(0);
  for (int frame = 1; frame <= 20; ++frame) {
    game->Step();
    // Four balls a frame reach 80 at frame 20. Checking on the way makes a late or doubled batch
    // fail at its own frame.
    ASSERT_EQ(field.AllBallMgrs.size(), static_cast<std::size_t>(4 * frame)) << "frame " << frame;
  }
  EXPECT_FALSE(field.IsGameStarting);
  for (std::size_t i = 0; i < field.AllBallMgrs.size(); ++i) {
    char name[32];
    // Padding to three digits gives Ball_001 to Ball_080, and the list must be in the order of
    // spawning.
    std::snprintf(name, sizeof name, "Ball_%03zu", i + 1);
    EXPECT_EQ(field.AllBallMgrs[i]->gameObject().name(), name);
  }
  // The last four balls appeared on the last frame, so one spawning time plus a margin is enough
  // for them to turn Idle.
  game->RunSeconds(BallManager::SpawnDuration + 0.05);
  for (const auto& b : field.AllBallMgrs) EXPECT_EQ(b->GetCurPlayerState(), PlayerState::Idle) << b->gameObject().name();
  EXPECT_EQ(field.CalcActiveBallTypes().size(), 4u) << "colours from all four, whatever the goal";
  EXPECT_NE(app::DumpState(*game).find("\"field_balls\": 80"), std::string::npos) << app::DumpState(*game);

  // Ten removals leave 80 - 10 = 70. The 6 s that follow are longer than the 5 s window of the
  // fill, so a refill would show.
  for (int i = 0; i < 10; ++i) field.RemoveBallMgr(field.AllBallMgrs.front().get());
  game->RunSeconds(6);
  EXPECT_EQ(field.AllBallMgrs.size(), 70u) << "a field that loses balls is never refilled";
}

TEST_F(FieldTest, PileStaysInTheContainer) {
  StartLevel(5);
  game->RunSeconds(6);
  ASSERT_EQ(field.AllBallMgrs.size(), 80u);
  for (const auto& b : field.AllBallMgrs) {
    // The limits apply to ball centres, so a ball pushed through the floor or out at a side is
    // caught.
    const Vec3 p = b->transform().position();
    EXPECT_GT(p.y, kFloorTop) << b->gameObject().name();
    EXPECT_LT(std::fabs(p.x), 6.25f) << b->gameObject().name();
  }
}

// At two frames a second the 5 s window closes before 80 balls are out. The frames at 0.5 to 4.5 s
// give 9 * 4 = 36 balls; the frame at 5.0 s ends the fill and adds none.
TEST(FieldLowFrameRate, FillStopsAtTheFirstFrameAfterTheWindow) {
  app::GameOptions options;
  options.persistent = false;
  options.fps = 2;  // half a second a frame
  app::Game game(options);
  ASSERT_TRUE(testing_harness::BootToLevelSelect(game));
  game.Find<GameStateManager>()->SetGameState(GameState::InGame);
  AllBallsManager& field = *game.Find<AllBallsManager>();
  field.StartNewGame();
  const double start = game.engine().clock().TimeD();
  while (game.engine().clock().TimeD() - start < 4.25) game.Step();  // up to 4.5 s
  EXPECT_EQ(field.AllBallMgrs.size(), 36u) << "nine frames inside the 5 s window";
  EXPECT_TRUE(field.IsGameStarting);
  game.Step();  // 5.0 s after the start
  EXPECT_FALSE(field.IsGameStarting);
  game.RunSeconds(3);
  EXPECT_EQ(field.AllBallMgrs.size(), 36u);
}

TEST_F(FieldTest, LevelStartGivesEveryBallBackBeforeTheFirstNewOne) {
  StartLevel(1);
  game->RunSeconds(1);
  ASSERT_EQ(field.AllBallMgrs.size(), 80u);
  field.StartNewGame();
  EXPECT_TRUE(field.AllBallMgrs.empty());
  // The 80 balls are back in the pool before the next frame spawns. The first four new ones come
  // out of it, leaving 80 - 4 = 76.
  EXPECT_EQ(engine.pool().FreeCount(), 80u);
  game->Step();
  EXPECT_EQ(field.AllBallMgrs.front()->gameObject().name(), "Ball_001");
  EXPECT_EQ(engine.pool().FreeCount(), 76u) << "reused from the pool";
}

TEST(FieldDeterminism, SameLevelGivesTheSamePileBitForBit) {
  auto pile = [](int levelIdx) {
    // Each pile comes from a game of its own, so no pool or physics state is carried from one call
    // to the next.
    auto game = app::Game::InMemory();
    testing_harness::BootToLevelSelect(*game);
    game->Find<GameStateManager>()->SetGameState(GameState::InGame);
    // Seeded before the field starts, so that the random draws of the fill follow from the level
    // index alone.
    game->engine().random().Seed(levelIdx);
    AllBallsManager& field = *game->Find<AllBallsManager>();
    field.StartNewGame();
    game->RunSeconds(4);
    std::vector<float> out;
    for (const auto& b : field.AllBallMgrs) {
      const Vec3 p = b->transform().position();
      // Four floats a ball make the 80 * 4 = 320 values checked below.
      out.insert(out.end(), {p.x, p.y, b->BallScale, static_cast<float>(b->CurBallType)});
    }
    return out;
  };
  const std::vector<float> a = pile(7), b = pile(7), c = pile(8);
  ASSERT_EQ(a.size(), 320u);
  ASSERT_EQ(b.size(), a.size());
  // memcmp compares bits without a tolerance, so a difference in the last place of one coordinate
  // fails. The sizes are checked first to keep the comparison inside both vectors.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  EXPECT_NE(std::memcmp(a.data(), c.data(), a.size() * sizeof(float)), 0) << "another level, another pile";
}

TEST_F(FieldTest, TenLevelStartsLeaveTheSceneFlatAndSizesUncompounded) {
  std::size_t objectsAfterFirst = 0;
  for (int level = 0; level < 10; ++level) {
    StartLevel(3);
    game->RunSeconds(1);
    // Blast a few balls: they go back to the pool and leave fragments behind.
    for (int i = 0; i < 5; ++i) field.BlastBall(field.AllBallMgrs[static_cast<std::size_t>(i)].get(), 0);
    // 1.5 s is longer than the 0.7 s that fragments live, so they are gone again when the objects
    // are counted.
    game->RunSeconds(1.5);
    ASSERT_EQ(field.AllBallMgrs.size(), 75u) << "level " << level;
    for (const auto& b : field.AllBallMgrs) {
      // Exact equality, because a reused ball that multiplied the new scale onto its old one would
      // drift further with each level.
      ASSERT_EQ(b->transform().localScale().x, b->BallScale) << b->gameObject().name();
      ASSERT_LE(b->BallScale, Constants::BallScaleRange.y) << "level " << level << " " << b->gameObject().name();
      ASSERT_EQ(b->CurRB2D->gravityScale(), 1.0f);
    }
    // The first round fills the pool; from then on a level must manage with the objects that exist
    // already.
    if (level == 0) objectsAfterFirst = engine.scene().ObjectCount();
    EXPECT_EQ(engine.scene().ObjectCount(), objectsAfterFirst) << "level " << level;
  }
}

TEST_F(FieldTest, PooledPlayerBallComesBackWithTheTemplateGravity) {
  BallManager& p = Hold(BallType::BallBlue, {0, 5});
  EXPECT_EQ(p.CurRB2D->gravityScale(), Constants::PlayerBallGravityScale);
  field.DropPlayerBallMgr(&p);
  field.StartNewGame();  // returned before any contact, with the raised gravity
  BallManager& again = Place(BallType::BallBlue, {0, 0});  // reused as a field ball
  // The same object has to come back, or the gravity checks would look at a ball that never had
  // the raised value.
  ASSERT_EQ(&again, &p);
  EXPECT_EQ(again.CurRB2D->gravityScale(), 1.0f);
  // The stored original is compared too: taken from the reused body, it would be the raised value
  // and would be restored at the next contact.
  EXPECT_EQ(again.OriginalGravityScale, 1.0f);
}

TEST_F(FieldTest, PlayerBallReusedInTheSameStateIsStillHeld) {
  BallManager& p = Hold(BallType::BallGreen, {1, 5});
  engine.pool().Give(p.gameObject());  // given back while still spawning
  // The state is PlayerBallSpawning before and after the reuse. If an unchanged state were simply
  // skipped, the body would not be set up again as a held one.
  BallManager& again = Hold(BallType::BallGreen, {2, 5});
  ASSERT_EQ(&again, &p);
  game->RunSeconds(0.5);
  EXPECT_EQ(again.transform().position(), Vec3(2, 5, 0));
  EXPECT_FALSE(again.CurRB2D->IsInWorld());
}

TEST_F(FieldTest, ActiveTypesInOrderOfFirstOccurrence) {
  EXPECT_TRUE(field.CalcActiveBallTypes().empty());
  BallManager& o1 = OnFloor(BallType::BallOrange, -4);
  OnFloor(BallType::BallBlue, -2);
  BallManager& o2 = OnFloor(BallType::BallOrange, 0);
  OnFloor(BallType::BallPurple, 2);
  // Orange, blue, orange, purple gives orange, blue, purple: a repeated colour keeps its first
  // place. With both orange balls gone, blue moves to the front.
  EXPECT_EQ(field.CalcActiveBallTypes(), (std::vector{BallType::BallOrange, BallType::BallBlue, BallType::BallPurple}));
  field.RemoveBallMgr(&o1);
  field.RemoveBallMgr(&o2);
  field.RemoveBallMgr(&o2);  // not on the field any more: ignored
  EXPECT_EQ(field.CalcActiveBallTypes(), (std::vector{BallType::BallBlue, BallType::BallPurple}));
}

// ------------------------------------------------------------------- ball

TEST_F(FieldTest, LifeStatesSetBodyColliderAndScale) {
  BallManager& f = OnFloor(BallType::BallGreen, 0, 1.25f);
  EXPECT_EQ(f.CurRB2D->bodyType(), platform::RigidbodyType2D::Dynamic);
  EXPECT_FALSE(f.CurCollider->enabled()) << "a spawning ball passes through everything";
  f.SetCurPlayerState(PlayerState::Spawning);  // the same state: start time kept
  game->RunSeconds(0.15);
  game->Step();  // state times are single-precision seconds: the change may land one frame late
  EXPECT_EQ(f.GetCurPlayerState(), PlayerState::Idle);
  EXPECT_TRUE(f.CurCollider->enabled());
  EXPECT_EQ(f.transform().localScale(), Vec3(1.25f, 1.25f, 1.25f));

  BallManager& p = Hold(BallType::BallGreen, {3, 5});
  EXPECT_EQ(p.CurRB2D->bodyType(), platform::RigidbodyType2D::Kinematic);
  // A body that is not simulated is moved neither by gravity nor by contacts, so the ball is still
  // at its place a second later.
  EXPECT_FALSE(p.CurRB2D->simulated());
  game->RunSeconds(1);
  EXPECT_EQ(p.GetCurPlayerState(), PlayerState::PlayerBallIdle);
  EXPECT_EQ(p.transform().position(), Vec3(3, 5, 0)) << "held, it does not fall";
}

TEST_F(FieldTest, EarlyReleaseGoesStraightToDropAtFullSize) {
  BallManager& p = Hold(BallType::BallBlue, {0, 5}, 1.4f);
  // One step leaves the ball still spawning, so the drop has to set the final scale itself instead
  // of relying on the spawning phase to finish.
  game->Step();
  ASSERT_EQ(p.GetCurPlayerState(), PlayerState::PlayerBallSpawning);
  field.DropPlayerBallMgr(&p);
  EXPECT_EQ(p.GetCurPlayerState(), PlayerState::PlayerBallDrop);
  EXPECT_EQ(p.transform().localScale().x, 1.4f);
  EXPECT_EQ(p.transform().parent(), &field.gameObject());
  EXPECT_EQ(p.transform().position(), Vec3(0, 5, 0)) << "keeps its world position";
  field.DropPlayerBallMgr(&p);  // already on the field
  field.DropPlayerBallMgr(nullptr);
  // Neither the repeated drop nor the null pointer may add an entry, so the list keeps its one
  // ball.
  EXPECT_EQ(field.AllBallMgrs.size(), 1u);
}

TEST(BallConnection, ThresholdIsInclusive) {
  auto game = app::Game::InMemory();
  RefGOManager& rgom = *game->Find<RefGOManager>();
  auto ball = [&](float scale, float x) -> BallManager& {
    auto& b = *game->engine().pool().Take(*rgom.BallPrefabs[0], {x, 0, 0}, {}, nullptr).GetComponent<BallManager>();
    b.BallScale = scale;
    return b;
  };
  const struct {
    float s1, s2;
    float extra;  // 0: exactly at the threshold; otherwise one float step beyond
  } cases[] = {{1, 1, 0}, {1.2f, 1.35f, 0}, {1.5f, 1.5f, 0}, {1, 1, 1}, {1.2f, 1.35f, 1}};
  for (const auto& c : cases) {
    // The limit grows with the sizes: for 1.2 and 1.35 it is 2.55 * 0.55 = 1.4025 plus the
    // threshold. One ball sits at 0, so the distance is x itself, with no rounding from a
    // subtraction.
    const float d = (c.s1 + c.s2) * 0.55f + Constants::BallConnectThreshold;
    // nextafter gives the nearest float above d, the smallest step that must already break the
    // connection.
    const float x = c.extra == 0 ? d : std::nextafter(d, 10.0f);
    EXPECT_EQ(rgom.AreConnected(ball(c.s1, 0), ball(c.s2, x)), c.extra == 0) << c.s1 << " " << c.s2 << " at " << x;
  }
}

TEST_F(FieldTest, GroupOfThreeIsBlastedAndOfTwoIsNot) {
  for (const int floorBalls : {2, 1}) {
    SCOPED_TRACE(floorBalls);
    // Clears the balls of the round before. The game is still on the level select, so no starting
    // fill mixes with the balls placed by hand.
    field.StartNewGame();
    OnFloor(BallType::BallGreen, -1.2f);  // another colour beside them
    OnFloor(BallType::BallBlue, 0);
    if (floorBalls == 2) OnFloor(BallType::BallBlue, 1);
    game->RunSeconds(0.3);
    const int before = Bursts();
    // Falls between x 0 and 1, where it joins both blue balls or, in the second round, makes a
    // pair with the single one.
    BallManager& p = Hold(BallType::BallBlue, {0.5f, 5});
    game->RunSeconds(0.2);
    field.DropPlayerBallMgr(&p);
    ASSERT_TRUE(StepUntil([&] { return p.GetCurPlayerState() == PlayerState::PlayerBallColliding; }, 2));
    EXPECT_EQ(p.CurRB2D->gravityScale(), 1.0f) << "the first contact with a ball lowers the gravity again";
    // The count runs over both rounds: one medium impact for each dropped ball gives 1, then 2.
    EXPECT_EQ(game->haptics().Count(HapticPreset::MediumImpact), floorBalls == 2 ? 1 : 2);
    game->RunSeconds(1.2);
    if (floorBalls == 2) {
      EXPECT_EQ(Bursts() - before, 3);
      EXPECT_EQ(field.AllBallMgrs.size(), 1u) << "only the green one is left";
    } else {
      EXPECT_EQ(Bursts(), before);
      EXPECT_EQ(p.GetCurPlayerState(), PlayerState::Idle) << "settled after more than 1 s";
      EXPECT_EQ(field.AllBallMgrs.size(), 3u);
    }
  }
}

TEST_F(FieldTest, ContactsWithWallsOnlyKeepTheDropThenABallTurnsItColliding) {
  BallManager& a = Hold(BallType::BallBlue, {-3, 0});
  game->RunSeconds(0.2);
  field.DropPlayerBallMgr(&a);
  // Time enough to fall from 0 to the floor and lie there, so a contact with the container has
  // happened before the state is checked.
  game->RunSeconds(1.5);
  EXPECT_EQ(a.GetCurPlayerState(), PlayerState::PlayerBallDrop) << "the floor is not a ball";
  EXPECT_EQ(a.CurRB2D->gravityScale(), Constants::PlayerBallGravityScale);
  // A ball of another colour lands on the first one and turns both to PlayerBallColliding: the
  // contact counts for the resting ball too, whatever the colours.
  BallManager& b = Hold(BallType::BallOrange, {-3, 3});
  game->RunSeconds(0.2);
  field.DropPlayerBallMgr(&b);
  ASSERT_TRUE(StepUntil([&] { return b.GetCurPlayerState() == PlayerState::PlayerBallColliding; }, 2));
  EXPECT_EQ(a.GetCurPlayerState(), PlayerState::PlayerBallColliding);
  EXPECT_EQ(a.CurRB2D->gravityScale(), 1.0f);
}

TEST_F(FieldTest, LaterContactsSearchAgainOnlyWhileLanding) {
  // After its first contact a ball goes on searching for about a second. A contact 0.5 s later
  // completes a group of three, which bursts; one at 1.2 s comes after the ball has settled and
  // changes nothing.
  const struct {
    double contactAfter;  // seconds after the first contact
    int bursts;
  } cases[] = {{0.5, 3}, {1.2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contactAfter);
    field.StartNewGame();
    OnFloor(BallType::BallGreen, 0);
    game->RunSeconds(0.3);
    BallManager& p = Hold(BallType::BallBlue, {0, 0});
    game->RunSeconds(0.2);
    field.DropPlayerBallMgr(&p);
    ASSERT_TRUE(StepUntil([&] { return p.GetCurPlayerState() == PlayerState::PlayerBallColliding; }, 2));
    // Turns the start of the colliding state into a moment on the game clock: now minus the time
    // since the change.
    const double firstContact = engine.clock().TimeD() - engine.clock().Since(p.CurStateStartTime);
    game->RunSeconds(0.3);  // at rest on the green ball
    // Two blue balls appear touching it; their colliders come on (and touch
    // it) when their spawning phase ends, `contactAfter` after the first contact.
    const double spawnAt = firstContact + c.contactAfter - BallManager::SpawnDuration;
    // Stops at the last frame before spawnAt, so the balls below are placed within one frame of
    // the wanted moment.
    StepUntil([&] { return engine.clock().TimeD() + engine.clock().UnscaledDeltaTime() > spawnAt; }, 2);
    const Vec3 at = p.transform().position();
    // Offsets of 0.9 and 0.1 give a distance of about 0.906. Balls of scale 1 touch at a distance
    // of 1, so these overlap as soon as their colliders are on.
    Place(BallType::BallBlue, {at.x - 0.9f, at.y + 0.1f});
    Place(BallType::BallBlue, {at.x + 0.9f, at.y + 0.1f});
    const int before = Bursts();
    game->RunSeconds(0.5);
    EXPECT_EQ(Bursts() - before, c.bursts);
  }
}

TEST_F(FieldTest, SpawningBallsAndTheHeldBallAreNeverInAGroup) {
  BallManager& d = OnFloor(BallType::BallPurple, 0);
  BallManager& a = OnFloor(BallType::BallPurple, 1);
  // Directly above d with the centres 1 apart, so the held ball is near enough to belong to the
  // group and is left out only because it is held.
  BallManager& held = Hold(BallType::BallPurple, {0, kFloorTop + 1.5f});
  game->RunSeconds(0.2);
  ASSERT_EQ(held.GetCurPlayerState(), PlayerState::PlayerBallIdle);
  Place(BallType::BallPurple, {-1, kFloorTop + 0.5f});  // spawning: collider off
  EXPECT_EQ(d.CalcConnectedBalls(), (std::vector<BallManager*>{&d, &a}));
}

TEST_F(FieldTest, GroupSearchFollowsChainsOfItsColour) {
  // A chain of four blue balls, a green one in between two others, and a
  // blue one beyond the green: the green breaks the chain there.
  BallManager& b0 = OnFloor(BallType::BallBlue, -4);
  BallManager& b1 = OnFloor(BallType::BallBlue, -3);
  BallManager& b2 = OnFloor(BallType::BallBlue, -2);
  BallManager& b3 = OnFloor(BallType::BallBlue, -1);
  OnFloor(BallType::BallGreen, 0);
  OnFloor(BallType::BallBlue, 1);
  game->RunSeconds(0.3);
  // The search spreads outwards: the start, its neighbours b1 and b3, then b0 behind b1. The blue
  // ball at 1 is reachable only through the green one and stays out.
  EXPECT_EQ(b2.CalcConnectedBalls(), (std::vector<BallManager*>{&b2, &b1, &b3, &b0}));
}

// ------------------------------------------------------------------- blast

TEST_F(FieldTest, BurstsAreStaggeredByDistanceOnTheGameClock) {
  BallManager& src = OnFloor(BallType::BallOrange, -3);
  BallManager& two = OnFloor(BallType::BallOrange, -1);
  BallManager& four = OnFloor(BallType::BallOrange, 1);
  game->RunSeconds(0.3);
  const double call = engine.clock().TimeD();
  // Called from the farthest to the nearest, so the order of the bursts has to come from the
  // distances and not from the order of the calls.
  field.BlastBall(&four, 4);
  field.BlastBall(&two, 2);
  field.BlastBall(&src, 0);
  std::map<BallManager*, double> burstAt;
  StepUntil([&] {
    for (BallManager* b : {&src, &two, &four})
      if (!field.Contains(b) && !burstAt.count(b)) burstAt[b] = engine.clock().TimeD() - call;
    return burstAt.size() == 3;
  }, 1);
  EXPECT_NEAR(burstAt[&src], 1.0 / 60, 1e-6) << "at once: the next frame";
  // Each unit of distance delays a burst by 0.05 s: 2 gives 0.1 s and 4 gives 0.2 s.
  EXPECT_NEAR(burstAt[&two], 0.1, 1e-6);
  EXPECT_NEAR(burstAt[&four], 0.2, 1e-6);
  EXPECT_EQ(Bursts(), 3);
  // A burst may play whichever of the four break sounds, so only their sum is fixed.
  EXPECT_EQ(game->audio().PlayCount("BallBreak_1") + game->audio().PlayCount("BallBreak_2") +
                game->audio().PlayCount("BallBreak_3") + game->audio().PlayCount("BallBreak_4"),
            3);
}

TEST_F(FieldTest, BlastOfABallNoLongerOnTheFieldDoesNothing) {
  BallManager& twice = OnFloor(BallType::BallBlue, -2);
  BallManager& restarted = OnFloor(BallType::BallBlue, 2);
  BallManager& held = Hold(BallType::BallBlue, {0, 5});
  game->RunSeconds(0.3);
  field.AllBallMgrs.emplace_back(&held);  // even on the list, a held ball never bursts
  field.BlastBall(&twice, 0);
  field.BlastBall(&twice, 1);
  field.BlastBall(&held, 0);
  field.BlastBall(&restarted, 2);
  // Each call queues a task, even those that will find nothing to burst; whether the ball may
  // burst is decided when its delay ends.
  EXPECT_EQ(field.TaskCount(), 4);
  // 0.06 s covers the delays of 0 and 0.05 s but not the 0.1 s of distance 2, so that last blast
  // is still pending when the field is cleared.
  game->RunSeconds(0.06);
  EXPECT_EQ(Bursts(), 1);
  field.StartNewGame();  // takes `restarted` off before its delay ends
  game->RunSeconds(0.2);
  EXPECT_EQ(Bursts(), 1) << "a ball counts once and a removed ball not at all";
  EXPECT_EQ(field.TaskCount(), 0);
  int fragments = 0;
  for (std::size_t i = 0; i < rgom.InGameMgr->gameObject().childCount(); ++i)
    fragments += rgom.InGameMgr->gameObject().child(i).name() == "BallFrags";
  EXPECT_EQ(fragments, 1) << "fragments appear under the in-game manager";
}

TEST_F(FieldTest, BlastOfABallBurstAndReusedDoesNothingToItsNewLife) {
  BallManager& first = OnFloor(BallType::BallOrange, 0);
  game->RunSeconds(0.3);
  field.BlastBall(&first, 0);
  field.BlastBall(&first, 20);  // a second search found it again, one second later
  game->Step();
  ASSERT_EQ(Bursts(), 1);
  struct Case {
    const char* reuse;
    bool asPlayerBall;
  } cases[] = {{"the next player ball, dropped", true}, {"a field ball of the next fill", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reuse);
    BallManager& again = c.asPlayerBall ? Hold(BallType::BallOrange, {0, 5}) : OnFloor(BallType::BallOrange, 0);
    // The address is the same as in the former life, so comparing pointers alone could not tell
    // the pending blast that its ball is gone.
    ASSERT_EQ(&again, &first) << "the pool hands the burst ball out again";
    if (c.asPlayerBall) field.DropPlayerBallMgr(&again);
    // Runs past the 1 s delay of the pending blast while the reused ball is on the field.
    game->RunSeconds(1.1);
    EXPECT_EQ(Bursts(), 1);
    EXPECT_TRUE(field.Contains(&again));
    field.RemoveBallMgr(&again);
    field.BlastBall(&again, 20);  // pending for the next case
  }
}

TEST_F(FieldTest, FragmentsTakeTheColourAndRemoveThemselves) {
  BallManager& first = OnFloor(BallType::BallPurple, -2);
  BallManager& b = OnFloor(BallType::BallPurple, 2);
  game->RunSeconds(0.3);
  field.BlastBall(&first, 0);
  game->RunSeconds(1);
  // Counted after one complete blast, with that ball in the pool and its fragments gone, so the
  // final count can be compared exactly.
  const std::size_t objectsBefore = engine.scene().ObjectCount();
  const Vec3 at = b.transform().position();
  field.BlastBall(&b, 0);
  game->Step();
  platform::GameObject* frags = engine.scene().Find("BallFrags");
  ASSERT_NE(frags, nullptr);
  EXPECT_NEAR(platform::Distance(frags->transform().position(), at), 0, 1e-3f);
  const auto mat = rgom.GetMaterialForType(BallType::BallPurple);
  const platform::Color col = rgom.GetColorForType(BallType::BallPurple);
  std::vector<platform::Renderer*> renderers;
  frags->GetComponentsInChildren<platform::Renderer>(renderers);
  ASSERT_FALSE(renderers.empty());
  for (auto* r : renderers) EXPECT_EQ(r->sharedMaterial(), mat);
  auto* dust = frags->GetComponent<platform::ParticleSystem>();
  ASSERT_NE(dust, nullptr);
  EXPECT_TRUE(dust->startColor.randomBetweenTwoColors);
  // The dust ranges from the ball's colour to a darker one at 0.9 times it. Alpha goes a tenth of
  // the way to opaque: 0.5 would become 0.55, and 1 stays 1.
  EXPECT_EQ(dust->startColor.min, col);
  EXPECT_FLOAT_EQ(dust->startColor.max.r, 0.9f * col.r);
  EXPECT_FLOAT_EQ(dust->startColor.max.a, col.a + 0.1f * (1 - col.a));
  game->Step();  // the dust plays from its start
  ASSERT_GT(dust->particleCount(), 1);
  for (const platform::Particle& p : dust->particles()) {
    EXPECT_GE(p.color.r, 0.9f * col.r - 1e-6f);
    EXPECT_LE(p.color.r, col.r + 1e-6f);
  }
  game->Step();  // the shards' first physics step
  auto* shard = frags->GetComponentInChildren<platform::Rigidbody>();
  ASSERT_NE(shard, nullptr);
  EXPECT_LT(shard->velocity.z, 0) << "pushed by (0, 0, -0.1)";
  EXPECT_LT(shard->velocity.y, 2) << "falls";

  ASSERT_NE(frags->GetComponent<DestroySelfAfterDelay>(), nullptr);
  // Together with the single steps before, about 0.6 s have passed, still under 0.7 s; the next
  // 0.2 s go beyond it.
  game->RunSeconds(0.55);
  EXPECT_EQ(engine.scene().Find("BallFrags"), frags) << "the dust plays out first";
  game->RunSeconds(0.2);
  EXPECT_EQ(engine.scene().Find("BallFrags"), nullptr) << "removed by itself 0.7 s after it started";
  EXPECT_EQ(engine.scene().ObjectCount(), objectsBefore) << "the ball waits in the pool, the fragments are gone";
}

TEST_F(FieldTest, DroppedBallBurstsFirstThenByDistance) {
  // The dropped ball lands on the left of this one and reaches the other two through it. It is not
  // followed by name, but the empty field at the end covers it.
  OnFloor(BallType::BallGreen, 0);
  BallManager& near = OnFloor(BallType::BallGreen, 1);
  BallManager& far = OnFloor(BallType::BallGreen, 2);
  game->RunSeconds(0.3);
  BallManager& p = Hold(BallType::BallGreen, {-0.5f, 3});
  game->RunSeconds(0.2);
  field.DropPlayerBallMgr(&p);
  std::vector<BallManager*> order;
  StepUntil([&] {
    for (BallManager* b : {&p, &near, &far})
      if (!field.Contains(b) && std::find(order.begin(), order.end(), b) == order.end()) order.push_back(b);
    return order.size() == 3;
  }, 3);
  EXPECT_EQ(order, (std::vector<BallManager*>{&p, &near, &far}));
  EXPECT_TRUE(field.AllBallMgrs.empty());
}

// -------------------------------------------------------------------- hint

TEST_F(FieldTest, HintPicksTheLaterOfTwoEqualGroupsAndNeverAnUnreachableOne) {
  // Both groups have three balls, so size cannot decide between them and the one placed later must
  // win.
  std::vector<BallManager*> first, second;
  for (float x : {-5.0f, -4.0f, -3.0f}) first.push_back(&OnFloor(BallType::BallBlue, x));
  for (float x : {2.0f, 3.0f, 4.0f}) second.push_back(&OnFloor(BallType::BallBlue, x));
  BallManager& pair = OnFloor(BallType::BallOrange, -0.5f);
  OnFloor(BallType::BallOrange, 0.5f);
  game->RunSeconds(2.1);  // past the hint cool-down
  // A hint counts as shown only when the flag is set and the highlight object is active; the
  // opposite check looks at the flag alone.
  auto highlighted = [&](const std::vector<BallManager*>& g) {
    return std::all_of(g.begin(), g.end(), [](BallManager* b) { return b->IsHighlighted && b->HighlightGO->activeSelf(); });
  };
  auto dark = [&](const std::vector<BallManager*>& g) {
    return std::none_of(g.begin(), g.end(), [](BallManager* b) { return b->IsHighlighted; });
  };

  field.UpdateHintHighlights(BallType::BallBlue);
  ASSERT_EQ(field.ConnectedBallMgrs.size(), 3u);
  EXPECT_TRUE(highlighted(second));
  EXPECT_TRUE(dark(first));

  // Asking for another colour replaces the hint, so the blue group goes dark again.
  field.UpdateHintHighlights(BallType::BallOrange);
  EXPECT_TRUE(pair.IsHighlighted) << "two balls make a hint";
  EXPECT_TRUE(dark(second));

  // A ball held above every ball of the later group: out of reach.
  for (BallManager* b : second) {
    BallManager& lid = Place(BallType::BallPurple, {b->transform().position().x, kFloorTop + 3});
    // Without gravity the lid stays where it was placed, above its ball, instead of falling onto
    // it.
    lid.CurRB2D->SetGravityScale(0);
  }
  // A spawning ball has no collider yet, so the lids need this time before they can block the way
  // from above.
  game->RunSeconds(0.2);
  field.UpdateHintHighlights(BallType::BallBlue);
  EXPECT_TRUE(highlighted(first));
  EXPECT_TRUE(dark(second));

  // During the cool-down no new hint is shown, and the one already lit goes out.
  field.ResetHintsCoolDown();
  field.UpdateHintHighlights(BallType::BallBlue);
  EXPECT_TRUE(dark(first)) << "cooling down";
  field.UpdateHintHighlights(BallType::Unknown);
  EXPECT_TRUE(dark(first));
}
