// The UI toolkit and the camera: rectangle layout, canvases on the screen,
// screen-point conversions, click dispatch, animators, projection.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/game.h"
#include "platform/store/settings_store.h"
#include "platform/ui/ui.h"

using namespace platform;

namespace {

// Checks layout, clicks, tweens and projections against numbers worked out by hand. A fixture
// gives nearly every test its own engine, UiSystem and scene, and its helpers add rectangles,
// canvases and cameras; one test near the middle runs a whole game instead. Rectangle changes can
// be read back at once, while a new screen size, a moved camera, fed input and animator triggers
// take effect in the next Step, so the order of feeding, stepping and reading matters throughout.
// Expected positions are in canvas units from the parent's pivot, or in screen pixels from the
// bottom-left corner.
constexpr float kTol = 1e-3f;

::testing::AssertionResult Near(Vec2 got, Vec2 want, float tol) {
  // The limit itself still passes, and a NaN component fails because its comparison is false. The
  // same holds for the Vec3 overload; the type of the first argument picks between the two, which
  // lets callers write the expected value as a bare braced list.
  if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected (" << want.x << ", " << want.y << "), got (" << got.x << ", "
                                       << got.y << ")";
}

::testing::AssertionResult Near(Vec3 got, Vec3 want, float tol) {
  if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol && std::fabs(got.z - want.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected (" << want.x << ", " << want.y << ", " << want.z << "), got ("
                                       << got.x << ", " << got.y << ", " << got.z << ")";
}

// A failure is reported at the lines in here, not at the caller, so calls made in a loop need a
// SCOPED_TRACE to tell which case broke.
void ExpectRect(const Rect& got, const Rect& want) {
  EXPECT_NEAR(got.x, want.x, kTol) << "x";
  EXPECT_NEAR(got.y, want.y, kTol) << "y";
  EXPECT_NEAR(got.width, want.width, kTol) << "width";
  EXPECT_NEAR(got.height, want.height, kTol) << "height";
}

// Filled in declaration order by the braced lists in the tests. An empty list gives a 100 x 100
// rectangle centred on its parent. The size is added to the span between the anchors, so on a
// stretched axis it acts as a margin: -20 leaves 10 free on each side when the pivot is central.
struct Layout {
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f}, position, size{100, 100};
};

// The order of the members matters: the engine is built on the store, the UiSystem on the engine,
// and the scene reference is taken from the engine. They are torn down in reverse, so the store
// outlives the engine using it.
struct UiFixture : ::testing::Test {
  MemorySettingsStore store;
  Engine engine{store};  // 1080 x 1920 screen
  UiSystem ui{engine};
  Scene& scene = engine.scene();

  // With a null parent the anchors have nothing to span, so the rectangle is exactly the size
  // passed. The reference belongs to a scene object and dangles once that object has been
  // destroyed and flushed.
  RectTransform& Rt(const char* name, GameObject* parent, const Layout& l) {
    GameObject& o = scene.CreateObject(name, parent);
    auto& rt = o.AddComponent<RectTransform>();
    rt.SetLayout(l.anchorMin, l.anchorMax, l.pivot, l.size);
    rt.SetAnchoredPosition(l.position);
    return rt;
  }
  // Mode and camera are set after the component exists, so Refresh has to come last: it lays the
  // canvas out with them at once, and tests can read positions before the first Step. The canvas
  // has a RectTransform without one being added here.
  Canvas& MakeCanvas(RenderMode mode, Camera* camera = nullptr) {
    GameObject& o = scene.CreateObject("Canvas");
    auto& c = o.AddComponent<Canvas>();
    c.renderMode = mode;
    c.worldCamera = camera;
    c.Refresh();
    return c;
  }
  // The camera is left unrotated and so looks along +z: from (0, 0, -10) the origin lies 10 ahead.
  // It is tagged main unless told otherwise, which matters to the test of Camera::main.
  Camera& MakeCamera(Vec3 position, bool main = true) {
    GameObject& o = scene.CreateObject("Camera");
    o.transform().SetPosition(position);
    auto& cam = o.AddComponent<Camera>();
    cam.taggedMain = main;
    return cam;
  }
};

// ------------------------------------------------------------------ layout

struct LayoutCase {
  const char* name;
  Layout child;
  Rect inParent;  // parent is 400 x 200 with its pivot at the centre
};

TEST_F(UiFixture, LayoutPlacesRectanglesByAnchorsPivotAndSize) {
  const LayoutCase cases[] = {
      {"centre anchor", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {100, 50}}, {-40, -5, 100, 50}},
      {"bottom-left corner", {{0, 0}, {0, 0}, {0, 0}, {5, 5}, {50, 30}}, {-195, -95, 50, 30}},
      {"top-right corner", {{1, 1}, {1, 1}, {1, 1}, {-5, -5}, {50, 50}}, {145, 45, 50, 50}},
      {"full stretch with margins", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}}, {-190, -80, 380, 160}},
      {"top bar", {{0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 60}}, {-200, 30, 400, 60}},
      {"half stretch, corner pivot", {{0.25f, 0}, {0.75f, 1}, {0, 0}, {3, 4}, {10, 0}}, {-97, -96, 210, 200}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    RectTransform& parent = Rt("Parent", nullptr, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200}});
    RectTransform& child = Rt("Child", &parent.gameObject(), c.child);
    ExpectRect(child.rectInParent(), c.inParent);
    EXPECT_TRUE(Near(child.anchoredPosition(), c.child.position, kTol));
    EXPECT_TRUE(Near(child.size(), c.inParent.size(), kTol));
    // The pivot point is where the object stands.
    const Vec2 pivotPoint = c.inParent.min() + Vec2{c.child.pivot.x * c.inParent.width, c.child.pivot.y * c.inParent.height};
    EXPECT_TRUE(Near(child.transform().localPosition().xy(), pivotPoint, kTol));
    // No frame is stepped in this loop, so the flush is called by hand; each case then starts
    // without the previous pair.
    scene.Destroy(parent.gameObject());
    scene.FlushDestroyed();
  }
}

