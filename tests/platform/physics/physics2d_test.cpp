// 2D physics over real Box2D: bodies, colliders, contacts after the step,
// queries with layer masks, transform sync, scaling, pool reuse, determinism.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <tuple>
#include <cfloat>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/physics/physics2d.h"
#include "platform/store/settings_store.h"

using namespace platform;

namespace {

/// Records the first contacts its object receives.
struct ContactLog : Component {
  // Copies of the contacts, kept for checking after the stepping is over.
  std::vector<Collision2D> contacts;
  std::function<void(const Collision2D&)> onContact;
  void OnCollisionEnter2D(const Collision2D& c) override {
    contacts.push_back(c);
    // Called after the contact is stored, so a callback that changes the world cannot cost the log
    // its entry.
    if (onContact) onContact(c);
  }
};

struct Physics2DTest : ::testing::Test {
  // Built in this order and torn down in reverse: the physics goes before the engine it was built
  // on, and the engine before its store.
  MemorySettingsStore store;
  Engine engine{store};
  Physics2D physics{engine};

  // The radius is set after the collider has been added, so the fixture relies on the world
  // picking up changed fields before the next step or query.
  GameObject& Ball(Vec2 pos, float radius = 0.5f, int layer = 0, const char* name = "ball") {
    GameObject& o = engine.scene().CreateObject(name);
    o.layer = layer;
    o.transform().SetPosition(pos);
    o.AddComponent<Rigidbody2D>();
    o.AddComponent<CircleCollider2D>().radius = radius;
    return o;
  }
  // Has no Rigidbody2D, which makes it a static collider: it stops others and does not move by
  // itself.
  GameObject& Box(Vec2 pos, Vec2 size, int layer = 0, const char* name = "box") {
    GameObject& o = engine.scene().CreateObject(name);
    o.layer = layer;
    o.transform().SetPosition(pos);
    o.AddComponent<BoxCollider2D>().size = size;
    return o;
  }
  void Steps(int n) {
    // Drives the physics directly and not through engine.Step, so no frame ends here: no Update
    // runs, and destroyed objects stay until they are flushed.
    for (int i = 0; i < n; ++i) physics.FixedStep(1.0f / 60);
  }
};

}  // namespace

TEST_F(Physics2DTest, BodyKindsUnderGravity) {
  struct Case {
    const char* what;
    RigidbodyType2D type;
    bool simulated;
    float gravityScale;
    Vec2 startVelocity;
    Vec2 velocityAfterOneSecond;
  };
  const Case cases[] = {
      {"dynamic falls", RigidbodyType2D::Dynamic, true, 1, {0, 0}, {0, -9.81f}},
      {"gravity scale 6", RigidbodyType2D::Dynamic, true, 6, {0, 0}, {0, -58.86f}},
      {"gravity scale 0 keeps its velocity", RigidbodyType2D::Dynamic, true, 0, {1, 0}, {1, 0}},
      {"kinematic ignores gravity", RigidbodyType2D::Kinematic, true, 1, {2, 0}, {2, 0}},
  };
  for (const Case& c : cases) {
    GameObject& o = Ball({0, 0});
    auto& rb = *o.GetComponent<Rigidbody2D>();
    rb.SetBodyType(c.type);
    rb.SetSimulated(c.simulated);
    rb.SetGravityScale(c.gravityScale);
    rb.SetVelocity(c.startVelocity);
    // 60 steps of 1/60 s make one second, so the fall speed equals gravity times its scale: 9.81
    // for scale 1 and 58.86 for scale 6.
    Steps(60);
    EXPECT_NEAR(rb.velocity().x, c.velocityAfterOneSecond.x, 1e-3f) << c.what;
    EXPECT_NEAR(rb.velocity().y, c.velocityAfterOneSecond.y, 1e-3f) << c.what;
    // The transform follows the body: x = v t for the sideways cases.
    EXPECT_NEAR(o.transform().position().x, c.startVelocity.x, 0.05f) << c.what;
    engine.scene().Destroy(o);
    // Steps never reaches the end of a frame, so the ball is flushed by hand; otherwise it would
    // still be there when the next case puts its own at the same spot.
    engine.scene().FlushDestroyed();
  }
}

TEST_F(Physics2DTest, UnsimulatedBodyStaysAndIsInvisible) {
  GameObject& o = Ball({0, 0});
  auto& rb = *o.GetComponent<Rigidbody2D>();
  rb.SetSimulated(false);
  Steps(30);
  EXPECT_EQ(o.transform().position(), Vec3(0, 0, 0));
  EXPECT_FALSE(rb.IsInWorld());
  EXPECT_EQ(physics.OverlapCircle({0, 0}, 1), nullptr);
  // This ray starts straight below the ball and points at it, so only the body being out of the
  // world can explain the miss.
  EXPECT_FALSE(physics.Raycast({0, -5}, {0, 1}));
  rb.SetSimulated(true);
  // Asked without a step in between: switching simulation back on has to reach the world by the
  // next query.
  EXPECT_EQ(physics.OverlapCircle({0, 0}, 1), o.GetComponent<Collider2D>());
}

TEST_F(Physics2DTest, TransformAndBodyFollowEachOther) {
  Box({0, -1}, {20, 1});
  GameObject& o = Ball({0, 0});
  Steps(120);  // at rest on the box, whose top is at -0.5
  EXPECT_NEAR(o.transform().position().y, 0, 0.02f);

  // The game moves the transform: the body goes there.
  o.transform().SetPosition({5, 3, 0});
  // One step of falling from rest is about 0.003 units, so the height must lie just under 3. A
  // transform overwritten by the old body pose would read about 0 instead.
  Steps(1);
  EXPECT_NEAR(o.transform().position().x, 5, 1e-4f);
  EXPECT_LT(o.transform().position().y, 3) << "falls from where it was put";
  EXPECT_GT(o.transform().position().y, 2.9f);

  // Moving a static collider moves its shape.
  GameObject& wall = Box({10, 0}, {1, 1});
  EXPECT_EQ(physics.OverlapCircle({10, 0}, 0.1f), wall.GetComponent<Collider2D>());
  // No step follows, so the two queries below show that a moved static shape leaves its old place
  // and appears in the new one on the query alone.
  wall.transform().SetPosition({20, 0, 0});
  EXPECT_EQ(physics.OverlapCircle({10, 0}, 0.1f), nullptr);
  EXPECT_EQ(physics.OverlapCircle({20, 0}, 0.1f), wall.GetComponent<Collider2D>());
}

