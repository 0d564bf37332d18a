// Box2D as this project builds it: its heap memory comes through the engine's
// blocks (its settings header), and a busy world steps to the same bits on
// every build.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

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

}  // namespace