TEST_F(UiFixture, ResizedParentKeepsChildrenOnTheirAnchors) {
  RectTransform& parent = Rt("Parent", nullptr, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200}});
  RectTransform& corner = Rt("Corner", &parent.gameObject(), {{1, 1}, {1, 1}, {1, 1}, {-5, -5}, {50, 50}});
  RectTransform& fill = Rt("Fill", &parent.gameObject(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}});
  RectTransform& inner = Rt("Inner", &fill.gameObject(), {{0, 0}, {0, 0}, {0, 0}, {1, 2}, {10, 10}});

  parent.SetSizeDelta({600, 300});
  // The parent now ends at (300, 150). The corner's pivot stands 5 in from both sides, at (295,
  // 145), and the 50 x 50 rectangle reaches left and down from there to (245, 95). No Step lies
  // between the resize and this reading.
  ExpectRect(corner.rectInParent(), {245, 95, 50, 50});
  ExpectRect(fill.rectInParent(), {-290, -140, 580, 280});
  ExpectRect(inner.rectInParent(), {-289, -138, 10, 10});  // still 1, 2 from the grown fill's corner

  // A new pivot keeps the anchored position: the rectangle moves around it.
  corner.SetPivot({0, 0});
  EXPECT_TRUE(Near(corner.anchoredPosition(), (Vec2{-5, -5}), kTol));
  ExpectRect(corner.rectInParent(), {295, 145, 50, 50});
}

// Each reading follows directly on a change of parent, with no frame stepped, so a size worked out
// for an earlier parent must not be handed back.
TEST_F(UiFixture, ARectangleSizesByTheParentItHasNow) {
  const Layout centred{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}};
  RectTransform& small = Rt("Small", nullptr, centred);
  RectTransform& big = Rt("Big", nullptr, {centred.anchorMin, centred.anchorMax, centred.pivot, {}, {400, 300}});
  RectTransform& fill = Rt("Fill", &small.gameObject(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-10, -10}});
  // Full stretch takes the parent's 200 x 100 and adds the size of -10 on both axes.
  EXPECT_TRUE(Near(fill.size(), (Vec2{190, 90}), kTol));

  fill.transform().SetParent(&big.gameObject(), false);
  EXPECT_TRUE(Near(fill.size(), (Vec2{390, 290}), kTol)) << "moved under another rectangle";

  GameObject& plain = scene.CreateObject("Plain");
  fill.transform().SetParent(&plain, false);
  // Without a parent rectangle the anchors span nothing and the bare -10 remains; a negative size
  // is reported as it is, not clamped to zero.
  EXPECT_TRUE(Near(fill.size(), (Vec2{-10, -10}), kTol)) << "under an object without a rectangle: its own size only";
  plain.AddComponent<RectTransform>().SetSizeDelta({50, 40});
  EXPECT_TRUE(Near(fill.size(), (Vec2{40, 30}), kTol)) << "the parent given a rectangle later";

  fill.transform().SetParent(nullptr, false);
  EXPECT_TRUE(Near(fill.size(), (Vec2{-10, -10}), kTol)) << "a root";
  // By now fill has been moved out to the root, so it is not under the object being destroyed and
  // can be used again below.
  scene.Destroy(plain);
  scene.FlushDestroyed();
  GameObject& again = scene.CreateObject("Again");  // may take the freed object's place
  // The size differs from the 50 x 40 of the destroyed parent. If anything were still remembered
  // for a parent at that place, fill would read 40 x 30 instead of 10 x 0.
  again.AddComponent<RectTransform>().SetSizeDelta({20, 10});
  fill.transform().SetParent(&again, false);
  EXPECT_TRUE(Near(fill.size(), (Vec2{10, 0}), kTol)) << "a new parent where a gone one was";
}

TEST_F(UiFixture, WorldCornersFollowTheTransformsScaleAndRotation) {
  RectTransform& parent = Rt("Parent", nullptr, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200}});
  // The parent's pivot is central, so its anchor for the child lies at (1000, 500) and the child's
  // pivot at (1010, 500). Doubled and turned, the width of 20 becomes 40 along +y, up to 540, and
  // the height of 10 becomes 20 along -x, down to 990.
  parent.transform().SetLocalPosition({1000, 500, 0});
  RectTransform& child = Rt("Child", &parent.gameObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 0}, {20, 10}});
  child.transform().SetLocalScale(2);
  child.transform().SetLocalRotation(Quat::AngleAxis(90, {0, 0, 1}));
  // Local x runs along world +y and local y along world -x, twice as long.
  const std::array<Vec3, 4> c = child.GetWorldCorners();
  EXPECT_TRUE(Near(c[0], (Vec3{1010, 500, 0}), kTol));  // bottom left: the pivot
  EXPECT_TRUE(Near(c[1], (Vec3{990, 500, 0}), kTol));   // top left
  EXPECT_TRUE(Near(c[2], (Vec3{990, 540, 0}), kTol));   // top right
  EXPECT_TRUE(Near(c[3], (Vec3{1010, 540, 0}), kTol));  // bottom right
}

// ----------------------------------------------------------------- canvases

struct ScaleCase {
  Vec2 screen;
  // At 0 the scale is the screen width over 1080, at 1 the height over 1920, and at 0.5 the
  // geometric mean of the two: a 1440 x 1920 screen gives 1.3333 and 1, and the root of their
  // product is 1.1547. An arithmetic mean would give 1.1667.
  float match;
  float scale;
};

