// Box2D as this project builds it: its heap memory comes through the engine's
// blocks (its settings header), and a busy world steps to the same bits on
// every build.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/physics/box2d_blocks.h"
#include "platform/physics/circle_overlap.h"

using namespace platform;

namespace {

TEST(Box2DSettingsTest, AWorldTakesAndGivesBackItsMemoryThroughTheEnginesBlocks) {
  const std::size_t before = box2d_blocks::InUse();
  {
    b2World world({0, -10});
    const std::size_t made = box2d_blocks::InUse();
    EXPECT_GT(made, before) << "the world's chunk list and trees";
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    for (int i = 0; i < 200; ++i) {
      def.position.Set(static_cast<float>(i % 20), static_cast<float>(i / 20));
      world.CreateBody(&def)->CreateFixture(&circle, 1);
    }
    world.Step(1.0f / 60, 8, 3);
    EXPECT_GT(box2d_blocks::InUse(), made) << "bodies, fixtures and contacts fill more chunks";
  }
  EXPECT_EQ(box2d_blocks::InUse(), before) << "every block given back";
}

/// FNV-1a over the bits of each body's pose and motion, in the order made.
std::uint64_t StateHash(const std::vector<b2Body*>& bodies) {
  std::uint64_t h = 14695981039346656037u;
  auto add = [&](float f) {
    for (std::uint32_t bits = std::bit_cast<std::uint32_t>(f), i = 0; i < 4; ++i, bits >>= 8)
      h = (h ^ (bits & 0xffu)) * 1099511628211u;
  };
  for (const b2Body* b : bodies) {
    add(b->GetPosition().x);
    add(b->GetPosition().y);
    add(b->GetAngle());
    add(b->GetTransform().q.s);
    add(b->GetTransform().q.c);
    add(b->GetLinearVelocity().x);
    add(b->GetLinearVelocity().y);
    add(b->GetAngularVelocity());
  }
  return h;
}

TEST(Box2DSettingsTest, ABusyWorldStepsToTheSameBitsOnEveryBuildPinned) {
  // 400 boxes, triangles and off-centre circles, turned, in a box stirred by a
  // turning paddle for the first 1,500 steps, then left to come to rest:
  // bodies turn (b2Rot's sine and cosine) and contacts are solved throughout. GCC, clang and the sanitizer builds must agree with the
  // pinned hash; FMA contraction or a C library's sinf would not.
  b2World world({0, -10});
  b2BodyDef still;
  b2Body* box = world.CreateBody(&still);
  b2PolygonShape wall;
  wall.SetAsBox(12, 0.5f, {0, -0.5f}, 0);
  box->CreateFixture(&wall, 0);
  for (const float x : {-12.0f, 12.0f}) {
    wall.SetAsBox(0.5f, 30, {x, 30}, 0);
    box->CreateFixture(&wall, 0);
  }
  b2BodyDef paddleDef;
  paddleDef.type = b2_kinematicBody;
  paddleDef.position.Set(0, 4);
  paddleDef.angularVelocity = 0.9f;
  b2Body* paddle = world.CreateBody(&paddleDef);
  b2PolygonShape blade;
  blade.SetAsBox(7, 0.25f);
  paddle->CreateFixture(&blade, 0);

  std::vector<b2Body*> bodies{paddle};
  b2PolygonShape square, triangle;
  const b2Vec2 corners[] = {{-0.4f, -0.3f}, {0.45f, -0.25f}, {0.05f, 0.4f}};
  triangle.Set(corners, 3);
  b2CircleShape ball;
  ball.m_p.Set(0.1f, -0.05f);
  for (int i = 0; i < 400; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(-10.5f + static_cast<float>(i % 20) * 1.1f, 9 + static_cast<float>(i / 20) * 1.2f);
    def.angle = static_cast<float>(i) * 0.37f;
    def.angularVelocity = static_cast<float>(i % 7) - 3;
    b2Body* b = world.CreateBody(&def);
    b2FixtureDef fixture;
    fixture.density = 1 + static_cast<float>(i % 3) * 0.5f;
    fixture.friction = 0.4f;
    fixture.restitution = i % 5 == 0 ? 0.3f : 0.0f;
    switch (i % 3) {
      case 0:
        square.SetAsBox(0.3f + static_cast<float>(i % 4) * 0.05f, 0.25f);
        fixture.shape = &square;
        break;
      case 1: fixture.shape = &triangle; break;
      default:
        ball.m_radius = 0.3f + static_cast<float>(i % 5) * 0.03f;
        fixture.shape = &ball;
    }
    b->CreateFixture(&fixture);
    bodies.push_back(b);
  }
  for (int step = 0; step < 10000; ++step) {
    if (step == 1500) paddle->SetAngularVelocity(0);
    world.Step(1.0f / 60, 8, 3);
  }
  EXPECT_GT(paddle->GetAngle(), 20) << "the paddle turned past three turns";
  EXPECT_EQ(StateHash(bodies), 0x3f2f291864153161u) << std::hex << StateHash(bodies);
}

// Two circles at random, and each pair again moved along a line through the
// point where Box2D's answer turns, a unit in the last place at a time: the
// shortcut answers as b2TestOverlap does in every case.
TEST(CircleOverlapTest, AnswersAsBox2DsOverlapTestToTheBitTouchingBoundaryIncluded) {
  const b2Rot unturned(0);
  const b2Transform world = WorldFrame();
  EXPECT_EQ(std::bit_cast<std::uint32_t>(world.q.s), std::bit_cast<std::uint32_t>(unturned.s));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(world.q.c), std::bit_cast<std::uint32_t>(unturned.c));

