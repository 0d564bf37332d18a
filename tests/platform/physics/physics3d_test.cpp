// 3D bodies: they move in world space under any parent, and a move by the
// game, of the body or of an ancestor, is where they go on from.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>

#include "platform/core/engine.h"
#include "platform/physics/physics3d.h"
#include "platform/store/settings_store.h"

using namespace platform;

namespace {

void ExpectNear(Vec3 actual, Vec3 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

}  // namespace

TEST(Physics3DTest, ABodyUnderATurnedScaledParentGoesOnFromWhereTheGameMovedIt) {
  MemorySettingsStore store;
  Engine engine{store};
  Scene& scene = engine.scene();
  auto body = [&](GameObject* parent) -> Transform& {
    GameObject& o = scene.CreateObject("body", parent);
    auto& rb = o.AddComponent<Rigidbody>();
    rb.useGravity = false;
    rb.velocity = {1, 0.5f, 0};
    return o.transform();
  };
  GameObject& parent = scene.CreateObject("parent");
  parent.transform().SetLocalPosition({10, 0, 0});
  parent.transform().SetLocalRotation(Quat::AboutZ(1.5707964f));
  parent.transform().SetLocalScale(2);
  Transform& child = body(&parent);
  Transform& free = body(nullptr);  // the same motion at the root, for reference
  child.SetPosition({10, 0, 0});

  engine.Run(30);
  const Vec3 travelled = free.position();
  ASSERT_GT(travelled.x, 0.2f) << "the bodies moved";
  ExpectNear(child.position(), Vec3{10, 0, 0} + travelled, "in world space, whatever the parent's pose");

  child.SetPosition({10, 5, 0});
  engine.Run(30);
  ExpectNear(child.position(), Vec3{10, 5, 0} + free.position() - travelled, "from where the game put it");

  const Vec3 before = child.position() - free.position();
  parent.transform().SetLocalPosition({10, -5, 0});
  engine.Run(30);
  ExpectNear(child.position(), before + Vec3{0, -5, 0} + free.position(), "carried by its parent's move");
}

// A falling body writes the local position its world position makes under
// its parent, to the bit, whatever the chain above the parent is and whatever
// happens to it in the fall.
TEST(Physics3DTest, AFallingBodysLocalPositionIsItsWorldPositionSeenFromItsParentToTheBit) {
  const struct {
    const char* what;
    int ancestors;  // above the parent
    Vec3 offset;    // of the topmost one
    Quat turn;      // of the topmost one
    std::function<void(Transform& top)> midway;
  } cases[] = {
      {"a parent alone", 0, {}, Quat::Identity(), nullptr},
      {"under two ancestors at the origin", 2, {}, Quat::Identity(), nullptr},
      {"under an ancestor moved aside", 2, {0.5f, -2, 0}, Quat::Identity(), nullptr},
      {"under a turned ancestor", 1, {}, Quat::AboutZ(0.3f), nullptr},
      {"an ancestor at the origin moves in the fall", 2, {}, Quat::Identity(),
       [](Transform& top) { top.SetLocalPosition({0, 1, 0}); }},
      {"an ancestor turns in the fall", 1, {}, Quat::Identity(),
       [](Transform& top) { top.SetLocalRotation(Quat::AboutZ(-0.2f)); }},
      {"an ancestor comes to the origin in the fall", 1, {3, 0, 0}, Quat::Identity(),
       [](Transform& top) { top.SetLocalPosition({}); }},
  };
  for (const auto& c : cases) {
    MemorySettingsStore store;
    Engine engine{store};
    Scene& scene = engine.scene();
    GameObject* above = nullptr;
    Transform* top = nullptr;
    for (int i = 0; i < c.ancestors; ++i) {
      above = &scene.CreateObject("ancestor", above);
      if (!top) {
        top = &above->transform();
        top->SetLocalPosition(c.offset);
        top->SetLocalRotation(c.turn);
      }
    }
    GameObject& parent = scene.CreateObject("parent", above);
    parent.transform().SetLocalPosition({1.25f, 3.5f, -0.75f});
    parent.transform().SetLocalRotation(Quat::AboutZ(0.7f));
    parent.transform().SetLocalScale(1.3f);
    GameObject& piece = scene.CreateObject("piece", &parent);
    piece.transform().SetLocalPosition({-0.4f, 0.2f, 0.1f});
    auto& body = piece.AddComponent<Rigidbody>();
    body.velocity = {-1.5f, 2, -0.3f};
    scene.RunStarts();
    // It goes on from where it stands, then from where it put itself.
    Vec3 world = piece.transform().position(), velocity = body.velocity;
    const float dt = engine.fixedDeltaTime();
    for (int step = 0; step < 40; ++step) {
      if (step == 20 && c.midway) {
        c.midway(*top);
        world = piece.transform().position();
      }
      scene.RunFixedUpdates();
      velocity += Rigidbody::kGravity * dt;
      world = world + velocity * dt;
      const Vec3 local = piece.transform().localPosition(), expected = parent.transform().InverseTransformPoint(world);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(local.x), std::bit_cast<std::uint32_t>(expected.x)) << c.what << ", step " << step;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(local.y), std::bit_cast<std::uint32_t>(expected.y)) << c.what << ", step " << step;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(local.z), std::bit_cast<std::uint32_t>(expected.z)) << c.what << ", step " << step;
    }
  }
}