TEST_F(UiFixture, OverlayCanvasScalesToTheScreen) {
  const ScaleCase cases[] = {
      {{1080, 1920}, 0, 1},     {{540, 960}, 0, 0.5f},         {{1440, 1920}, 0, 1.3333333f},
      {{1440, 1920}, 1, 1},     {{1440, 1920}, 0.5f, 1.1547005f}, {{2160, 1920}, 0.5f, 1.4142135f},
  };
  Canvas& canvas = MakeCanvas(RenderMode::ScreenSpaceOverlay);
  RectTransform& root = *canvas.rectTransform();
  RectTransform& topRight = Rt("TopRight", &canvas.gameObject(), {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 100}});
  RectTransform& bottomLeft = Rt("BottomLeft", &canvas.gameObject(), {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100}});
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.screen.x << "x" << c.screen.y << " match " << c.match);
    engine.input().SetScreenSize(c.screen);
    canvas.matchWidthOrHeight = c.match;
    engine.Step();  // the UiSystem lays the canvas out at frame begin
    EXPECT_NEAR(canvas.scaleFactor(), c.scale, kTol);
    // The root's size is in canvas units, so it shrinks as the scale grows: 1440 x 1920 pixels at
    // scale 1.3333 are 1080 x 1440 units. The looser tolerance covers scales written with a few
    // digits and multiplied by large sizes.
    EXPECT_TRUE(Near(root.size(), c.screen / c.scale, 0.01f));
    // The corners' children sit in the screen's corners, at the scaled size.
    EXPECT_TRUE(Near(topRight.GetScreenCorners()[2], c.screen, 0.01f));
    // Corner 0 is the bottom left and corner 2 the top right. The pivot (1, 1) keeps the top right
    // on the anchor, so the 100 units reach inwards and show as 100 times the scale in pixels.
    EXPECT_TRUE(Near(topRight.GetScreenCorners()[0], c.screen - Vec2{100, 100} * c.scale, 0.01f));
    EXPECT_TRUE(Near(bottomLeft.GetScreenCorners()[0], (Vec2{0, 0}), 0.01f));
  }
}

TEST_F(UiFixture, CameraCanvasFillsTheCamerasView) {
  engine.input().SetScreenSize({540, 960});  // scale factor 0.5
  Camera& cam = MakeCamera({0, 0, -10});
  Canvas& canvas = MakeCanvas(RenderMode::ScreenSpaceCamera, &cam);
  // Canvas point (200, -300) is 100, -150 pixels from the screen centre.
  RectTransform& dot = Rt("Dot", &canvas.gameObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, -300}, {10, 10}});
  EXPECT_TRUE(Near(canvas.transform().position(), (Vec3{0, 0, 0}), kTol));  // plane distance 10 ahead
  // The screen centre is (270, 480). At half scale the dot's (200, -300) units become (100, -150)
  // pixels, which gives (370, 330).
  EXPECT_TRUE(Near(cam.WorldToScreenPoint(dot.transform().position()).xy(), (Vec2{370, 330}), 0.01f));
  RectTransform& corner = Rt("Corner", &canvas.gameObject(), {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {10, 10}});
  EXPECT_TRUE(Near(corner.GetScreenCorners()[2], (Vec2{540, 960}), 0.01f));

  // The canvas follows its camera at the next frame.
  cam.transform().SetPosition({3, 4, -20});
  engine.Step();
  EXPECT_TRUE(Near(canvas.transform().position(), (Vec3{3, 4, -10}), kTol));
  // Camera and canvas have moved by the same amount, so the dot must still be seen at the same
  // pixel.
  EXPECT_TRUE(Near(cam.WorldToScreenPoint(dot.transform().position()).xy(), (Vec2{370, 330}), 0.01f));
}

// ------------------------------------------------ screen point to local point

TEST_F(UiFixture, ScreenPointToLocalPointRoundTrips) {
  Camera& cam = MakeCamera({0, 0, -10});
  struct Setup {
    const char* name;
    // A function rather than a finished canvas, so each canvas is made when its turn comes and is
    // gone before the next. The lambdas spell out their return type because a deduced one would
    // drop the reference.
    std::function<Canvas&()> make;
  };
  const Setup setups[] = {
      {"overlay", [&]() -> Canvas& { return MakeCanvas(RenderMode::ScreenSpaceOverlay); }},
      {"camera", [&]() -> Canvas& { return MakeCanvas(RenderMode::ScreenSpaceCamera, &cam); }},
      {"world, turned", [&]() -> Canvas& {
         // The camera given to a world-space canvas does not place it; it is the one its screen
         // points are converted with. Turned by 30 degrees, the plane is met at a slant, so depth
         // differs from point to point and a conversion assuming one fixed depth would miss.
         Canvas& c = MakeCanvas(RenderMode::WorldSpace, &cam);
         c.rectTransform()->SetSizeDelta({8, 6});
         c.transform().SetPosition({1, 0, 5});
         c.transform().SetRotation(Quat::AngleAxis(30, {0, 1, 0}));
         c.transform().SetLocalScale(0.5f);
         return c;
       }},
  };
  const Vec2 points[] = {{0, 0}, {3, 2}, {-4.5f, 1.25f}, {2, -3}};
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.name);
    Canvas& canvas = s.make();
    RectTransform& child = Rt("Child", &canvas.gameObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 1}, {10, 10}});
    // The child has a scale and a turn of its own, so the way back must undo the child's whole
    // transform and not just the canvas's. The turn is about z and keeps the child in the canvas
    // plane.
    child.transform().SetLocalScale(1.5f);
    child.transform().SetLocalRotation(Quat::AngleAxis(20, {0, 0, 1}));
    // The same camera has to serve both directions, since a screen point has meaning only together
    // with the camera it was made for.
    Camera* eventCamera = canvas.eventCamera();
    for (const Vec2 p : points) {
      const Vec2 screen = RectTransformUtility::WorldToScreenPoint(eventCamera, child.transform().TransformPoint(p));
      // None of the points is (99, 99), so a call that returned true without writing its result
      // would be noticed.
      Vec2 back{99, 99};
      ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(child, screen, eventCamera, back));
      EXPECT_TRUE(Near(back, p, 0.01f));
    }
    scene.Destroy(canvas.gameObject());
    scene.FlushDestroyed();
  }
}

