// Box2D as this project builds it: its heap memory comes through the engine's
// blocks (its settings header), and a busy world steps to the same bits on
// every build.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "platform/physics/box2d_blocks.h"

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

}  // namespace