// A turning body's rotation reaches its transform whether it is read each
// step, seldom or through a child; the game turning it back reaches the body.
TEST_F(Physics2DTest, ATurningBodysRotationIsTheBodysWhenRead) {
  GameObject& o = Ball({0, 0});
  GameObject& tip = engine.scene().CreateObject("tip");
  tip.transform().SetParent(&o, false);
  tip.transform().SetLocalPosition({1, 0, 0});
  auto* rb = o.GetComponent<Rigidbody2D>();
  rb->SetGravityScale(0);
  rb->SetAngularVelocity(90);  // a quarter turn a second
  for (int i = 0; i < 30; ++i) {
    Steps(1);
    // 90 degrees a second is 1.5 degrees a step. For a turn about z the quaternion's z is the sine
    // of half the angle, hence the 0.5 in the check below.
    const float turned = 1.5f * static_cast<float>(i + 1) * kDegToRad;
    EXPECT_NEAR(o.transform().rotation().z, std::sin(turned * 0.5f), 1e-4f) << "read every step, step " << i;
  }
  // 60 steps in all make a quarter turn: w is the cosine of 45 degrees, and the tip at local (1,
  // 0) has swung to (0, 1).
  Steps(30);  // unread meanwhile
  EXPECT_NEAR(o.transform().localRotation().w, std::cos(45 * kDegToRad), 1e-4f);
  const Vec3 tipAt = tip.transform().position();
  EXPECT_NEAR(tipAt.x, 0, 1e-3f) << "the child turned with it";
  EXPECT_NEAR(tipAt.y, 1, 1e-3f);

  // The spin is stopped first, or the step below would turn the body by another 1.5 degrees and
  // hide whether the game's rotation was taken.
  rb->SetAngularVelocity(0);
  o.transform().SetRotation(Quat::Identity());
  Steps(1);
  EXPECT_EQ(o.transform().rotation(), Quat::Identity()) << "the body took the game's rotation and kept it";
}

TEST_F(Physics2DTest, AKinematicBodyTheGameMovesPushesWithItsSpeedAndEndsWhereItWasPut) {
  Box({0, -1}, {40, 1});
  GameObject& ball = Ball({0, 0});
  GameObject& pusher = Ball({-3, 0}, 0.5f, 0, "pusher");
  pusher.GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
  // A second mover with the same path and nothing in its way, to tell what the movement itself
  // does from what the push does.
  GameObject& alone = Ball({-3, 10}, 0.5f, 0, "alone");
  alone.GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
  Steps(60);  // the ball at rest
  // 0.1 a step: 6 units a second, into the ball.
  for (int i = 1; i <= 30; ++i) {
    const Vec3 to{-3 + 0.1f * static_cast<float>(i), 0, 0};
    // Both balls have radius 0.5, so they touch when the pusher reaches x = -1, after 20 of the 30
    // moves. The remaining ten push, and the ball must pick up speed as if hit by something moving
    // at 6 units a second.
    pusher.transform().SetPosition(to);
    alone.transform().SetPosition({to.x, 10, 0});
    Steps(1);
    EXPECT_EQ(pusher.transform().position().x, to.x) << "exactly where it was put, step " << i;
    EXPECT_EQ(alone.transform().position(), (Vec3{to.x, 10, 0})) << "nothing in the way: as if put there";
    // The speed that pushes others comes from the change of position and must not show up as the
    // body's own velocity, or it would go on drifting after the game stops moving it.
    EXPECT_EQ(alone.GetComponent<Rigidbody2D>()->velocity(), (Vec2{0, 0})) << "its own velocity stays";
  }
  EXPECT_GT(ball.GetComponent<Rigidbody2D>()->velocity().x, 3) << "pushed as by a moving body";
}

TEST_F(Physics2DTest, ParentMovesAChildBody) {
  GameObject& holder = engine.scene().CreateObject("holder");
  GameObject& o = Ball({0, 0});
  o.transform().SetParent(&holder);
  o.GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
  // Only the holder is touched. The query right after it must find the child's collider moved
  // along, with no step in between.
  holder.transform().SetPosition({3, 4, 0});
  EXPECT_EQ(physics.OverlapCircle({3, 4}, 0.1f), o.GetComponent<Collider2D>());
}

// Bodies are read back in creation order: one written after its parent body
// moved is placed at its own pose in the world, whatever the one before it saw.
TEST_F(Physics2DTest, ABodyReadBackAfterItsParentBodyLandsAtItsOwnPose) {
  GameObject& parent = engine.scene().CreateObject("parent");
  GameObject& before = Ball({-3, 0}, 0.5f, 0, "before");
  before.transform().SetParent(&parent);
  parent.AddComponent<Rigidbody2D>();
  parent.AddComponent<CircleCollider2D>();
  GameObject& after = Ball({3, 0}, 0.5f, 0, "after");
  after.transform().SetParent(&parent);
  // Has no parent and falls freely, so its height after one step is the yardstick for the others.
  GameObject& free = Ball({6, 0}, 0.5f, 0, "free");
  Steps(1);
  const float fell = free.transform().position().y;
  ASSERT_LT(fell, 0);
  EXPECT_EQ(parent.transform().position().y, fell);
  EXPECT_NEAR(after.transform().position().x, 3, 1e-6f);
  // A local position worked out against the parent's old pose would count the fall twice once the
  // parent had moved as well. One step's fall is far larger than the tolerance, so that would
  // show.
  EXPECT_NEAR(after.transform().position().y, fell, 1e-6f) << "placed in the world, not in its parent as it was";
}