TEST_F(UiFixture, ScreenPointToLocalPointFailsOnAnEdgeOnOrHiddenPlane) {
  Camera& cam = MakeCamera({0, 0, -10});
  Canvas& canvas = MakeCanvas(RenderMode::WorldSpace, &cam);
  // Not zero at the start, so the checks below show that a failed conversion writes (0, 0) and
  // does not leave the old value.
  Vec2 local{5, 5};
  // Turned edge-on: the rays of the screen's middle column run along its plane.
  canvas.transform().SetRotation(Quat::AngleAxis(90, {0, 1, 0}));
  // Column 540 is the middle of the 1080 wide screen, so the ray stays at x = 0, and the turned
  // canvas lies in that very plane. Ray and plane have no single meeting point.
  EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*canvas.rectTransform(), {540, 900}, &cam, local));
  // The extra parentheses are needed: without them the comma inside the braces would split the
  // macro's arguments.
  EXPECT_EQ(local, (Vec2{0, 0}));
  canvas.transform().SetRotation(Quat::Identity());
  canvas.transform().SetPosition({0, 0, -20});  // behind the camera
  local = {5, 5};
  // Here the ray does cross the plane's line, but backwards: it starts at z -10 and runs towards
  // +z while the plane is at -20. A hit at a negative distance must count as none.
  EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*canvas.rectTransform(), {700, 900}, &cam, local));
  EXPECT_EQ(local, (Vec2{0, 0}));
}

// ------------------------------------------------------------------- clicks

struct ClickFixture : UiFixture {
  Canvas* canvas = nullptr;
  Button* a = nullptr;
  Button* b = nullptr;
  int aClicks = 0, bClicks = 0;
  // A is 200 x 100 at the screen centre (540, 960); B overlaps its right half and is drawn later.
  static constexpr Vec2 kOnAOnly{480, 960}, kOnBoth{600, 960}, kOff{100, 100};

  void SetUp() override { Build(); }
  void Build() {
    // The screen is 1080 x 1920, so units equal pixels. A covers x 440 to 640 and B, moved by 150,
    // covers 590 to 790, both from y 910 to 1010. So x 480 is on A alone and x 600 on both.
    canvas = &MakeCanvas(RenderMode::ScreenSpaceOverlay);
    a = &Rt("A", &canvas->gameObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}})
             .gameObject()
             .AddComponent<Button>();
    b = &Rt("B", &canvas->gameObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {150, 0}, {200, 100}})
             .gameObject()
             .AddComponent<Button>();
    aClicks = bClicks = 0;
    a->onClick.Add([this] { ++aClicks; });
    b->onClick.Add([this] { ++bClicks; });
  }
  /// A fresh scene with only the two buttons.
  void Rebuild() {
    // This walks the root list while destroying its objects, so it relies on Destroy leaving the
    // list alone until the flush. From the flush until Build has run, canvas, a and b point at
    // freed objects.
    for (const auto& root : scene.roots()) scene.Destroy(*root);
    scene.FlushDestroyed();
    Build();
  }
  /// A rectangle covering all of `parent`.
  GameObject& Cover(const char* name, GameObject& parent) {
    // Being the newest child, it is drawn after its siblings and lies on top of them, which the
    // cases with panels and labels depend on.
    return Rt(name, &parent, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).gameObject();
  }
  // Feeding only hands the event to the input; the click is worked out in the next Step. A press
  // and a release fed before the same Step both count.
  void Press(Vec2 at) { engine.input().FeedMouseButton(0, true, at); }
  void Release(Vec2 at) { engine.input().FeedMouseButton(0, false, at); }
};

struct ClickCase {
  const char* name;
  std::function<void(ClickFixture&)> act;
  int aClicks, bClicks;
};

// The cases share one scene and one input state without a rebuild, so every case has to end with
// the button or finger up again; a press left hanging would leak into the next one.
TEST_F(ClickFixture, DownThenUpOverTheSameTopmostTargetClicks) {
  const ClickCase cases[] = {
      {"down and up in one frame", [](ClickFixture& f) { f.Press(kOnAOnly); f.Release(kOnAOnly); f.engine.Step(); }, 1, 0},
      {"down, then up a frame later",
       [](ClickFixture& f) { f.Press(kOnAOnly); f.engine.Step(); f.engine.Step(); f.Release(kOnAOnly); f.engine.Step(); },
       1, 0},
      {"down on it, up elsewhere",
       [](ClickFixture& f) { f.Press(kOnAOnly); f.engine.Step(); f.Release(kOff); f.engine.Step(); }, 0, 0},
      {"down elsewhere, up on it",
       [](ClickFixture& f) { f.Press(kOff); f.engine.Step(); f.Release(kOnAOnly); f.engine.Step(); }, 0, 0},
      {"down on one, up on the other",
       [](ClickFixture& f) { f.Press(kOnAOnly); f.engine.Step(); f.Release(kOnBoth); f.engine.Step(); }, 0, 0},
      {"topmost wins", [](ClickFixture& f) { f.Press(kOnBoth); f.Release(kOnBoth); f.engine.Step(); }, 0, 1},
      {"a touch",
       [](ClickFixture& f) {
         f.engine.input().FeedTouch(0, TouchPhase::Began, kOnAOnly);
         f.engine.Step();
         f.engine.input().FeedTouch(0, TouchPhase::Ended, kOnAOnly);
         f.engine.Step();
       },
       1, 0},
      {"the secondary mouse button",
       [](ClickFixture& f) {
         f.engine.input().FeedMouseButton(1, true, kOnAOnly);
         f.engine.input().FeedMouseButton(1, false, kOnAOnly);
         f.engine.Step();
       },
       0, 0},
      {"a release without a press", [](ClickFixture& f) { f.Release(kOnAOnly); f.engine.Step(); }, 0, 0},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    aClicks = bClicks = 0;
    c.act(*this);
    EXPECT_EQ(aClicks, c.aClicks);
    EXPECT_EQ(bClicks, c.bClicks);
  }
}

