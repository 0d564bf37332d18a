// Easing, range mapping, rounding and the shuffle, on the examples the game relies on.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "game/util/utils_easing.h"
#include "game/util/utils_math.h"
#include "game/util/utils_scene.h"
#include "platform/core/random.h"
#include "platform/core/render.h"
#include "platform/physics/physics3d.h"
#include "platform/store/settings_store.h"
#include "platform/ui/camera.h"
#include "platform/ui/ui.h"

using namespace game;
using platform::Bounds;
using platform::GameObject;
using platform::Vec3;

// Runs the whole easing table through 0 and 1, and asks the in-out curves for 0.5 at the halfway
// point, where their two halves meet. The inputs after the loop lie outside 0..1 on purpose: a
// clamp would turn EaseOutQuad(2) into 1, while the plain formula 1 - (1 - 2)^2 gives 0.
TEST(UtilsEasingTest, EndpointsMidpointsAndNoClamping) {
  struct Case {
    const char* name;
    float (*f)(float);
    bool inOut;
  } cases[] = {
      {"InQuad", UtilsEasing::EaseInQuad, false},       {"OutQuad", UtilsEasing::EaseOutQuad, false},
      {"InOutQuad", UtilsEasing::EaseInOutQuad, true},   {"InCubic", UtilsEasing::EaseInCubic, false},
      {"OutCubic", UtilsEasing::EaseOutCubic, false},    {"InOutCubic", UtilsEasing::EaseInOutCubic, true},
      {"InQuart", UtilsEasing::EaseInQuart, false},      {"OutQuart", UtilsEasing::EaseOutQuart, false},
      {"InOutQuart", UtilsEasing::EaseInOutQuart, true}, {"InQuint", UtilsEasing::EaseInQuint, false},
      {"OutQuint", UtilsEasing::EaseOutQuint, false},    {"InOutQuint", UtilsEasing::EaseInOutQuint, true},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.f(0), 0) << c.name;
    EXPECT_FLOAT_EQ(c.f(1), 1) << c.name;
    if (c.inOut) {
      EXPECT_FLOAT_EQ(c.f(0.5f), 0.5f) << c.name;
    }
  }
  EXPECT_FLOAT_EQ(UtilsEasing::EaseOutQuad(2), 0);
  EXPECT_FLOAT_EQ(UtilsEasing::EaseInQuad(-1), 1);
  // 1 - (1 - 0.5)^3 = 1 - 0.125 = 0.875, which tells the out curve from the in curve: that one
  // would give 0.125.
  EXPECT_FLOAT_EQ(UtilsEasing::EaseOutCubic(0.5f), 0.875f);
}

// Fractions are dropped rather than rounded or floored: 3 in 0..4 mapped to 0..10 is 7.5 and gives
// 7, and 1 in 0..3 mapped to 0..-10 is -3.33 and gives -3. Values beyond the source range
// extrapolate, so 15 in 0..10 gives 150, and a result too large for int stops at INT_MAX or
// INT_MIN.
TEST(UtilsMathTest, RangeMapIntCutsTowardZeroAndSaturates) {
  struct Case {
    // Source start and end, target start and end, the value, then the expected result; the first
    // five are in the order RangeMapInt takes them.
    int fs, fe, ts, te, v, want;
  } cases[] = {
      {0, 10, 0, 100, 5, 50},  {0, 3, 0, 10, 1, 3},    {0, 3, 0, -10, 1, -3}, {0, 10, 0, 100, 15, 150},
      {0, 4, 0, 10, 3, 7},     {5, 5, 7, 9, 5, 7},       // empty range, 0/0: toStart
      {5, 5, 7, 9, 6, INT_MAX},                          // empty range, x/0: saturates
      {0, 1, 0, INT_MAX, 3, INT_MAX}, {0, 1, 0, INT_MIN, 3, INT_MIN},
      {INT_MIN, INT_MAX, 0, 10, INT_MAX, 10},  // differences wider than int
  };
  for (const Case& c : cases)
    EXPECT_EQ(UtilsMath::RangeMapInt(c.fs, c.fe, c.ts, c.te, c.v), c.want)
        << c.fs << " " << c.fe << " " << c.ts << " " << c.te << " " << c.v;
  // The float version takes the value first, unlike RangeMapInt, which takes it last: 5 is halfway
  // through 0..10, so the result is halfway through 100..200.
  EXPECT_FLOAT_EQ(UtilsMath::RangeMapFloat(5, 0, 10, 100, 200), 150);
}