// The world hears of each change as it happens, not from a look at every
// object: each kind of change must still reach it before the next query.
TEST_F(Physics2DTest, EveryKindOfChangeReachesTheWorldBeforeTheNextQuery) {
  GameObject& grand = engine.scene().CreateObject("grand");
  GameObject& holder = engine.scene().CreateObject("holder", &grand);
  GameObject& wall = Box({0, 0}, {1, 1});
  wall.transform().SetParent(&holder);
  Collider2D* box = wall.GetComponent<Collider2D>();
  GameObject& other = engine.scene().CreateObject("other");

  grand.transform().SetPosition({5, 0, 0});  // an ancestor moves
  EXPECT_EQ(physics.OverlapCircle({5, 0}, 0.1f), box);
  // The 1 x 1 wall at x = 5 becomes 4 wide and spans 3 to 7, so a probe at 6.5, outside it before,
  // now hits.
  grand.transform().SetLocalScale(4);  // an ancestor scales
  EXPECT_EQ(physics.OverlapCircle({6.5f, 0}, 0.1f), box);
  other.transform().SetPosition({-5, 0, 0});
  // Passing false keeps the local pose, so the wall jumps to its new parent's place at x = -5 and
  // drops the old ancestor's scale.
  holder.transform().SetParent(&other, false);  // re-parented: follows its new parent from now on
  EXPECT_EQ(physics.OverlapCircle({-5, 0}, 0.1f), box);
  other.transform().SetPosition({-8, 0, 0});
  EXPECT_EQ(physics.OverlapCircle({-8, 0}, 0.1f), box);
  holder.SetActive(false);
  EXPECT_EQ(physics.OverlapCircle({-8, 0}, 0.1f), nullptr);
  holder.SetActive(true);
  EXPECT_EQ(physics.OverlapCircle({-8, 0}, 0.1f), box);
  engine.scene().Destroy(other);  // gone at once, though freed only at the end of the frame
  EXPECT_EQ(physics.OverlapCircle({-8, 0}, 0.1f), nullptr);
}

// A body asleep is read back again once anything wakes it: the game moving
// it, a velocity, or another body falling on it.
TEST_F(Physics2DTest, ASleepingBodyFollowsWhatWakesIt) {
  Box({0, -1}, {40, 1});
  GameObject& a = Ball({0, 0});
  GameObject& b = Ball({10, 0});
  // Five seconds, enough for both balls to settle and for Box2D to put them to sleep, which the
  // zero velocity checked below stands for.
  Steps(300);
  const auto* bodyA = a.GetComponent<Rigidbody2D>();
  ASSERT_NEAR(a.transform().position().y, 0, 0.02f);
  ASSERT_NEAR(bodyA->velocity().Length(), 0, 1e-6f) << "asleep";

  a.transform().SetPosition({0, 2, 0});
  Steps(30);
  EXPECT_LT(a.transform().position().y, 1.9f) << "put in the air, it falls";
  b.GetComponent<Rigidbody2D>()->SetVelocity({0, 5});
  Steps(5);
  EXPECT_GT(b.transform().position().y, 0.1f) << "thrown up";
  Steps(300);
  const float restX = a.transform().position().x;
  // Comes down 0.3 to the right of the sleeping ball's centre, so the hit pushes that ball to the
  // left. Its resting x is read beforehand.
  Ball({0.3f, 3});  // lands on one side of the sleeping ball and pushes it away
  Steps(120);
  EXPECT_LT(a.transform().position().x, restX - 0.1f);
}