  std::mt19937 random(2027);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  struct Pair {
    b2CircleShape a, b;
    b2Transform xfA, xfB;
  };
  auto box2d = [](const Pair& p) { return b2TestOverlap(&p.a, 0, &p.b, 0, p.xfA, p.xfB); };
  auto ours = [](const Pair& p) { return CirclesOverlap(p.a, p.xfA, p.b, p.xfB); };
  auto place = [&](float spread) {
    Pair p;
    const bool framed = random() % 2 == 0;  // A in the world frame, as the queries have it
    p.a.m_radius = random() % 8 == 0 ? 0.0f : uniform(0, 2);
    p.b.m_radius = random() % 8 == 0 ? 0.0f : uniform(0, 2);
    p.a.m_p = framed ? b2Vec2(uniform(-40, 40), uniform(-40, 40)) : b2Vec2(uniform(-1, 1), uniform(-1, 1));
    p.b.m_p = random() % 2 ? b2Vec2_zero : b2Vec2(uniform(-1, 1), uniform(-1, 1));
    p.xfA = framed ? world : b2Transform(b2Vec2(uniform(-40, 40), uniform(-40, 40)), b2Rot(uniform(-7, 7)));
    const float turn = uniform(-7, 7), reach = (p.a.m_radius + p.b.m_radius) * uniform(0, spread);
    const b2Vec2 centreA = b2Mul(p.xfA, p.a.m_p);
    p.xfB.Set(centreA + reach * b2Vec2(std::cos(turn), std::sin(turn)), uniform(-7, 7));
    return p;
  };
  int cases = 0, disagree = 0, overlapping = 0, turns = 0;
  auto check = [&](const Pair& p) {
    ++cases;
    const bool expected = box2d(p);
    overlapping += expected;
    disagree += ours(p) != expected;
  };
  for (int i = 0; i < 100000; ++i) check(place(2));
  // Each pair slid along x from overlapping to apart; the turning point found
  // by halving, and 48 units in the last place either side of it.
  for (int i = 0; i < 4000; ++i) {
    Pair p = place(0.2f);
    if (!box2d(p)) continue;
    Pair apart = p;
    apart.xfB.p.x += (p.a.m_radius + p.b.m_radius + 1) * (i % 2 ? 1.0f : -1.0f) + (i % 2 ? 1.0f : -1.0f);
    if (box2d(apart)) continue;
    float in = p.xfB.p.x, out = apart.xfB.p.x;
    for (int k = 0; k < 100; ++k) {
      const float mid = in + (out - in) * 0.5f;
      if (mid == in || mid == out) break;
      p.xfB.p.x = mid;
      (box2d(p) ? in : out) = mid;
    }
    p.xfB.p.x = in;
    for (int k = 0; k < 48; ++k) p.xfB.p.x = std::nextafter(p.xfB.p.x, in > out ? INFINITY : -INFINITY);
    bool was = box2d(p);
    for (int k = 0; k < 97; ++k, p.xfB.p.x = std::nextafter(p.xfB.p.x, out)) {
      turns += box2d(p) != was;
      was = box2d(p);
      check(p);
    }
  }
  // Centres together or a few epsilon apart, radii of nothing.
  for (const float gap : {0.0f, b2_epsilon * 0.5f, b2_epsilon, b2_epsilon * 2, b2_epsilon * 9.5f, b2_epsilon * 10,
                          b2_epsilon * 10.5f, b2_epsilon * 20})
    for (const float r : {0.0f, b2_epsilon, 0.5f}) {
      Pair p;
      p.a.m_radius = p.b.m_radius = r;
      p.xfA = world;
      p.xfB.Set(b2Vec2(2 * r + gap, 0), 0);
      check(p);
    }
  EXPECT_EQ(disagree, 0) << "of " << cases;
  EXPECT_GT(overlapping, cases / 4) << "both answers are asked for";
  EXPECT_LT(overlapping, cases * 3 / 4);
  EXPECT_GT(turns, 3000) << "the boundary is crossed in most slides";
}

}  // namespace