// Ties go to the even neighbour, so 2.5 becomes 2 but 3.5 becomes 4. A negative digit count rounds
// left of the decimal point: 1234 with -2 gives 1200. 0.125 is exact in binary, so at two digits
// it is a true tie (12.5 hundredths) and goes down to 0.12.
TEST(UtilsSceneTest, RoundFloatHalvesToEven) {
  struct Case {
    float v;
    int digits;
    float want;
  } cases[] = {{2.5f, 0, 2}, {3.5f, 0, 4}, {-2.5f, 0, -2}, {1.26f, 1, 1.3f}, {1234, -2, 1200}, {0.125f, 2, 0.12f},
               {-1.6f, 0, -2}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(UtilsScene::RoundFloat(c.v, c.digits), c.want) << c.v << " " << c.digits;
}

// The number of draws matters as much as the order, because every later value from the same
// generator shifts if a shuffle draws more or less. Four items take three draws; lists of none or
// one take none.
TEST(UtilsSceneTest, ShuffleDrawsOncePerPositionButTheLast) {
  platform::Random random;
  for (std::size_t n : {0u, 1u, 4u}) {
    std::vector<int> list(n);
    for (std::size_t i = 0; i < n; ++i) list[i] = static_cast<int>(i);
    const auto before = random.Draws();
    UtilsScene::Shuffle(list, random);
    // The sizes are unsigned, so n - 1 would wrap round for an empty list; the condition keeps
    // that case at 0.
    EXPECT_EQ(random.Draws() - before, n > 1 ? n - 1 : 0) << n;
    // Sorting must give back 0..n-1, which shows that the shuffle neither loses nor repeats an
    // element.
    std::vector<int> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(sorted[i], static_cast<int>(i));
  }
  // The same seed gives the same order, replayed by hand from the draws.
  random.Seed(7);
  std::vector<int> list{0, 1, 2, 3};
  UtilsScene::Shuffle(list, random);
  // A new generator built with seed 7 has to yield the same sequence as the one reseeded above, or
  // the replay could not match.
  platform::Random r(7);
  std::vector<int> want{0, 1, 2, 3};
  // Swaps position i with one drawn from i up to 3; the bound 4 is exclusive. The last position
  // has nothing left to swap with, hence three rounds for four items. Changing the direction or
  // the range of the shuffle breaks this expectation even if the result is still a fair
  // permutation.
  for (int i = 0; i < 3; ++i) std::swap(want[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(r.Int(i, 4))]);
  EXPECT_EQ(list, want);
}

// ------------------------------------------------------ bounds and colliders

namespace {

/// A bare engine with a small hierarchy: Root at (1, 0, 0), its child Arm at
/// local (0, 2, 0) scaled by 2, and Hidden, an inactive child of Root.
struct SceneHelpersTest : ::testing::Test {
  // Members are built in this order: the engine is constructed from the store, and the objects
  // live in the engine's scene. Keep the store first, so that it also outlives the engine.
  platform::MemorySettingsStore store;
  platform::Engine engine{store};
  GameObject& root = engine.scene().CreateObject("Root");
  GameObject& arm = engine.scene().CreateObject("Arm", &root);
  GameObject& hidden = engine.scene().CreateObject("Hidden", &root);

  // Arm therefore stands at (1, 2, 0) in the world, which the expected boxes below build on.
  SceneHelpersTest() {
    root.transform().SetLocalPosition({1, 0, 0});
    arm.transform().SetLocalPosition({0, 2, 0});
    arm.transform().SetLocalScale(2);
    hidden.SetActive(false);
  }
  // Static, so that the prefab builders further down, lambdas that capture nothing, can call it
  // too.
  static platform::Renderer& Draw(GameObject& o, platform::Shape shape, platform::Vec2 halfExtents) {
    auto& r = o.AddComponent<platform::Renderer>();
    r.shape = shape;
    r.halfExtents = halfExtents;
    return r;
  }
};

/// Authors more of the hierarchy, then wants this box.
struct BoundsCase {
  const char* what;
  // Run just before the measurement, on the scene as the earlier cases left it.
  std::function<void()> author;
  Bounds want;
};

// Compares centre and extents with a small tolerance, since scaling and rotation leave rounding
// errors; a plain equality would fail on the turned box.
void ExpectBounds(const Bounds& got, const Bounds& want, const char* what) {
  for (auto [g, w] : {std::pair{got.center, want.center}, {got.extents, want.extents}}) {
    EXPECT_NEAR(g.x, w.x, 1e-5f) << what;
    EXPECT_NEAR(g.y, w.y, 1e-5f) << what;
    EXPECT_NEAR(g.z, w.z, 1e-5f) << what;
  }
}

}  // namespace

TEST_F(SceneHelpersTest, CalculateBoundsJoinsTheActiveRenderersBelow) {
  using S = platform::Shape;
  // The cases build on each other, so their order matters. Root's box spans x 0..2 and y
  // -0.5..0.5. Arm's half extents (1, 0.25) double to (2, 0.5) around (1, 2), spanning x -1..3 and
  // y 1.5..2.5; joined, that is (-1, -0.5) to (3, 2.5). After the quarter turn Arm spans x
  // 0.5..1.5 and y 0..4, so Root alone sets the width.
  const BoundsCase cases[] = {
      {"no renderer: the empty box at the origin", [] {}, {}},
      {"the root's own box, where it stands", [&] { Draw(root, S::Box, {1, 0.5f}); }, {{1, 0, 0}, {1, 0.5f, 0}}},
      {"a scaled child joins it", [&] { Draw(arm, S::Box, {1, 0.25f}); }, Bounds::FromMinMax({-1, -0.5f, 0}, {3, 2.5f, 0})},
      {"an inactive child and a disabled renderer do not",
       [&] {
         // Both boxes are far larger than the expected one, so including either by mistake would
         // show.
         Draw(hidden, S::Box, {9, 9});
         Draw(arm, S::Box, {9, 9}).SetEnabled(false);
       },
       Bounds::FromMinMax({-1, -0.5f, 0}, {3, 2.5f, 0})},
      {"a turned object gives the box around its corners",
       [&] { arm.transform().SetLocalRotation(platform::Quat::AngleAxis(90, {0, 0, 1})); },
       Bounds::FromMinMax({0, -0.5f, 0}, {2, 4, 0})},
      {"a mesh is boxed by its vertices",
       [&] {
         GameObject& shard = engine.scene().CreateObject("Shard", &root);
         // With zero half extents, only the vertices can give this object a size. Seen from Root
         // at x = 1 they lie at (1, -2, 1) and (4, 0, -1).
         Draw(shard, S::Mesh, {0, 0});
         shard.AddComponent<platform::MeshFilter>().vertices = {{0, -2, 1}, {3, 0, -1}};
       },
       Bounds::FromMinMax({0, -2, -1}, {4, 4, 1})},
  };
  for (const BoundsCase& c : cases) {
    c.author();
    ExpectBounds(UtilsScene::CalculateBounds(root), c.want, c.what);
  }
}

TEST_F(SceneHelpersTest, ColliderBoundsGrowFromTheOriginAndCollisionSwitchesDeeply) {
  // These cases accumulate too. The sphere's radius 0.5 doubles with Arm's scale to 1 around (1,
  // 2, 0), which lifts the top from 1 to 3 and changes nothing else.
  const BoundsCase cases[] = {
      {"no collider: the empty box at the origin", [] {}, {}},
      {"a box on the root, joined to the origin",
       [&] { root.AddComponent<platform::BoxCollider>().size = {2, 2, 2}; },
       Bounds::FromMinMax({0, -1, -1}, {2, 1, 1})},
      {"a sphere on the scaled child: its radius scales",
       [&] { arm.AddComponent<platform::SphereCollider>().radius = 0.5f; },
       Bounds::FromMinMax({0, -1, -1}, {2, 3, 1})},
      {"an inactive child's collider is left out",
       [&] { hidden.AddComponent<platform::BoxCollider>().size = {50, 50, 50}; },
       Bounds::FromMinMax({0, -1, -1}, {2, 3, 1})},
  };
  for (const BoundsCase& c : cases) {
    c.author();
    ExpectBounds(UtilsScene::CalculateBoundsWithColliders(root), c.want, c.what);
  }

  auto& far = engine.scene().CreateObject("Far").AddComponent<platform::BoxCollider>();
  far.center = {-10, 0, 0};
  // Starts as a single point at (1, 0, 0). Far is not below Root, so the list passed in decides
  // what is joined, not the hierarchy: Far sets the left edge, Root's collider the others.
  Bounds grown{{1, 0, 0}, {0, 0, 0}};
  UtilsScene::EncapsulateColliders(grown, {&far, root.GetComponent<platform::BoxCollider>()});
  ExpectBounds(grown, Bounds::FromMinMax({-10.5f, -1, -1}, {2, 1, 1}), "EncapsulateColliders grows the box given");

  UtilsScene::SetCollisionDeeply(root, false);
  EXPECT_FALSE(root.GetComponent<platform::BoxCollider>()->enabled());
  EXPECT_FALSE(arm.GetComponent<platform::SphereCollider>()->enabled());
  EXPECT_TRUE(hidden.GetComponent<platform::BoxCollider>()->enabled()) << "only active descendants";
  UtilsScene::SetCollisionDeeply(root, true);
  EXPECT_TRUE(arm.GetComponent<platform::SphereCollider>()->enabled());
}

TEST_F(SceneHelpersTest, PrefabSizeFromTheRootRendererOrTheMeshesBelow) {
  using S = platform::Shape;
  // Sizes are full widths, not half extents: the disc's 0.5 scaled by 3 gives 3, and its big child
  // is ignored because the root has a renderer. Without one, the meshes below count together with
  // the origin: A spans x 1.5..2.5 and y 0.5..1.5, so the size is (2.5, 1.5) rather than (1, 1).
  struct Case {
    const char* what;
    platform::Prefab prefab;
    Vec3 want;
  } cases[] = {
      {"the root's renderer only",
       {"Disc",
        [](GameObject& r) {
          Draw(r, S::Disc, {0.5f, 0.5f});
          r.transform().SetLocalScale(3);
          Draw(r.scene().CreateObject("Big", &r), S::Mesh, {9, 9});
        }},
       {3, 3, 0}},
      {"the meshes below, with the origin",
       {"Shards",
        [](GameObject& r) {
          GameObject& a = r.scene().CreateObject("A", &r);
          a.transform().SetLocalPosition({2, 1, 0});
          Draw(a, S::Mesh, {0.5f, 0.5f});
          Draw(r.scene().CreateObject("Flat", &r), S::Sprite, {9, 9});  // not a mesh
        }},
       {2.5f, 1.5f, 0}},
      {"nothing to measure", {"Empty", [](GameObject&) {}}, {0, 0, 0}},
  };
  const std::size_t objects = engine.scene().ObjectCount();
  for (const Case& c : cases) {
    const Vec3 got = UtilsScene::GetPrefabSize(c.prefab, engine.scene());
    EXPECT_NEAR(got.x, c.want.x, 1e-5f) << c.what;
    EXPECT_NEAR(got.y, c.want.y, 1e-5f) << c.what;
    EXPECT_NEAR(got.z, c.want.z, 1e-5f) << c.what;
  }
  // The count is compared after a full step, which gives the removal of the measured objects a
  // frame to take effect.
  engine.Step();
  EXPECT_EQ(engine.scene().ObjectCount(), objects) << "the measured builds are gone";
}

TEST_F(SceneHelpersTest, ButtonAnchorsCoverTheSpriteOnScreen) {
  auto& camera = engine.scene().CreateObject("Camera").AddComponent<platform::Camera>();
  camera.orthographic = true;
  camera.orthographicSize = 5;  // 10 units high
  camera.SetAspect(0.5f);       // 5 wide
  camera.taggedMain = true;
  GameObject& sprite = engine.scene().CreateObject("Sprite");
  platform::Renderer& look = Draw(sprite, platform::Shape::Sprite, {0.5f, 0.25f});
  auto& button = engine.scene().CreateObject("Button").AddComponent<platform::Button>();
  auto& rect = button.gameObject().AddComponent<platform::RectTransform>();
  // The expected anchors are fractions of the 5 by 10 view. Horizontally the button is centred on
  // the sprite; vertically it starts at the sprite's centre and rises by its height. In the second
  // case x is (1 + 2.5) / 5 = 0.7, with half width 0.2 plus padding 0.1, so 0.4..1.0; y runs from
  // 0.7 to 0.8, and the padding adds 0.05 at either end, half of the horizontal one. The third
  // case shows that anchors may fall below 0 and that depth has no effect.
  struct Case {
    Vec3 at;
    float sizeScale, padding;
    platform::Vec2 min, max;
  } cases[] = {
      {{0, 0, 0}, 1, 0, {0.4f, 0.5f}, {0.6f, 0.55f}},
      {{1, 2, 0}, 2, 0.1f, {0.4f, 0.65f}, {1.0f, 0.85f}},
      {{-2.5f, -5, 3}, 1, 0.05f, {-0.15f, -0.025f}, {0.15f, 0.075f}},
  };
  for (const Case& c : cases) {
    sprite.transform().SetPosition(c.at);
    UtilsScene::ResizeButtonWithSprite(button, look, c.sizeScale, c.padding);
    EXPECT_NEAR(rect.anchorMin().x, c.min.x, 1e-5f) << c.at.x;
    EXPECT_NEAR(rect.anchorMin().y, c.min.y, 1e-5f) << c.at.x;
    EXPECT_NEAR(rect.anchorMax().x, c.max.x, 1e-5f) << c.at.x;
    EXPECT_NEAR(rect.anchorMax().y, c.max.y, 1e-5f) << c.at.x;
  }
}