// Box2D wakes a sleeping body that touches a woken one without telling: a
// row at rest, the first pushed, and the last must move where its body goes,
// also in the steps before any of their contacts ends.
TEST_F(Physics2DTest, ABodyWokenByATouchingOneIsReadBack) {
  Box({0, -1}, {40, 1});
  GameObject* row[3] = {&Ball({0, 0}), &Ball({0.99f, 0}), &Ball({1.98f, 0})};
  Steps(300);
  auto* first = row[0]->GetComponent<Rigidbody2D>();
  const auto* last = row[2]->GetComponent<Rigidbody2D>();
  ASSERT_EQ(last->velocity(), Vec2{}) << "asleep";
  const float restX = row[2]->transform().position().x;

  first->SetVelocity({8, 0});
  for (int step = 1; step <= 4; ++step) {
    Steps(1);
    ASSERT_GT(last->velocity().x, 0) << "pushed along the row, step " << step;
    const RaycastHit2D hit = physics.Raycast({10, 0}, {-1, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(row[2]->transform().position().x + 0.5f, hit.point.x, 1e-4f) << "step " << step;
  }
  EXPECT_GT(row[2]->transform().position().x, restX + 0.05f);
}

// Syncing shapes of one kind must not rebuild shapes of another: a rebuilt
// floor would begin its resting contacts again.
TEST_F(Physics2DTest, ARestingContactBeginsOnceWhateverElseSyncs) {
  GameObject& floor = Box({0, -1}, {20, 1});
  auto& log = floor.AddComponent<ContactLog>();
  Ball({0, 0});
  Steps(60);
  ASSERT_EQ(log.contacts.size(), 1u);
  for (int i = 0; i < 5; ++i) {
    // A new circle of a different radius each time gives the sync real work on circles while the
    // box only has its transform set to the same value.
    Ball({8, 5}, 0.2f + 0.1f * static_cast<float>(i));
    floor.transform().SetPosition({0, -1, 0});  // put again where it is: looked at again
    Steps(1);
  }
  // A rebuilt floor shape would report its contact with the resting ball as new, and the count
  // would rise above 1.
  EXPECT_EQ(log.contacts.size(), 1u) << "balls in the air touch nothing";
}

TEST_F(Physics2DTest, FirstContactsReachEveryComponentOfBothObjectsAfterTheStep) {
  GameObject& floor = Box({0, -1}, {20, 1}, 0, "floor");
  GameObject& ball = Ball({0, 1}, 0.5f, 0, "ball");
  auto& floorLog = floor.AddComponent<ContactLog>();
  auto& ballLog = ball.AddComponent<ContactLog>();
  // A second log on the same object checks that a contact goes to each component there, not just
  // to the first that takes it.
  auto& ballLog2 = ball.AddComponent<ContactLog>();
  // Changing the world from the callback: a new body, a collider switched
  // off, and queries (which sync). Box2D aborts on that while it is stepping.
  GameObject* spawned = nullptr;
  ballLog.onContact = [&](const Collision2D&) {
    // Placed high and off to the side, away from the falling ball, so it adds no contact to the
    // logs being counted.
    spawned = &Ball({8, 8});
    EXPECT_EQ(physics.OverlapCircle({8, 8}, 0.1f), spawned->GetComponent<Collider2D>());
    spawned->GetComponent<Collider2D>()->SetEnabled(false);
    EXPECT_EQ(physics.OverlapCircle({8, 8}, 0.1f), nullptr);
  };
  Steps(120);

  ASSERT_EQ(ballLog.contacts.size(), 1u) << "one first contact, however long they touch";
  EXPECT_EQ(ballLog2.contacts.size(), 1u);
  ASSERT_EQ(floorLog.contacts.size(), 1u);
  const Collision2D& seenByBall = ballLog.contacts[0];
  EXPECT_EQ(seenByBall.gameObject, &floor);
  EXPECT_EQ(seenByBall.collider, floor.GetComponent<Collider2D>());
  EXPECT_EQ(seenByBall.otherCollider, ball.GetComponent<Collider2D>());
  EXPECT_EQ(seenByBall.rigidbody, nullptr) << "the floor is static";
  EXPECT_EQ(seenByBall.otherRigidbody, ball.GetComponent<Rigidbody2D>());
  // The normal and the relative velocity are given from the receiver's side. The ball falls 1 unit
  // and arrives at about 4.4 units a second, so to it the floor seems to come up at that speed.
  EXPECT_LT(seenByBall.normal.y, -0.9f) << "from the ball towards the floor";
  EXPECT_GT(seenByBall.relativeVelocity.y, 1.0f) << "the floor rises towards the falling ball";
  EXPECT_EQ(floorLog.contacts[0].gameObject, &ball);
  ASSERT_NE(spawned, nullptr);
  EXPECT_TRUE(spawned->GetComponent<Rigidbody2D>()->IsInWorld());
  // It started at y = 8 above a floor that would hold it at about 0. Below 0 means that the body
  // kept falling although its collider was off.
  EXPECT_LT(spawned->transform().position().y, 0) << "falls without its collider";
}

TEST_F(Physics2DTest, LaterFirstContactsStillReachTheComponentsThatTakeThem) {
  // The body and collider beside the log take no contacts and are left out
  // after the first; the log still gets each later one.
  Box({0, -1}, {20, 1}, 0, "floor");
  GameObject& lower = Ball({0, 1}, 0.5f, 0, "lower");
  auto& log = lower.AddComponent<ContactLog>();
  Steps(60);
  ASSERT_EQ(log.contacts.size(), 1u);
  // Falls 2 units onto the lower ball, about 38 steps, so the contact comes well within the 60 run
  // next.
  GameObject& upper = Ball({0, 3}, 0.5f, 0, "upper");
  Steps(60);
  ASSERT_EQ(log.contacts.size(), 2u);
  EXPECT_EQ(log.contacts[1].gameObject, &upper);
}

TEST_F(Physics2DTest, DisabledColliderAndInactiveObjectTakeNoPart) {
  Box({0, -1}, {20, 1});
  GameObject& ghost = Ball({0, 1});
  auto& log = ghost.AddComponent<ContactLog>();
  ghost.GetComponent<Collider2D>()->SetEnabled(false);
  Steps(60);
  EXPECT_TRUE(log.contacts.empty());
  EXPECT_LT(ghost.transform().position().y, -2) << "falls through the floor";

  GameObject& hidden = Ball({5, 5});
  hidden.SetActive(false);
  EXPECT_EQ(physics.OverlapCircle({5, 5}, 1), nullptr);
  hidden.SetActive(true);
  EXPECT_NE(physics.OverlapCircle({5, 5}, 1), nullptr);
  Steps(10);  // falling
  hidden.SetActive(false);
  const Vec3 at = hidden.transform().position();
  Steps(10);
  EXPECT_FALSE(hidden.GetComponent<Rigidbody2D>()->IsInWorld());
  EXPECT_EQ(hidden.transform().position(), at) << "out of the world in mid-fall, it stays there";
}

TEST_F(Physics2DTest, OverlapCircleFiltersByLayerInCreationOrder) {
  GameObject& a = Ball({0.5f, 0}, 0.5f, 8, "a");
  GameObject& b = Ball({-0.5f, 0}, 0.5f, 3, "b");
  GameObject& c = Ball({0, 0.5f}, 0.5f, 8, "c");
  Ball({5, 0}, 0.5f, 8, "far");
  for (GameObject* o : {&a, &b, &c}) o->GetComponent<Rigidbody2D>()->SetSimulated(true);
  const struct {
    int mask;
    std::vector<GameObject*> expected;
  } cases[] = {
      {kAllLayers, {&a, &b, &c}},
      {1 << 8, {&a, &c}},
      {1 << 3, {&b}},
      {1 << 10, {}},
  };
  for (const auto& k : cases) {
    std::vector<GameObject*> got;
    // Turned into objects to compare with the expected list as it stands, which checks the order
    // as well as the members.
    for (Collider2D* col : physics.OverlapCircleAll({0, 0}, 0.2f, k.mask)) got.push_back(&col->gameObject());
    EXPECT_EQ(got, k.expected) << "mask " << k.mask;
  }
  // The probe covers x 2 to 4. The nearest ball on the left ends at 1 and the far one begins at
  // 4.5.
  EXPECT_EQ(physics.OverlapCircle({3, 0}, 1.0f), nullptr) << "nothing reaches x 3 by 1";
}

// A path's first overlap is the first centre at which OverlapCircleAll finds
// a collider: along drops between, onto and past a settled pile, a ball moved
// since the last step, a layer left out, an edge floor, and paths that rise
// or run sideways.
TEST_F(Physics2DTest, FirstOverlapAlongIsTheFirstCentreOverlapCircleAllFinds) {
  GameObject& floor = engine.scene().CreateObject("floor");
  floor.AddComponent<EdgeCollider2D>().points = {{-6, 0}, {0, -1}, {6, 0}};
  for (int i = 0; i < 8; ++i) Ball({-3.5f + i, 1.0f + 0.3f * static_cast<float>(i % 3)}, 0.5f, 8);
  GameObject& other = Ball({0.2f, 4}, 0.4f, 3, "other layer");
  Box({4.5f, 3}, {1, 0.5f}, 8);
  Steps(120);
  GameObject& moved = Ball({-2, 2}, 0.5f, 8, "moved");
  Steps(10);
  moved.transform().SetPosition({-5, 6, 0});  // not stepped since: found where it was put
  auto drop = [](float x, float y, float r) {  // as the game follows a drop, one fixed step at a time
    std::vector<Vec2> path;
    for (float v = 0; y > -3 - r;) {
      v += 1.0f / 60 * -58.86f;
      y += 1.0f / 60 * v;
      path.push_back({x, y});
    }
    return path;
  };
  std::vector<Vec2> rising, sideways;
  for (int i = 0; i < 60; ++i) rising.push_back({0.6f, -2 + 0.1f * static_cast<float>(i)});
  for (int i = 0; i < 60; ++i) sideways.push_back({-7 + 0.25f * static_cast<float>(i), 3});
  const struct {
    const char* what;
    std::vector<Vec2> path;
    float radius;
    int mask;
    bool meets;
  } cases[] = {
      {"onto the pile", drop(0.1f, 9, 0.5f), 0.5f, 1 << 8, true},
      {"onto the pile, every layer", drop(0.1f, 9, 0.5f), 0.5f, kAllLayers, true},
      {"grazing a ball's side", drop(-3.5f + 0.999f, 9, 0.001f), 0.001f, 1 << 8, true},
      {"between two balls", drop(-3.0f, 9, 0.01f), 0.01f, 1 << 8, true},
      {"onto the box", drop(4.5f, 9, 0.3f), 0.3f, 1 << 8, true},
      {"onto the moved ball", drop(-5, 9, 0.5f), 0.5f, 1 << 8, true},
      {"onto the floor alone", drop(5.8f, 9, 0.4f), 0.4f, kAllLayers, true},
      {"onto the other layer's ball", drop(other.transform().position().x, 9, 0.1f), 0.1f, 1 << 3, true},
      {"past everything", drop(20, 9, 0.5f), 0.5f, kAllLayers, false},
      {"onto no layer", drop(0.1f, 9, 0.5f), 0.5f, 1 << 10, false},
      {"rising through the floor", rising, 0.2f, kAllLayers, true},
      {"rising into the pile", rising, 0.2f, 1 << 8, true},
      {"sideways through the box", sideways, 0.1f, 1 << 8, true},
      {"no path", {}, 0.5f, kAllLayers, false},
      {"no radius", drop(0.1f, 9, 0.5f), -1, kAllLayers, false},
  };
  for (const auto& k : cases) {
    int expected = -1;
    std::vector<Collider2D*> found;
    for (std::size_t i = 0; i < k.path.size() && expected < 0; ++i)
      if (physics.OverlapCircleAll(k.path[i], k.radius, k.mask, found) > 0) expected = static_cast<int>(i);
    EXPECT_EQ(physics.FirstOverlapAlong(k.path, k.radius, k.mask), expected) << k.what;
    EXPECT_EQ(expected >= 1, k.meets) << k.what << ": met on the way, not at the start (" << expected << ")";
  }
}

TEST_F(Physics2DTest, RaycastFindsTheNearestOnItsLayers) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
  Ball({0, 10}, 0.5f, 8, "near");
  Ball({0, 20}, 0.5f, 8, "far");
  Ball({0, 5}, 0.5f, 2, "other layer");
  const struct {
    const char* what;
    Vec2 origin, dir;
    float distance;
    int mask;
    const char* hit;  // nullptr: miss
    float hitDistance;
  } cases[] = {
      {"largest float, mask 8", {0, 0}, {0, 1}, FLT_MAX, 1 << 8, "near", 9.5f},
      {"any layer", {0, 0}, {0, 1}, FLT_MAX, kAllLayers, "other layer", 4.5f},
      {"too short", {0, 0}, {0, 1}, 9.0f, 1 << 8, nullptr, 0},
      {"long but not cut", {0, 0}, {0, 1}, 5000.0f, 1 << 8, "near", 9.5f},
      {"just long enough to be cut", {0, -1000}, {0, 1}, 10001.0f, 1 << 8, "near", 1009.5f},
      {"pointing away", {0, 0}, {0, -1}, FLT_MAX, kAllLayers, nullptr, 0},
      {"from far away", {0, -1000}, {0, 1}, FLT_MAX, 1 << 8, "near", 1009.5f},
      {"unnormalised direction", {0, 15}, {0, 40}, FLT_MAX, 1 << 8, "far", 4.5f},
      {"origin inside a ball", {0, 20.2f}, {0, 1}, FLT_MAX, 1 << 8, "far", 0},
      {"no direction", {0, 0}, {0, 0}, FLT_MAX, kAllLayers, nullptr, 0},
      // Rays Box2D cannot measure: none is cast, nothing aborts.
      {"origin not a number", {kNaN, 0}, {0, 1}, FLT_MAX, kAllLayers, nullptr, 0},
      {"origin infinitely far", {0, -kInf}, {0, 1}, FLT_MAX, kAllLayers, nullptr, 0},
      {"direction not a number", {0, 0}, {kNaN, 1}, FLT_MAX, kAllLayers, nullptr, 0},
      {"direction infinite", {0, 0}, {0, kInf}, FLT_MAX, kAllLayers, nullptr, 0},
      {"too short to leave a far origin", {0, 1e30f}, {0, -1}, 17.0f, kAllLayers, nullptr, 0},
      {"too short to measure", {0, 0}, {0, 1}, 1e-30f, kAllLayers, nullptr, 0},
  };
  // Then with a static collider away from every ray: the balls lie beyond its
  // bounds, and the ray must still reach them.
  for (const char* world : {"balls only", "and a wall aside"}) {
    if (world != std::string_view("balls only")) Box({30, 0}, {1, 1}, 2, "wall");
    for (const auto& c : cases) {
      const RaycastHit2D hit = physics.Raycast(c.origin, c.dir, c.distance, c.mask);
      if (!c.hit) {
        EXPECT_FALSE(hit) << c.what << ", " << world;
        continue;
      }
      ASSERT_TRUE(hit) << c.what << ", " << world;
      EXPECT_EQ(hit.collider->gameObject().name(), c.hit) << c.what << ", " << world;
      EXPECT_NEAR(hit.distance, c.hitDistance, c.hitDistance * 1e-6f + 1e-3f) << c.what << ", " << world;
    }
  }
}

// A ray is cut just past what the last one hit, when that is in its way
// again. Rays swept across a pile, some after a change to what the one before
// hit, find what Box2D's cast of the whole ray finds, to the bit.
TEST_F(Physics2DTest, ARayCastAgainFindsWhatTheWholeRayMeetsWhateverBecameOfTheLastHit) {
  struct WholeRay : b2RayCastCallback {
    int mask = kAllLayers;
    float fraction = 2;
    b2Vec2 point{}, normal{};
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float frac) override {
      const int layer = reinterpret_cast<const Collider2D*>(f->GetUserData().pointer)->gameObject().layer;
      if ((mask >> layer & 1) == 0) return -1;
      if (frac < fraction) std::tie(fraction, point, normal) = std::tuple(frac, p, n);
      return frac;
    }
  };
  Box({0, -0.5f}, {20, 1}, 2, "floor");
  const struct {
    const char* what;
    std::function<void(GameObject& hit)> change;
    int mask;
  } changes[] = {
      {"nothing", [](GameObject&) {}, kAllLayers},
      {"it moved aside", [](GameObject& o) { o.transform().SetPosition(o.transform().position() + Vec3{9, 0, 0}); },
       kAllLayers},
      {"it moved up", [](GameObject& o) { o.transform().SetPosition(o.transform().position() + Vec3{0, 2, 0}); },
       kAllLayers},
      {"it was switched off", [](GameObject& o) { o.SetActive(false); }, kAllLayers},
      {"its collider was switched off", [](GameObject& o) { o.GetComponent<CircleCollider2D>()->SetEnabled(false); },
       kAllLayers},
      {"its body is not simulated", [](GameObject& o) { o.GetComponent<Rigidbody2D>()->SetSimulated(false); },
       kAllLayers},
      {"it shrank", [](GameObject& o) { o.transform().SetLocalScale(0.3f); }, kAllLayers},
      {"it was destroyed", [this](GameObject& o) {
         engine.scene().Destroy(o);
         engine.scene().FlushDestroyed();
       }, kAllLayers},
      {"it is on a layer the next ray does not see", [](GameObject&) {}, 1 << 8},
      {"the pile stepped on", [this](GameObject&) { Steps(5); }, 1 << 9},
  };
  int rays = 0, hits = 0;
  std::vector<GameObject*> pile;
  for (const auto& c : changes)
    for (const float slope : {-0.05f, 0.0f, 0.05f}) {
      for (GameObject* o : pile) engine.scene().Destroy(*o);
      engine.scene().FlushDestroyed();
      pile.clear();
      for (int i = 0; i < 60; ++i)
        pile.push_back(&Ball({-5.0f + static_cast<float>(i % 10) * 1.1f + static_cast<float>(i % 3) * 0.05f,
                              0.6f + static_cast<float>(i / 10) * 1.3f},
                             0.35f + static_cast<float>(i % 4) * 0.06f, 8 + i % 2));
      Steps(30);
      const Vec2 dir{slope, -1};
      for (float x = -5.7f; x < 5.7f; x += 0.29f) {
        const Vec2 origin{x, 14};
        const RaycastHit2D first = physics.Raycast(origin, dir, 100, c.mask);
        // Every other ray after a change: the rest sweep on over a pile that holds.
        if (first && first.collider->gameObject().layer != 2 && ++rays % 2 == 0) {
          GameObject& o = first.collider->gameObject();
          if (c.what == std::string_view("it was destroyed")) std::erase(pile, &o);
          c.change(o);
        }
        for (const int mask : {c.mask, kAllLayers, 1 << 2}) {
          const RaycastHit2D hit = physics.Raycast(origin, dir, 100, mask);
          WholeRay whole;
          whole.mask = mask;
          const Vec2 unit = dir / dir.Length();
          physics.box2dWorld().RayCast(&whole, {origin.x, origin.y}, {origin.x + unit.x * 100, origin.y + unit.y * 100});
          ASSERT_EQ(bool(hit), whole.fraction <= 1) << c.what << " at x " << x << ", mask " << mask;
          if (!hit) continue;
          hits += hit.collider->gameObject().layer != 2;
          EXPECT_EQ(std::bit_cast<std::uint64_t>(hit.point), std::bit_cast<std::uint64_t>(whole.point))
              << c.what << " at x " << x << ", mask " << mask;
          EXPECT_EQ(std::bit_cast<std::uint64_t>(hit.normal), std::bit_cast<std::uint64_t>(whole.normal))
              << c.what << " at x " << x << ", mask " << mask;
        }
      }
    }
  EXPECT_GT(hits, rays) << "most rays that may meet a ball meet one";
}