// Unlike the cases above, these alter the scene, so each starts from Rebuild, which also clears
// the counters. The point pressed is always on both buttons, with B on top, so a change in who is
// clicked comes from the arrangement.
TEST_F(ClickFixture, WhatLiesOnTopDecidesWhoIsClicked) {
  struct Case {
    const char* name;
    std::function<void(ClickFixture&)> arrange;
    int aClicks, bClicks;
  };
  const Case cases[] = {
      {"B not interactable: blocks and takes nothing", [](ClickFixture& f) { f.b->interactable = false; }, 0, 0},
      {"B hidden: A gets it", [](ClickFixture& f) { f.b->gameObject().SetActive(false); }, 1, 0},
      {"B disabled: A gets it", [](ClickFixture& f) { f.b->SetEnabled(false); }, 1, 0},
      {"a panel drawn over both blocks",
       [](ClickFixture& f) { f.Cover("Panel", f.canvas->gameObject()).AddComponent<Image>(); }, 0, 0},
      {"a picture over both that takes no presses",
       [](ClickFixture& f) { f.Cover("Glow", f.canvas->gameObject()).AddComponent<Image>().raycastTarget = false; }, 0, 1},
      {"a label over both", [](ClickFixture& f) { f.Cover("Label", f.canvas->gameObject()).AddComponent<Text>(); }, 0, 1},
      {"B's own icon child passes the click up",
       [](ClickFixture& f) { f.Cover("Icon", f.b->gameObject()).AddComponent<Image>(); }, 0, 1},
      {"a higher canvas under the point takes it",
       [](ClickFixture& f) {
         Canvas& top = f.MakeCanvas(RenderMode::ScreenSpaceOverlay);
         // B's canvas keeps its default order, which lies between the 1 here and the -1 of the
         // next case. The cover has no button, yet its image takes the press, so neither counter
         // moves.
         top.sortingOrder = 1;
         f.Cover("Cover", top.gameObject()).AddComponent<Image>();
       },
       0, 0},
      {"a lower canvas under the point does not",
       [](ClickFixture& f) {
         Canvas& below = f.MakeCanvas(RenderMode::ScreenSpaceOverlay);
         below.sortingOrder = -1;
         f.Cover("Cover", below.gameObject()).AddComponent<Image>();
       },
       0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rebuild();
    c.arrange(*this);
    Press(kOnBoth);
    Release(kOnBoth);
    engine.Step();
    EXPECT_EQ(aClicks, c.aClicks);
    EXPECT_EQ(bClicks, c.bClicks);
  }
}

TEST_F(ClickFixture, ButtonTurnedOffBetweenDownAndUpIsNotClicked) {
  Press(kOnAOnly);
  engine.Step();
  a->interactable = false;
  Release(kOnAOnly);
  engine.Step();
  // Interactable again before the second press; otherwise the button would ignore it anyway and
  // the destruction below would prove nothing.
  a->interactable = true;
  Press(kOnAOnly);
  engine.Step();
  // The press is remembered while its target is destroyed, and the Step frees the button before
  // the release arrives. The release must not reach the freed object; from here on the test reads
  // just the counter and not the pointer.
  scene.Destroy(a->gameObject());
  engine.Step();
  Release(kOnAOnly);
  engine.Step();
  EXPECT_EQ(aClicks, 0);
}

TEST_F(UiFixture, ScreenCentreOfAButtonIsWhereAClickLands) {
  Camera& cam = MakeCamera({0, 0, -10});
  // The cast gives both entries one type, as a braced list of a bare nullptr and a Camera pointer
  // could not be deduced.
  for (Camera* camera : {static_cast<Camera*>(nullptr), &cam}) {
    SCOPED_TRACE(camera ? "camera canvas" : "overlay canvas");
    Canvas& canvas = MakeCanvas(camera ? RenderMode::ScreenSpaceCamera : RenderMode::ScreenSpaceOverlay, camera);
    RectTransform& rt = Rt("Btn", &canvas.gameObject(), {{0, 0}, {0, 0}, {0, 0}, {100, 200}, {300, 100}});
    auto& button = rt.gameObject().AddComponent<Button>();
    int clicks = 0;
    button.onClick.Add([&] { ++clicks; });
    const std::optional<Vec2> centre = button.ScreenCentre();
    ASSERT_TRUE(centre);
    // The pivot is the lower left corner at (100, 200), so half of 300 x 100 added to it gives
    // (250, 250). Both kinds of canvas have scale 1 here.
    EXPECT_TRUE(Near(*centre, (Vec2{250, 250}), 0.01f));
    EXPECT_EQ(ui.HandlerAt(*centre), &button);
    engine.input().FeedMouseButton(0, true, *centre);
    engine.input().FeedMouseButton(0, false, *centre);
    engine.Step();
    EXPECT_EQ(clicks, 1);
    // The button now covers x -400 to -100, wholly outside the screen, so there is no centre to
    // return.
    rt.SetAnchoredPosition({-400, 200});  // off the left edge
    EXPECT_FALSE(button.ScreenCentre());
    // The button's listener refers to the local counter, and its canvas would still be on screen
    // in the next round, so both have to go before the loop turns.
    scene.Destroy(canvas.gameObject());
    scene.FlushDestroyed();
  }
}

TEST_F(UiFixture, NestedCanvasFollowsItsRoot) {
  engine.input().SetScreenSize({540, 960});
  Camera& cam = MakeCamera({0, 0, -10});
  Canvas& root = MakeCanvas(RenderMode::ScreenSpaceCamera, &cam);
  RectTransform& panel = Rt("Panel", &root.gameObject(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {10, 20}, {-100, -100}});
  Canvas& nested = panel.gameObject().AddComponent<Canvas>();
  nested.renderMode = RenderMode::ScreenSpaceOverlay;  // a nested canvas's own mode does not count
  EXPECT_FALSE(nested.isRootCanvas());
  EXPECT_EQ(nested.rootCanvas(), &root);
  EXPECT_EQ(nested.eventCamera(), &cam);
  EXPECT_FLOAT_EQ(nested.scaleFactor(), 0.5f);
  auto& button = Rt("Btn", &panel.gameObject(), {}).gameObject().AddComponent<Button>();
  int clicks = 0;
  button.onClick.Add([&] { ++clicks; });
  engine.Step();
  // A canvas laying itself out as a root would overwrite this rectangle, so the anchored position
  // must survive the Step.
  EXPECT_TRUE(Near(panel.anchoredPosition(), {10, 20}, kTol)) << "the root lays out its own rectangle only";
  const Vec2 at = *button.ScreenCentre();
  // The root is 1080 x 1920 units, so the panel's centre lies at (550, 980) and the default button
  // sits on it; half of that is (275, 490).
  EXPECT_TRUE(Near(at, {275, 490}, 0.01f));  // the centre moved by (10, 20) canvas units at half scale
  engine.input().FeedMouseButton(0, true, at);
  engine.input().FeedMouseButton(0, false, at);
  engine.Step();
  EXPECT_EQ(clicks, 1);
}

TEST(UiGame, TheGameDispatchesClicks) {
  auto game = app::Game::InMemory();
  Scene& s = game->scene();
  GameObject& root = s.CreateObject("TestCanvas");
  // The high order puts this canvas above those of the game with a lower one, which could
  // otherwise take the press.
  root.AddComponent<Canvas>().sortingOrder = 100;
  GameObject& o = s.CreateObject("TestButton", &root);
  o.AddComponent<RectTransform>();
  auto& button = o.AddComponent<Button>();
  int clicks = 0;
  button.onClick.Add([&] { ++clicks; });
  const Vec2 at = *button.ScreenCentre();
  game->engine().input().FeedMouseButton(0, true, at);
  game->engine().input().FeedMouseButton(0, false, at);
  game->Step();
  EXPECT_EQ(clicks, 1);
  // Raycast gives the object under the point, while HandlerAt, used above, gives the component
  // that would take the click. A button needs no image to be hit.
  EXPECT_EQ(game->engine().Service<UiSystem>()->Raycast(at), &o);
}

// ---------------------------------------------------------------- animators

struct AnimatorFixture : UiFixture {
  Animator* anim = nullptr;
  Text* label = nullptr;
  static constexpr float kFrame = 1.0f / 60;

  void SetUp() override {
    Canvas& canvas = MakeCanvas(RenderMode::ScreenSpaceOverlay);
    RectTransform& rt = Rt("Score", &canvas.gameObject(), {});
    // Curves multiply the rest scale, so with 2 the peak of 1.3 must read 2.6. A rest scale of 1
    // could not tell multiplying from plain overwriting.
    rt.transform().SetLocalScale(2);  // the rest pose the pop is relative to
    label = &rt.gameObject().AddComponent<Text>();
    anim = &rt.gameObject().AddComponent<Animator>();
    // The state added first is the one the animator starts in.
    anim->AddState({.name = "idle"});
    // A pop: up to 1.3 times in 0.1 s and back by 0.2 s, then idle.
    anim->AddState({.name = "pop",
                    .next = "idle",
                    .scale = {{0, 1}, {0.1f, 1.3f}, {0.2f, 1}}});
    anim->AddState({.name = "fade",
                    .positionY = AnimationCurve::Linear(0, 0, 0.5f, 30),
                    .alpha = AnimationCurve::Linear(0, 1, 0.5f, 0)});
    // Without a third argument the transition can be taken from whatever state is current, pop
    // itself included; the fade names idle and can be taken from there alone.
    anim->AddTransition("TriggerPop", "pop");
    anim->AddTransition("TriggerFade", "fade", "idle");
    anim->AddTransition("TriggerIdle", "idle");
    engine.Step();
  }
  float Scale() const { return anim->transform().localScale().x; }
  /// Steps until the current state has run `seconds`.
  void RunStateFor(float seconds) {
    while (anim->stateTime() + 1e-4f < seconds) engine.Step();
  }
};

TEST_F(AnimatorFixture, TriggerPlaysItsTweenOnTheGameClockAndReturnsToIdle) {
  ASSERT_TRUE(anim->IsInState("idle"));
  anim->SetTrigger("TriggerPop");
  EXPECT_TRUE(anim->IsInState("idle")) << "a trigger takes effect at the next frame";
  engine.Step();
  EXPECT_TRUE(anim->IsInState("pop"));
  EXPECT_FALSE(anim->IsTriggerSet("TriggerPop"));
  const double entered = engine.clock().TimeD();
  EXPECT_NEAR(Scale(), 2.0f, kTol);
  RunStateFor(0.1f);
  EXPECT_NEAR(Scale(), 2.6f, kTol) << "1.3 times the rest scale at the key";
  while (anim->IsInState("pop")) engine.Step();
  EXPECT_TRUE(anim->IsInState("idle"));
  // The pop takes 12 frames of 1/60 s. Half a frame of tolerance allows for rounding but not for
  // one frame more or less.
  EXPECT_NEAR(engine.clock().TimeD() - entered, 0.2, 0.5 * kFrame) << "the pop lasts 0.2 s of game clock";
  EXPECT_FLOAT_EQ(Scale(), 2.0f) << "back at rest";
}

TEST_F(AnimatorFixture, AStateAskedByItsIndexIsTheStateOfThatName) {
  const int idle = anim->StateIndex("idle"), pop = anim->StateIndex("pop");
  EXPECT_EQ(anim->StateIndex("no such state"), -1);
  EXPECT_TRUE(anim->IsInStateAt(idle));
  EXPECT_FALSE(anim->IsInStateAt(pop));
  // StateIndex gives -1 for an unknown name, so its result can be passed on unchecked and simply
  // matches no state.
  EXPECT_FALSE(anim->IsInStateAt(-1));
  anim->SetTrigger("TriggerPop");
  engine.Step();
  EXPECT_TRUE(anim->IsInStateAt(pop));
  EXPECT_FALSE(anim->IsInStateAt(idle));
  anim->SetEnabled(false);
  EXPECT_FALSE(anim->IsInStateAt(pop)) << "a disabled animator is in no state";
  EXPECT_FALSE(anim->IsInStateAt(-1)) << "not even the one of none";
}

TEST_F(AnimatorFixture, AnimatorStandsStillWithTheClock) {
  anim->SetTrigger("TriggerPop");
  engine.Step();
  for (int i = 0; i < 6; ++i) engine.Step();
  EXPECT_NEAR(anim->stateTime(), 0.1f, 1e-5f);
  engine.clock().SetTimeScale(0);
  // Thirty frames would be half a second at normal speed, well past the end of the pop.
  for (int i = 0; i < 30; ++i) engine.Step();
  EXPECT_TRUE(anim->IsInState("pop"));
  EXPECT_NEAR(anim->stateTime(), 0.1f, 1e-5f);
  EXPECT_NEAR(Scale(), 2.6f, kTol);
  engine.clock().SetTimeScale(1);
  // The pop needs about 6 more frames; the bound turns an animator that stays stuck into a failed
  // check instead of an endless loop.
  for (int i = 0; i < 20 && anim->IsInState("pop"); ++i) engine.Step();
  EXPECT_TRUE(anim->IsInState("idle"));
}

TEST_F(AnimatorFixture, RetriggeredPopRestartsWithoutCompounding) {
  anim->SetTrigger("TriggerPop");
  engine.Step();
  for (int i = 0; i < 4; ++i) engine.Step();
  const float midPop = Scale();
  ASSERT_GT(midPop, 2.2f);
  anim->SetTrigger("TriggerPop");
  engine.Step();
  EXPECT_TRUE(anim->IsInState("pop"));
  EXPECT_NEAR(anim->stateTime(), 0, 1e-6f);
  EXPECT_NEAR(Scale(), 2.0f, kTol) << "the pop starts again from the rest scale";
  for (int i = 0; i < 6; ++i) engine.Step();
  // Had the second pop taken the scale it interrupted, above 2.2, as its rest, the peak would
  // exceed 2.86.
  EXPECT_NEAR(Scale(), 2.6f, kTol);
}

TEST_F(AnimatorFixture, PositionAndAlphaAreRelativeToRestAndComeBack) {
  // Not 1, so that returning to rest can be told from returning to full opacity.
  label->color.a = 0.8f;
  const Vec3 rest = anim->transform().localPosition();
  anim->SetTrigger("TriggerFade");
  engine.Step();
  RunStateFor(0.5f);
  // One frame beyond the last key at 0.5 s, so the checks below also show that the curves hold
  // their end values.
  engine.Step();
  EXPECT_TRUE(anim->IsInState("fade")) << "a state without next stays";
  EXPECT_TRUE(Near(anim->transform().localPosition(), rest + Vec3{0, 30, 0}, kTol));
  EXPECT_NEAR(label->color.a, 0, kTol);
  anim->SetTrigger("TriggerIdle");
  engine.Step();
  EXPECT_TRUE(Near(anim->transform().localPosition(), rest, kTol));
  EXPECT_NEAR(label->color.a, 0.8f, kTol);
}

TEST_F(AnimatorFixture, HidingMidPopRestoresRestAndShowingStartsIdle) {
  anim->SetTrigger("TriggerPop");
  engine.Step();
  engine.Step();
  engine.Step();
  ASSERT_GT(Scale(), 2.0f);
  anim->gameObject().SetActive(false);
  // Read without a Step: hiding puts the rest pose back at once.
  EXPECT_FLOAT_EQ(Scale(), 2.0f);
  EXPECT_EQ(anim->currentStateName(), "");
  anim->SetTrigger("TriggerPop");  // lost: an animator that is not running keeps no triggers
  anim->gameObject().SetActive(true);
  EXPECT_TRUE(anim->IsInState("idle"));
  // A trigger kept from before would be taken in this frame, so idle has to be checked once more
  // after it.
  engine.Step();
  EXPECT_TRUE(anim->IsInState("idle"));
}

TEST_F(AnimatorFixture, TransitionsOnlyFromTheirStateAndTriggersWait) {
  anim->SetTrigger("TriggerPop");
  engine.Step();
  anim->SetTrigger("TriggerFade");  // only from idle: waits until the pop has ended
  // Five frames are about 0.083 s, short of the pop's 0.2 s.
  for (int i = 0; i < 5; ++i) engine.Step();
  EXPECT_TRUE(anim->IsInState("pop"));
  EXPECT_TRUE(anim->IsTriggerSet("TriggerFade"));
  while (!anim->IsInState("fade")) engine.Step();
  EXPECT_FALSE(anim->IsTriggerSet("TriggerFade"));
}

TEST_F(UiFixture, LoopingStateRepeatsItsCurve) {
  GameObject& dot = scene.CreateObject("Dot");
  auto& anim = dot.AddComponent<Animator>();
  anim.AddState({.name = "pulse", .loop = true, .scale = AnimationCurve::Linear(0, 1, 0.5f, 2)});
  ASSERT_TRUE(anim.IsInState("pulse"));
  for (int i = 0; i < 46; ++i) engine.Step();  // the first frame runs at time 0, the 46th at 0.75 s: 0.25 into a lap
  // A quarter second is half of the 0.5 s lap, and halfway from 1 to 2 is 1.5.
  EXPECT_NEAR(dot.transform().localScale().x, 1.5f, kTol);
}

// ------------------------------------------------------------------- camera

TEST_F(UiFixture, PerspectiveCameraProjectsToTheScreen) {
  Camera& cam = MakeCamera({0, 0, -10});
  // Half the 60 degree field of view: at depth d the view reaches d * t up and down and d * t *
  // aspect sideways. At depth 10 that is about 5.77 by 3.25.
  const float t = std::tan(30 * kDegToRad);
  const float aspect = 1080.0f / 1920.0f;
  struct Case {
    Vec3 world;
    Vec3 screen;
  };
  const Case cases[] = {
      {{0, 0, 0}, {540, 960, 10}},
      {{10 * t * aspect, 10 * t, 0}, {1080, 1920, 10}},                // the view's top-right corner at the origin's depth
      {{-20 * t * aspect, 0, 10}, {0, 960, 20}},                       // the left edge, twice as far
      {{1, 2, -5}, {540 + 540 / (5 * t * aspect), 960 + 960 * 2 / (5 * t), 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.world.x << ", " << c.world.y << ", " << c.world.z);
    EXPECT_TRUE(Near(cam.WorldToScreenPoint(c.world), c.screen, 0.01f));
    // The third screen component is the depth along the view, which makes the way back exact; the
    // pixel alone would fit a whole ray.
    EXPECT_TRUE(Near(cam.ScreenToWorldPoint(c.screen), c.world, kTol));
    EXPECT_TRUE(Near(cam.WorldToViewportPoint(c.world), (Vec3{c.screen.x / 1080, c.screen.y / 1920, c.screen.z}), 1e-4f));
  }
  // The field of view is vertical: 20 units away, 60 degrees and aspect 0.5 show about 23.1 by 11.5.
  cam.SetAspect(0.5f);
  cam.transform().SetPosition({0, 0, -20});
  const Vec3 lo = cam.ViewportToWorldPoint({0, 0, 20}), hi = cam.ViewportToWorldPoint({1, 1, 20});
  EXPECT_NEAR(hi.y - lo.y, 23.094f, kTol);
  EXPECT_NEAR(hi.x - lo.x, 11.547f, kTol);
  // A ray through the screen centre passes the origin.
  cam.ResetAspect();
  const Ray ray = cam.ScreenPointToRay({540, 960});
  // The camera is 20 from the origin, but the ray starts on the near plane, so that distance has
  // to come off.
  EXPECT_TRUE(Near(ray.GetPoint(20 - cam.nearClipPlane), (Vec3{0, 0, 0}), kTol));
}

TEST_F(UiFixture, TurnedAndOrthographicCamerasProject) {
  Camera& cam = MakeCamera({10, 0, 0});
  cam.transform().SetRotation(Quat::LookRotation({-1, 0, 0}));
  EXPECT_TRUE(Near(cam.WorldToScreenPoint({0, 0, 0}), (Vec3{540, 960, 10}), 0.01f));
  EXPECT_LT(cam.WorldToScreenPoint({20, 0, 0}).z, 0) << "behind the camera";

  cam.orthographic = true;
  // This is half the visible height, so y 5 is the top of the screen and the width follows from
  // the aspect: 2.8125 to each side.
  cam.orthographicSize = 5;
  cam.transform().SetPosition({0, 0, -10});
  cam.transform().SetRotation(Quat::Identity());
  const float halfWidth = 5 * 1080.0f / 1920.0f;
  EXPECT_TRUE(Near(cam.WorldToScreenPoint({halfWidth, 5, 3}), (Vec3{1080, 1920, 13}), 0.01f));
  // Depth is -30 + 10 = -20, behind the camera. With no division by depth the point still lands on
  // its corner, and just the negative z tells it is behind.
  EXPECT_TRUE(Near(cam.WorldToScreenPoint({-halfWidth, -5, -30}), (Vec3{0, 0, -20}), 0.01f));
  EXPECT_TRUE(Near(cam.ScreenToWorldPoint({0, 1920, 10}), (Vec3{-halfWidth, 5, 0}), kTol));
}

TEST_F(UiFixture, MainCameraIsTheFirstTaggedActiveOne) {
  EXPECT_EQ(Camera::main(engine), nullptr);
  Camera& untagged = MakeCamera({0, 0, -1}, false);
  EXPECT_EQ(Camera::main(engine), nullptr) << "a camera not tagged main is not the main camera";
  Camera& first = MakeCamera({0, 0, -2});
  Camera& second = MakeCamera({0, 0, -3});
  EXPECT_EQ(Camera::main(engine), &first);
  // One camera is lost through its object and the next through its component; either way it no
  // longer counts. The tag set afterwards is seen without enabling the camera again.
  first.gameObject().SetActive(false);
  EXPECT_EQ(Camera::main(engine), &second);
  second.SetEnabled(false);
  EXPECT_EQ(Camera::main(engine), nullptr);
  untagged.taggedMain = true;
  EXPECT_EQ(Camera::main(engine), &untagged);
  {
    // Another engine's cameras are its own.
    MemorySettingsStore otherStore;
    Engine other(otherStore);
    EXPECT_EQ(Camera::main(other), nullptr);
    EXPECT_EQ(Camera::main(engine), &untagged);
  }
  // Asked again after the other engine has been destroyed, which must not disturb this engine's
  // cameras.
  EXPECT_EQ(Camera::main(engine), &untagged);
}


// Each kind the UI looks up without walking the scene lists exactly its
// enabled components, in the order they were enabled.
template <class T>
struct EnabledListTest : UiFixture {
  std::vector<T*> Listed() { return EnabledList<T>::All(engine); }
};
using ListedKinds = ::testing::Types<Canvas, CanvasFill, HorizontalLayout, FocusScope, Animator, Camera>;
TYPED_TEST_SUITE(EnabledListTest, ListedKinds);

TYPED_TEST(EnabledListTest, ListsTheEnabledOnesThroughDisablingDeactivationAndDestruction) {
  // The fixture's base depends on the type parameter, so its members have to be reached through
  // this.
  Scene& scene = this->scene;
  // The list is in order of enabling, so entries present before the test come first and can be
  // skipped by count.
  const std::size_t before = this->Listed().size();  // the UiSystem's own, if any
  GameObject& oa = scene.CreateObject("A");
  GameObject& ob = scene.CreateObject("B");
  TypeParam& a = oa.AddComponent<TypeParam>();
  TypeParam& b = ob.AddComponent<TypeParam>();
  auto ours = [&] {
    std::vector<TypeParam*> all = this->Listed();
    return std::vector<TypeParam*>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  };
  EXPECT_EQ(ours(), (std::vector<TypeParam*>{&a, &b}));
  a.SetEnabled(false);
  EXPECT_EQ(ours(), (std::vector<TypeParam*>{&b}));
  ob.SetActive(false);
  EXPECT_EQ(ours(), (std::vector<TypeParam*>{}));
  a.SetEnabled(true);
  ob.SetActive(true);
  EXPECT_EQ(ours(), (std::vector<TypeParam*>{&a, &b})) << "enabled again, in that order";
  scene.Destroy(oa);
  // The destroyed object's component leaves the list by the end of this frame, and B must remain.
  this->engine.Step();
  EXPECT_EQ(ours(), (std::vector<TypeParam*>{&b}));
}

}  // namespace
