// 3D bodies: they move in world space under any parent, and a move by the
// game, of the body or of an ancestor, is where they go on from.
#include <gtest/gtest.h>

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