TEST_F(Physics2DTest, CollidersScaleWithTheLossyScale) {
  GameObject& parent = engine.scene().CreateObject("parent");
  parent.transform().SetLocalScale(2);
  GameObject& o = Ball({0, 0});
  o.transform().SetParent(&parent, false);
  o.transform().SetLocalScale(1.5f);  // radius 0.5 x 3 = 1.5
  // A circle of radius 0 probes a single point, so 1.45 and 1.55 pin the scaled radius of 1.5 from
  // both sides.
  EXPECT_NE(physics.OverlapCircle({1.45f, 0}, 0.0f), nullptr);
  EXPECT_EQ(physics.OverlapCircle({1.55f, 0}, 0.0f), nullptr);
  o.transform().SetLocalScale(1);  // back to 1.0
  EXPECT_EQ(physics.OverlapCircle({1.05f, 0}, 0.0f), nullptr);

  GameObject& box = Box({10, 0}, {1, 1});
  // Only the width grows: the box reaches from 8 to 12 in x but still just 0.5 up, so the point at
  // height 0.6 is outside.
  box.transform().SetLocalScale(Vec3{4, 1, 1});
  EXPECT_NE(physics.OverlapCircle({11.9f, 0}, 0.0f), nullptr);
  EXPECT_EQ(physics.OverlapCircle({10, 0.6f}, 0.0f), nullptr);
}

TEST_F(Physics2DTest, BallRestsOnAnEdgeFloor) {
  GameObject& floor = engine.scene().CreateObject("floor");
  floor.AddComponent<EdgeCollider2D>().points = {{-5, 0}, {0, -1}, {5, 0}};
  GameObject& o = Ball({0, 3});
  Steps(240);
  EXPECT_NEAR(o.transform().position().x, 0, 0.05f) << "rolled into the dip";
  // Both sides of the dip have slope 0.2. A ball touching both has its centre radius / cos(slope
  // angle) above the lowest point, 0.51 here, so it rests at about y = -0.49.
  EXPECT_NEAR(o.transform().position().y, -1 + 0.5f / std::cos(std::atan(0.2f)), 0.05f);
}

TEST_F(Physics2DTest, PoolReuseRestoresTheAuthoredBody) {
  Prefab prefab{"ball", [](GameObject& root) {
                  root.AddComponent<Rigidbody2D>().SetGravityScale(1.5f);
                  root.AddComponent<CircleCollider2D>();
                }};
  GameObject& o = engine.pool().Take(prefab, {0, 0, 0}, Quat::Identity(), nullptr);
  auto& rb = *o.GetComponent<Rigidbody2D>();
  // Everything the previous owner might leave behind is changed, so the checks below can tell what
  // reuse puts back from what it leaves alone.
  rb.SetGravityScale(6);
  rb.SetBodyType(RigidbodyType2D::Kinematic);
  rb.SetSimulated(false);
  rb.SetVelocity({3, 3});
  engine.pool().Give(o);
  GameObject& again = engine.pool().Take(prefab, {1, 0, 0}, Quat::Identity(), nullptr);
  ASSERT_EQ(&again, &o);
  EXPECT_EQ(rb.gravityScale(), 1.5f);
  EXPECT_EQ(rb.velocity(), Vec2(0, 0));
  EXPECT_EQ(rb.bodyType(), RigidbodyType2D::Kinematic) << "left to the owner";
  rb.SetSimulated(true);
  Steps(1);
  // A leftover velocity of 3 would have moved the body by 0.05 in this step, far beyond the
  // tolerance.
  EXPECT_NEAR(o.transform().position().x, 1, 1e-5f) << "placed where the pool put it";
}

// Bodies leaving or changing while they touch others, and a world made anew:
// nothing of the old ones is read or replayed afterwards.
TEST_F(Physics2DTest, AnObjectThePoolDidNotHandOutGoesWhileTouchingAnother) {
  Box({0, -1}, {20, 1});
  GameObject& stray = Ball({0, 0}, 0.5f, 0, "stray");
  GameObject& other = Ball({0.99f, 0});
  auto& log = other.AddComponent<ContactLog>();
  Steps(30);
  ASSERT_EQ(log.contacts.size(), 2u) << "on the floor and against the stray";
  engine.pool().Give(stray);  // not the pool's: destroyed, and its contacts end
  engine.scene().FlushDestroyed();
  Steps(30);
  EXPECT_EQ(physics.OverlapCircle({-0.2f, 0}, 0.1f), nullptr);
  EXPECT_NEAR(other.transform().position().y, 0, 0.02f);
}

TEST_F(Physics2DTest, AStaticColliderGivenABodyFallsWithIt) {
  GameObject& crate = Box({0, 5}, {1, 1});
  Steps(1);
  auto& rb = crate.AddComponent<Rigidbody2D>();  // its static body goes
  Steps(60);
  EXPECT_TRUE(rb.IsInWorld());
  EXPECT_LT(crate.transform().position().y, 0.5f);
  EXPECT_EQ(physics.OverlapCircle({0, 5}, 0.1f), nullptr);
}

TEST_F(Physics2DTest, AKinematicMoveBeforeAFreshStartIsNotReplayedInTheNewWorld) {
  physics.SetGravity({0, 0});
  GameObject& paddle = Ball({0, 0}, 0.5f, 0, "paddle");
  paddle.GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
  GameObject& probe = Ball({0.89f, 0}, 0.4f, 0, "probe");  // against the paddle
  physics.SyncTransforms();
  paddle.transform().SetPosition({2, 0, 0});  // clear of the probe
  physics.SyncTransforms();
  engine.StartAfresh();
  Steps(1);
  EXPECT_NEAR(probe.GetComponent<Rigidbody2D>()->velocity().Length(), 0, 1e-3f) << "the paddle starts at 2";
  EXPECT_NEAR(probe.transform().position().x, 0.89f, 0.01f);
  EXPECT_EQ(paddle.transform().position().x, 2);
}

TEST(Physics2DDeterminism, SamePileTwiceBitForBit) {
  // Each run builds its own store, engine and world, so nothing can carry over from the first to
  // the second.
  auto run = [] {
    MemorySettingsStore store;
    Engine engine(store);
    Physics2D physics(engine);
    GameObject& floor = engine.scene().CreateObject("floor");
    floor.transform().SetPosition({0, -10, 0});
    floor.AddComponent<BoxCollider2D>().size = {12, 1};
    std::vector<GameObject*> balls;
    engine.random().Seed(7);
    for (int i = 0; i < 60; ++i) {
      GameObject& b = engine.scene().CreateObject("b");
      // The draws inside the braces are made left to right, as the language requires of a braced
      // list, so x and y always get the same numbers from the seed.
      b.transform().SetPosition({engine.random().Float(-5, 5), engine.random().Float(-8, 4), 0});
      b.AddComponent<Rigidbody2D>();
      b.AddComponent<CircleCollider2D>().radius = engine.random().Float(0.5f, 0.75f);
      balls.push_back(&b);
    }
    // Here the engine drives the physics through its own fixed steps, so the timing of frames is
    // part of what has to repeat.
    engine.Run(180);
    std::vector<float> out;
    for (GameObject* b : balls) {
      out.push_back(b->transform().position().x);
      out.push_back(b->transform().position().y);
      out.push_back(b->transform().rotation().z);
    }
    return out;
  };
  const std::vector<float> first = run();
  const std::vector<float> second = run();
  ASSERT_EQ(first.size(), second.size());
  // Compares bytes, which is stricter than comparing floats: 0 and -0 count as different. The
  // sizes are asserted first so that memcmp stays within both buffers.
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

TEST(Physics2DDeterminism, AWorldStartedAfreshStepsAsANewOne) {
  // The same pile dropped on the same floor after a first frame, in a new
  // engine and in one whose world has stepped and lost other balls first;
  // `afresh`: the engine starts afresh before the pile comes.
  auto pile = [](bool withHistory, bool afresh) {
    MemorySettingsStore store;
    Engine engine(store);
    Physics2D physics(engine);
    GameObject& floor = engine.scene().CreateObject("floor");
    floor.transform().SetPosition({0, -10, 0});
    floor.AddComponent<BoxCollider2D>().size = {12, 1};
    auto ball = [&](Vec2 at, float radius) {
      GameObject& b = engine.scene().CreateObject("b");
      b.transform().SetPosition(at);
      b.AddComponent<Rigidbody2D>();
      b.AddComponent<CircleCollider2D>().radius = radius;
      return &b;
    };
    // The first frame runs at time 0 without a fixed step, so each variant enters what follows
    // from the same kind of start.
    engine.Run(1);
    if (withHistory) {
      engine.random().Seed(3);
      std::vector<GameObject*> old;
      for (int i = 0; i < 70; ++i) old.push_back(ball({engine.random().Float(-5, 5), engine.random().Float(-8, 4)}, 0.6f));
      engine.Run(90);
      // Only marked here; the frames run next carry the destruction out, so the world has really
      // lost these bodies before the pile comes.
      for (GameObject* b : old) engine.scene().Destroy(*b);
      engine.Run(7);  // an odd number of frames: the cadence is off the new one's
    }
    if (afresh) engine.StartAfresh();
    // Seeded again after any history, so the pile gets the same positions and radii however many
    // numbers were drawn before.
    engine.random().Seed(7);
    std::vector<GameObject*> balls;
    for (int i = 0; i < 60; ++i) {
      // Drawn into a local first because the order in which function arguments are evaluated is
      // not fixed; passing all the draws in one call could swap position and radius between
      // compilers.
      const platform::Vec2 at{engine.random().Float(-5, 5), engine.random().Float(-8, 4)};
      balls.push_back(ball(at, engine.random().Float(0.5f, 0.75f)));
    }
    engine.Run(180);
    std::vector<float> out;
    for (GameObject* b : balls) out.insert(out.end(), {b->transform().position().x, b->transform().position().y});
    return out;
  };
  const std::vector<float> fresh = pile(false, true);
  const std::vector<float> afresh = pile(true, true);
  ASSERT_EQ(afresh.size(), fresh.size());
  EXPECT_EQ(std::memcmp(afresh.data(), fresh.data(), fresh.size() * sizeof(float)), 0);
  const std::vector<float> stale = pile(true, false);
  // The counter-check: with the history kept, the results must differ. If they did not, the
  // equality above would say nothing about starting afresh.
  EXPECT_NE(std::memcmp(stale.data(), fresh.data(), fresh.size() * sizeof(float)), 0)
      << "without starting afresh the old world's history shows";
}

// No Physics2D is built on this engine, so the body has no world to be in: its velocity is kept as
// set and moves nothing over ten frames.
TEST(Physics2DWithoutWorld, ComponentsAreJustData) {
  MemorySettingsStore store;
  Engine engine(store);
  GameObject& o = engine.scene().CreateObject("o");
  auto& rb = o.AddComponent<Rigidbody2D>();
  o.AddComponent<CircleCollider2D>();
  rb.SetVelocity({1, 2});
  engine.Run(10);
  EXPECT_EQ(rb.velocity(), Vec2(1, 2));
  EXPECT_EQ(o.transform().position(), Vec3(0, 0, 0));
  EXPECT_FALSE(rb.IsInWorld());
}

// The bench replays the game's bodies from what the watch hears before each
// step: every body once when it starts watching, then only those a sync made
// or changed (entering, leaving), those destroyed, and a new world.
TEST_F(Physics2DTest, AStepWatchHearsOfBodiesMadeChangedAndDestroyedAndOfANewWorld) {
  struct Heard {
    bool fresh;
    int bodies;                     // in the world then
    std::vector<bool> synced;       // each synced body (once): whether it is in the world
    std::size_t destroyed;
  };
  struct Watch : Physics2D::StepWatch {
    std::vector<Heard> heard;
    void BeforeStep(const b2World& world, float, bool fresh, const std::vector<const b2Body*>& destroyed,
                    const std::vector<b2Body*>& synced) override {
      Heard h{fresh, world.GetBodyCount(), {}, destroyed.size()};
      std::vector<b2Body*> once;
      for (b2Body* b : synced)
        if (b && std::find(once.begin(), once.end(), b) == once.end()) once.push_back(b);
      for (const b2Body* b : once) h.synced.push_back(b->IsEnabled());
      heard.push_back(h);
    }
  } watch;
  Box({0, -1}, {10, 1});
  GameObject& ball = Ball({0, 2});
  Steps(1);
  physics.WatchSteps(&watch);
  Steps(2);  // every body, then none: the ball falls, and nobody moved it
  ball.SetActive(false);
  Steps(1);
  ball.SetActive(true);
  Steps(1);
  engine.scene().Destroy(ball);
  engine.scene().FlushDestroyed();
  Steps(1);
  engine.StartAfresh();
  Steps(1);
  physics.WatchSteps(nullptr);
  Steps(1);
  const std::vector<Heard> want = {{true, 2, {true, true}, 0},  {false, 2, {}, 0},
                                   {false, 2, {false}, 0},      {false, 2, {true}, 0},
                                   {false, 1, {}, 1},           {true, 1, {true}, 0}};
  ASSERT_EQ(watch.heard.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(watch.heard[i].fresh, want[i].fresh) << "step " << i;
    EXPECT_EQ(watch.heard[i].bodies, want[i].bodies) << "step " << i;
    EXPECT_EQ(watch.heard[i].synced, want[i].synced) << "step " << i;
    EXPECT_EQ(watch.heard[i].destroyed, want[i].destroyed) << "step " << i;
  }
}
