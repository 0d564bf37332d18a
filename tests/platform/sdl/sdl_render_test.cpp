// The SDL renderer, offscreen: what a person would see at given pixels of a
// small scene (a camera, world renderers, particles, canvases with images and
// text). Each test keeps its picture under build/screens/.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_text.h"
#include "platform/sdl/sdl_window.h"
#include "platform/store/settings_store.h"
#include "platform/ui/camera.h"
#include "platform/ui/particles.h"
#include "platform/ui/ui.h"
#include "scene/look.h"
#include "tests/offscreen.h"

using namespace platform;

namespace {

// Window, engine screen and pixel checks all share this size. The canvas is 1080 x 1920 for it, so
// two canvas units make one screen pixel, and the literal pixel positions in the tests depend on
// that too.
constexpr int kW = 540, kH = 960;

// Gives the channels as 0 to 255 whole numbers for failure messages. Rounding instead of
// truncating makes 0.5 read as 128.
std::string Describe(Color c) {
  auto b = [](float v) { return std::to_string(static_cast<int>(std::lround(v * 255))); };
  return "(" + b(c.r) + ", " + b(c.g) + ", " + b(c.b) + ", " + b(c.a) + ")";
}

/// Colours equal within `tol` of 255 per channel (alpha ignored: the picture is opaque).
::testing::AssertionResult Looks(std::optional<Color> got, Color want, int tol = 6) {
  // A pixel that could not be read fails the check instead of matching by accident.
  if (!got) return ::testing::AssertionFailure() << "no pixel there";
  // The small extra keeps a difference of exactly `tol` steps from failing through float rounding.
  // The default of 6 allows about 0.024 per channel.
  const float t = static_cast<float>(tol) / 255.0f + 1e-4f;
  if (std::fabs(got->r - want.r) <= t && std::fabs(got->g - want.g) <= t && std::fabs(got->b - want.b) <= t)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << Describe(want) << ", got " << Describe(*got);
}

// The engine's screen has to match the window from Offscreen(), or projected points and Px() would
// name other pixels than the ones drawn.
EngineConfig Screen() {
  EngineConfig c;
  c.screenSize = {kW, kH};
  return c;
}

// A failure is reported with EXPECT because this function returns a value, and gtest's ASSERT
// macros only work in functions returning void.
std::unique_ptr<SdlWindow> Offscreen() {
  std::string error;
  auto w = SdlWindow::Offscreen(kW, kH, error);
  EXPECT_TRUE(w) << error;
  return w;
}

/// A rectangle of `size` canvas units, `position` from its anchor point (default: the parent's centre).
struct Layout {
  // Size comes first in the arguments because it is the one part every caller gives. The
  // initialisers keep the order in which the members are declared, which is the order they run in.
  Layout(Vec2 size, Vec2 position = {}, Vec2 anchor = {0.5f, 0.5f}) : anchor(anchor), position(position), size(size) {}
  Vec2 anchor, position, size;
};

// Members are built in the order written here and destroyed in reverse, and the later ones take
// references to the earlier ones: the engine uses the store, and the renderer uses the engine, the
// window and the sprites. Moving a line above something it uses breaks this.
struct SdlRenderTest : ::testing::Test {
  MemorySettingsStore store;
  Engine engine{store, Screen()};
  UiSystem ui{engine};
  std::unique_ptr<SdlWindow> window = Offscreen();
  SpriteBook sprites{scene::PaintSprites()};
  SdlRenderer renderer{engine, *window, sprites, FindDejaVuSans()};
  Scene& scene = engine.scene();
  // Keeps a share in each material that MakeRenderer() creates, for as long as the test runs.
  std::vector<std::shared_ptr<Material>> materials;

  SdlRenderTest() {
    // A flat grey background, so that what is drawn over it shows plainly.
    renderer.backgroundTop = renderer.backgroundBottom = kBackground;
  }
  // The body runs before any member is destroyed, so the window still holds the last frame drawn.
  // It runs for failed tests as well, which leaves a picture to look at, for example
  // render_TextWrapsAtItsRectangleWidth.png.
  ~SdlRenderTest() override {
    const std::filesystem::path dir = std::filesystem::path(BALLPIT_BUILD_DIR) / "screens";
    std::filesystem::create_directories(dir);
    std::string error;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    window->SavePng((dir / (std::string("render_") + info->name() + ".png")).string(), error);
  }

  // Many checks use this grey to mean that nothing was drawn at a point, so a scene colour close
  // to it would make them meaningless.
  static constexpr Color kBackground{0.5f, 0.5f, 0.5f, 1};

  Camera& MakeCamera() {
    GameObject& o = scene.CreateObject("Camera");
    // With the camera at z = -20, a smaller z is nearer to it: a box at z = -1 is 19 away along z,
    // one at z = 1 is 21 away.
    o.transform().SetPosition({0, 0, -20});
    auto& cam = o.AddComponent<Camera>();
    cam.taggedMain = true;
    return cam;
  }
  // Sizes are half extents, so a disc given {0.75, 0.75} has a radius of 0.75 and a box given {4,
  // 6} is 8 by 12. Each renderer gets a material of its own, so recolouring one leaves the others
  // alone.
  Renderer& MakeRenderer(const char* name, Shape shape, Vec3 at, Vec2 half, Color colour, int order = 0) {
    GameObject& o = scene.CreateObject(name);
    o.transform().SetPosition(at);
    auto& r = o.AddComponent<Renderer>();
    r.shape = shape;
    r.halfExtents = half;
    r.sortingOrder = order;
    materials.push_back(std::make_shared<Material>(name, colour));
    r.SetSharedMaterial(materials.back());
    return r;
  }
  Canvas& MakeCanvas(int sortingOrder = 0) {
    GameObject& o = scene.CreateObject("Canvas");
    auto& c = o.AddComponent<Canvas>();
    c.sortingOrder = sortingOrder;
    c.Refresh();
    return c;
  }
  /// A UI object under `parent` in canvas units (the canvas is 1080 x 1920 for this 540 x 960 screen).
  GameObject& Ui(const char* name, GameObject& parent, const Layout& l) {
    GameObject& o = scene.CreateObject(name, &parent);
    auto& rt = o.AddComponent<RectTransform>();
    // The same anchor is passed twice, so the rectangle hangs from one point and keeps its size.
    // The middle pivot makes `position` the place of its centre: anchor {1, 1} with position {-50,
    // -50} and size 100 fits exactly into the top right corner.
    rt.SetLayout(l.anchor, l.anchor, {0.5f, 0.5f}, l.size);
    rt.SetAnchoredPosition(l.position);
    return o;
  }
  // The image is returned by reference and stays with its object, so a test can go on changing it
  // between frames.
  Image& MakeImage(const char* name, GameObject& parent, const Layout& l, Color colour, Sprite sprite = {}) {
    auto& img = Ui(name, parent, l).AddComponent<Image>();
    img.color = colour;
    img.sprite = std::move(sprite);
    return img;
  }
  /// Screen pixel of a canvas point given from the screen centre in canvas units.
  static Vec2 Px(Vec2 canvasOffset) { return Vec2{kW / 2.0f, kH / 2.0f} + canvasOffset * 0.5f; }
  // The renderer draws during the step, so a change to the scene shows in At() only after this
  // call.
  void Frame() { engine.Step(); }
  // Screen coordinates have y growing upwards, as WorldToScreenPoint() and Px() give them, so
  // their results can be passed straight in.
  std::optional<Color> At(Vec2 screen) const { return window->ReadPixel(screen); }
  /// Pixels in a screen rectangle brighter than `level` in every channel.
  int BrightPixels(Vec2 min, Vec2 max, float level = 0.85f) const {
    int n = 0;
    for (float y = min.y; y < max.y; y += 1)
      for (float x = min.x; x < max.x; x += 1) {
        // Half a pixel is added to sample the middle of each pixel. The upper bounds are left out,
        // so 0 to 175 reads 175 columns and two adjoining rectangles share none.
        const std::optional<Color> c = At({x + 0.5f, y + 0.5f});
        // The condition adds 1 or 0. A pixel that cannot be read adds 0, so a rectangle reaching
        // outside the picture does not raise the count.
        n += c && c->r > level && c->g > level && c->b > level;
      }
    return n;
  }
};

// ------------------------------------------------------------------ world

TEST_F(SdlRenderTest, BallCentreHasItsMaterialColourAndItsRimIsShaded) {
  Camera& cam = MakeCamera();
  const Color blue{0.22f, 0.52f, 0.96f, 1};
  MakeRenderer("Ball", Shape::Disc, {2, 3, 0}, {0.75f, 0.75f}, blue);
  Frame();
  const Vec3 centre = cam.WorldToScreenPoint({2, 3, 0});
  EXPECT_TRUE(Looks(At(centre.xy()), blue, 8)) << "at the projected centre";
  // Towards the lower right, away from the light, the ball is darker but still blue.
  const Vec3 lowerRight = cam.WorldToScreenPoint({2 + 0.5f, 3 - 0.5f, 0});
  // The offset (0.5, -0.5) is about 0.707 long, just inside the radius of 0.75, so this reads the
  // ball near its rim and not the background.
  const std::optional<Color> shade = At(lowerRight.xy());
  // The next lines dereference the pixel, so the test has to stop here if there is none.
  ASSERT_TRUE(shade);
  EXPECT_LT(shade->b, blue.b - 0.1f) << Describe(*shade);
  EXPECT_GT(shade->b, shade->r) << Describe(*shade);
  // Just outside its radius, the background.
  EXPECT_TRUE(Looks(At(cam.WorldToScreenPoint({2 + 0.85f, 3, 0}).xy()), kBackground, 2));
}

TEST_F(SdlRenderTest, MaterialColourChangesShowOnTheNextFrame) {
  Camera& cam = MakeCamera();
  Renderer& ball = MakeRenderer("Ball", Shape::Disc, {0, 0, 0}, {1, 1}, {1, 0.58f, 0.16f, 1});
  Frame();
  // Neither the camera nor the ball moves in this test, so one projected point serves all three
  // frames.
  const Vec2 centre = cam.WorldToScreenPoint({0, 0, 0}).xy();
  EXPECT_TRUE(Looks(At(centre), {1, 0.58f, 0.16f, 1}, 8));
  // Only the material changes, not the renderer or its transform. The renderer skips frames that
  // look like the last one, so a new colour has to count as a difference.
  ball.sharedMaterial()->SetColor({0.30f, 0.80f, 0.36f, 1});
  Frame();
  EXPECT_TRUE(Looks(At(centre), {0.30f, 0.80f, 0.36f, 1}, 8));
  ball.SetEnabled(false);
  Frame();
  EXPECT_TRUE(Looks(At(centre), kBackground, 2)) << "a disabled renderer draws nothing";
}

// The objects are created in an order that would give the wrong picture if it were the drawing
// order: the ball comes before the base that lies behind it, and the near box before the far one.
TEST_F(SdlRenderTest, RenderersDrawBySortingOrderThenFarthestFirst) {
  Camera& cam = MakeCamera();
  const Color base{0.16f, 0.18f, 0.26f, 1}, wall{0.85f, 0.87f, 0.92f, 1}, ball{0.62f, 0.36f, 0.90f, 1};
  MakeRenderer("Ball", Shape::Disc, {0, 0, 0}, {1, 1}, ball, 1);
  MakeRenderer("Base", Shape::Box, {0, 0, 0.5f}, {4, 6}, base, -10);
  MakeRenderer("Near", Shape::Box, {3, 0, -1}, {0.5f, 0.5f}, wall, 0);
  MakeRenderer("Far", Shape::Box, {3, 0, 1}, {1, 1}, {1, 0, 0, 1}, 0);
  Frame();
  EXPECT_TRUE(Looks(At(cam.WorldToScreenPoint({0, 0, 0}).xy()), ball, 8)) << "the ball over the base";
  EXPECT_TRUE(Looks(At(cam.WorldToScreenPoint({-3, 4, 0.5f}).xy()), base)) << "the base box";
  EXPECT_TRUE(Looks(At(cam.WorldToScreenPoint({3, 0, -1}).xy()), wall)) << "equal order: the nearer box on top";
  // The point is 0.8 from the far box's centre on both axes: within its half size of 1, but beyond
  // the near box's 0.5.
  EXPECT_TRUE(Looks(At(cam.WorldToScreenPoint({3.8f, 0.8f, 1}).xy()), {1, 0, 0, 1})) << "the far box around it";
}

TEST_F(SdlRenderTest, MeshTrianglesParticlesAndDebugLinesAreDrawn) {
  Camera& cam = MakeCamera();
  Renderer& splinter = MakeRenderer("Splinter", Shape::Mesh, {-3, 0, 0}, {1, 1}, {1, 0.58f, 0.16f, 1});
  auto& mesh = splinter.gameObject().AddComponent<MeshFilter>();
  // The vertices are relative to the object at x = -3, so the corners land at (-3, 1), (-4, -1)
  // and (-2, -1). The check at (-3.9, 0.9) is inside the bounding box of these but outside the
  // triangle, so a filled box would fail it.
  mesh.vertices = {{0, 1, 0}, {-1, -1, 0}, {1, -1, 0}};

  GameObject& dust = scene.CreateObject("Dust");
  dust.transform().SetPosition({3, -3, 0});
  auto& ps = dust.AddComponent<ParticleSystem>();
  // With automatic play off, Emit(1) is the one source of particles, and the particle sits at the
  // object's own position.
  ps.playOnAwake = false;
  ps.startSpeed = 0;  // they stay where they are born
  ps.startSize = 1;
  ps.startLifetime = 10;
  ps.startColor = MinMaxColor(Color{0.1f, 0.9f, 0.2f, 1});
  ps.Emit(1);
  DebugDraw::DrawLine(engine, {-4, 4, 0}, {4, 4, 0}, {1, 0, 0, 1});
  Frame();

  EXPECT_TRUE(Looks(At(cam.WorldToScreenPoint({-3, -0.3f, 0}).xy()), {1, 0.58f, 0.16f, 1})) << "inside the triangle";
  EXPECT_TRUE(Looks(At(cam.WorldToScreenPoint({-3.9f, 0.9f, 0}).xy()), kBackground, 2)) << "outside it";
  EXPECT_TRUE(Looks(At(cam.WorldToScreenPoint({3, -3, 0}).xy()), {0.1f, 0.9f, 0.2f, 1}, 16)) << "the particle";
  // The line is thin and its height may round to a neighbouring pixel row, so three rows are tried
  // and one reddish pixel is enough. The wide tolerance of 40 leaves room for a blended edge.
  const Vec2 mid = cam.WorldToScreenPoint({0, 4, 0}).xy();
  bool red = false;
  for (float dy = -1; dy <= 1; dy += 1) red = red || Looks(At({mid.x, mid.y + dy}), {1, 0, 0, 1}, 40);
  EXPECT_TRUE(red) << "the debug line";
  EXPECT_TRUE(DebugDraw::Lines(engine).empty()) << "a frame's lines are drawn once";
  // No line is added before this second frame, so the renderer has to restore the background where
  // the old one was.
  Frame();
  EXPECT_TRUE(Looks(At(mid), kBackground, 2)) << "and are gone the next frame";
}

TEST_F(SdlRenderTest, WithoutACameraOnlyTheUiIsDrawn) {
  // The disc has a radius of 3 at the origin, in the middle of the view if there were a camera, so
  // the grey at the screen centre shows that it was left out.
  MakeRenderer("Ball", Shape::Disc, {0, 0, 0}, {3, 3}, {1, 0, 0, 1});
  Canvas& canvas = MakeCanvas();
  MakeImage("Square", canvas.gameObject(), Layout({100, 100}, {300, 0}), {0, 0, 1, 1});
  Frame();
  EXPECT_TRUE(Looks(At({kW / 2.0f, kH / 2.0f}), kBackground, 2));
  EXPECT_TRUE(Looks(At(Px({300, 0})), {0, 0, 1, 1}));
}

// The order of the steps matters, since each frame is compared with the one before it. A frame
// added in between could use up the change that the next check waits for.
TEST_F(SdlRenderTest, AFrameLikeTheLastIsNotDrawnAgain) {
  MakeCamera();
  Renderer& ball = MakeRenderer("Ball", Shape::Disc, {0, 0, 0}, {1, 1}, {1, 0, 0, 1});
  Frame();
  EXPECT_TRUE(renderer.frameChanged()) << "the first frame";
  Frame();
  EXPECT_FALSE(renderer.frameChanged()) << "nothing moved";
  ball.transform().SetPosition({0.05f, 0, 0});  // a few pixels: balls are drawn on whole pixels
  Frame();
  EXPECT_TRUE(renderer.frameChanged()) << "the ball moved";
  // This frame takes in the ball's move, so nothing has changed by the next one and only
  // Invalidate() can make it draw.
  Frame();
  renderer.Invalidate();
  Frame();
  EXPECT_TRUE(renderer.frameChanged()) << "asked to draw again (the window was uncovered)";
  renderer.SetDrawing(false);
  Frame();
  EXPECT_FALSE(renderer.frameChanged()) << "drawing off";
  // The scene is the same as before drawing was turned off, so the frame counts as changed because
  // drawing came back, not because something moved.
  renderer.SetDrawing(true);
  Frame();
  EXPECT_TRUE(renderer.frameChanged()) << "drawing back on draws";
}

TEST_F(SdlRenderTest, EachFrameLooksAsTheSameSceneDrawnAfresh) {
  // What an opaque box or panel covers is not drawn under it, so a frame after
  // others must show nothing of where they were.
  renderer.backgroundTop = {0.36f, 0.55f, 0.86f, 1};
  // The two background colours differ, so the grey of the other tests becomes a gradient. A strip
  // uncovered by a moving box must then get back the colours of its own rows.
  renderer.backgroundBottom = {0.20f, 0.29f, 0.56f, 1};
  MakeCamera();
  Renderer& box = MakeRenderer("Box", Shape::Box, {-2, 1, 0}, {2, 3}, {0.16f, 0.18f, 0.26f, 1});
  Renderer& ball = MakeRenderer("Ball", Shape::Disc, {-1, 0, 0}, {1, 1}, {0.62f, 0.36f, 0.90f, 1}, 1);
  MakeRenderer("Big", Shape::Disc, {-3, -5, 0}, {2.5f, 2.5f}, {0.30f, 0.80f, 0.36f, 1});
  Canvas& canvas = MakeCanvas();
  Image& panel = MakeImage("Panel", canvas.gameObject(), Layout({600, 300}, {0, 500}), {0.12f, 0.14f, 0.22f, 1}, "fill");
  Image& veil = MakeImage("Veil", canvas.gameObject(), Layout({300, 900}, {200, 0}), {1, 1, 1, 0.5f}, "fill");
  // The changes add up: each starts from the scene the previous one left. The first does nothing,
  // so it checks the very first frame.
  const std::function<void()> changes[] = {
      [] {},
      [&] {
        box.transform().SetPosition({2, -1, 0});
        ball.transform().SetPosition({1, -2, 0});
        panel.GetComponent<RectTransform>()->SetAnchoredPosition({-100, -300});
        veil.color.a = 1;  // now opaque, over the panel
      },
      [&] {
        box.SetEnabled(false);
        panel.SetEnabled(false);
        veil.color.a = 0.3f;
      },
      [&] { ball.transform().SetPosition({-2, -4, 0}); },  // over the big ball: only around itself drawn again
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    changes[i]();
    Frame();
    // A new window and renderer have no earlier frame to build on, so they draw everything. The
    // window is declared first because the renderer refers to it and has to go before it.
    std::unique_ptr<SdlWindow> freshWindow = Offscreen();
    SdlRenderer fresh{engine, *freshWindow, sprites, FindDejaVuSans()};
    fresh.backgroundTop = renderer.backgroundTop;
    fresh.backgroundBottom = renderer.backgroundBottom;
    // Draw() is called directly, without another engine step, so both pictures show the same state
    // of the scene.
    fresh.Draw();
    const SDL_Surface& drawn = *window->pixels();
    const SDL_Surface& want = *freshWindow->pixels();
    // Rows are compared byte for byte with no tolerance. Each row starts at a multiple of the
    // surface's pitch, which may include padding, so only the 540 * 4 = 2160 bytes of real pixels
    // are compared.
    int rows = 0;
    for (int y = 0; y < kH; ++y)
      rows += std::memcmp(static_cast<const char*>(drawn.pixels) + y * drawn.pitch,
                          static_cast<const char*>(want.pixels) + y * want.pitch, kW * 4) != 0;
    EXPECT_EQ(rows, 0) << "rows unlike a fresh drawing after change " << i;
  }
}

TEST_F(SdlRenderTest, ABallCrossingEveryKindOfDrawingIsDrawnWhereItChangedAsTheFrameDrawnWhole) {
  MakeCamera();
  Renderer& splinter = MakeRenderer("Splinter", Shape::Mesh, {-2, 0, 0}, {1, 1}, {1, 0.58f, 0.16f, 1});
  splinter.gameObject().AddComponent<MeshFilter>().vertices = {{0, 3, 0}, {-2, -2, 0}, {3, -1, 0}};
  Renderer& turned = MakeRenderer("Turned", Shape::Box, {2, 1, 0}, {1.5f, 0.7f}, {0.2f, 0.4f, 0.9f, 0.8f});
  // The turn about z gives the box slanted edges, and its colour is partly clear, so what is below
  // it matters where the ball passes.
  turned.transform().SetRotation(Quat::AngleAxis(30, {0, 0, 1}));
  GameObject& dust = scene.CreateObject("Dust");
  auto& ps = dust.AddComponent<ParticleSystem>();
  ps.playOnAwake = false;
  ps.startSpeed = 0;
  ps.startSize = 1.3f;
  ps.startLifetime = 100;
  ps.startColor = MinMaxColor(Color{0.1f, 0.9f, 0.2f, 0.7f});
  ps.Emit(1);
  Canvas& canvas = MakeCanvas();
  Image& dial = MakeImage("Dial", canvas.gameObject(), Layout({300, 300}, {-150, 0}), {0.9f, 0.9f, 0.2f, 0.9f});
  dial.type = Image::Type::Filled;
  dial.fillMethod = Image::FillMethod::Radial360;
  // A radial fill of 0.6 leaves an open sector, so the ball also crosses the slanted edges inside
  // the image's rectangle.
  dial.SetFillAmount(0.6f);
  MakeImage("Panel", canvas.gameObject(), Layout({333, 170}, {130, -40}), {0.9f, 0.3f, 0.5f, 0.6f});
  auto& label = Ui("Label", canvas.gameObject(), Layout({500, 90}, {0, 50})).AddComponent<Text>();
  label.text = "Across";
  label.fontSize = 70;
  Renderer& ball = MakeRenderer("Ball", Shape::Disc, {-5, -2.5f, 0}, {0.6f, 0.6f}, {1, 0.1f, 0.1f, 1}, 1);
  offscreen::DrawnWholeCheck drawnWhole(renderer, *window);
  // Step by step on a slant over all of it and a line.
  for (int i = 0; i <= 40; ++i) {
    // Over the 41 steps the ball goes from (-5, -2.5) to (5, 2.7).
    ball.transform().SetPosition({-5 + i * 0.25f, -2.5f + i * 0.13f, 0});
    // A debug line lasts one frame, so it has to be added again before each step to stay in the
    // picture.
    DebugDraw::DrawLine(engine, {-4, 3, 0}, {5, -2, 0}, {1, 1, 1, 1});
    Frame();
    // ASSERT stops at the first bad step, so the picture saved at the end shows that step and not
    // a later one.
    ASSERT_TRUE(drawnWhole()) << "step " << i;
  }
  // Of the 41 frames the first has nothing to build on, which leaves 40 that can be drawn in part.
  // The limit of 38 allows two of those to be drawn whole.
  EXPECT_GE(drawnWhole.partly(), 38) << "after the first, each frame is drawn in part";
}

// --------------------------------------------------------------------- UI

TEST_F(SdlRenderTest, UnknownSpriteIsARoundedRectangleInTheImageColour) {
  Canvas& canvas = MakeCanvas();
  MakeImage("Plain", canvas.gameObject(), Layout({300, 200}, {-200, 0}), {0.9f, 0.2f, 0.2f, 1}, "no_such");
  MakeImage("Empty", canvas.gameObject(), Layout({300, 200}, {200, 0}), {0.2f, 0.2f, 0.9f, 1});
  Frame();
  for (auto [x, colour] : {std::pair{-200.0f, Color{0.9f, 0.2f, 0.2f, 1}}, std::pair{200.0f, Color{0.2f, 0.2f, 0.9f, 1}}}) {
    EXPECT_TRUE(Looks(At(Px({x, 0})), colour)) << "centre of the image at " << x;
    // The image's half width is 150, so this point is 10 units, or 5 pixels, inside the left edge.
    EXPECT_TRUE(Looks(At(Px({x - 140, 0})), colour)) << "middle of its left edge";
    // The corner is at (-150, 100) from the centre, so this point is 2 units, or one pixel, inside
    // it on both axes. Background there means that the corner is cut away, not that the point
    // missed the image.
    EXPECT_TRUE(Looks(At(Px({x - 148, 98})), kBackground, 4)) << "its top-left corner is rounded off";
  }
}

TEST_F(SdlRenderTest, ImageColourAlphaBlendsOverWhatIsBelow) {
  Canvas& canvas = MakeCanvas();
  MakeImage("Back", canvas.gameObject(), Layout({400, 400}), {0, 0, 0, 1});
  MakeImage("Front", canvas.gameObject(), Layout({200, 200}), {1, 1, 1, 0.5f});
  Frame();
  EXPECT_TRUE(Looks(At(Px({0, 0})), {0.5f, 0.5f, 0.5f, 1}, 4)) << "half white over black";
  // Half white over black gives the same grey as the background, so this check is the one that
  // shows the back image is there. The point is inside its half size of 200 and outside the
  // front's 100.
  EXPECT_TRUE(Looks(At(Px({150, 150})), {0, 0, 0, 1}));
}

// One setting of a filled image with a point that must be drawn and one that must not. `filled` is
// ignored when the amount is 0, since nothing is drawn then.
struct FillCase {
  const char* name;
  Image::FillMethod method;
  float amount;
  Vec2 filled;  // canvas offsets from the image's centre (the image is 400 x 400)
  Vec2 empty;
};

TEST_F(SdlRenderTest, FillAmountDrawsOnlyThatPart) {
  // The image spans -200 to 200. Horizontal 30 % is 120 units from the left, up to x = -80, and
  // vertical 60 % is 240 from the bottom, up to y = 40. Radial fills run clockwise from the top:
  // 60 % is 216 degrees, so (-50, -150) at about 198 degrees is drawn and (-150, -50) at about 252
  // is not. With nothing filled, even x = -190, close to where a horizontal fill begins, stays
  // empty.
  const FillCase cases[] = {
      {"horizontal 30 %", Image::FillMethod::Horizontal, 0.3f, {-150, 0}, {-30, 0}},
      {"vertical 60 %", Image::FillMethod::Vertical, 0.6f, {0, 20}, {0, 60}},
      {"radial a quarter", Image::FillMethod::Radial360, 0.25f, {100, 100}, {-100, 100}},
      {"radial 60 %", Image::FillMethod::Radial360, 0.6f, {-50, -150}, {-150, -50}},
      {"nothing", Image::FillMethod::Horizontal, 0, {0, 0}, {-190, 0}},
  };
  Canvas& canvas = MakeCanvas();
  Image& img = MakeImage("Bar", canvas.gameObject(), Layout({400, 400}), {0.1f, 0.7f, 0.2f, 1});
  img.type = Image::Type::Filled;
  // One image goes through all the cases, so each frame also has to clear what the previous fill
  // left behind.
  for (const FillCase& c : cases) {
    img.fillMethod = c.method;
    img.SetFillAmount(c.amount);
    Frame();
    if (c.amount > 0) {
      EXPECT_TRUE(Looks(At(Px(c.filled)), img.color)) << c.name << ": drawn part";
    }
    EXPECT_TRUE(Looks(At(Px(c.empty)), kBackground, 2)) << c.name << ": left out";
  }
}

// A plain white picture stretched over a rectangle (the backdrops) is drawn
// as its tint to the rectangle's edges, opaque or faded.
TEST_F(SdlRenderTest, AWhitePictureStretchedIsItsTintToTheEdges) {
  Canvas& canvas = MakeCanvas();
  const Color tint{0.16f, 0.2f, 0.33f, 1};
  MakeImage("Backdrop", canvas.gameObject(), Layout({600, 400}, {-100, 0}), tint, "fill");
  MakeImage("Veil", canvas.gameObject(), Layout({200, 200}, {200, 0}), {1, 1, 1, 0.5f}, "fill");
  Frame();
  // The backdrop spans canvas x -400..200 and y -200..200: screen pixels 70..370 and 380..580.
  for (const Vec2 inside : {Vec2{71, 381}, Vec2{369, 381}, Vec2{71, 579}, Vec2{369, 579}, Vec2{150, 480}})
    EXPECT_TRUE(Looks(At(inside), tint, 1)) << inside.x << ", " << inside.y;
  // These points lie one pixel outside the backdrop, except on the right: at this height the veil
  // goes on to x = 420, so the check there is at 422.
  for (const Vec2 outside : {Vec2{69, 480}, Vec2{422, 480}, Vec2{200, 379}, Vec2{200, 581}})
    EXPECT_TRUE(Looks(At(outside), kBackground, 1)) << outside.x << ", " << outside.y;
  // The veil (screen x 320..420), half clear, over the backdrop and the background beyond it.
  EXPECT_TRUE(Looks(At({340, 480}), {(tint.r + 1) / 2, (tint.g + 1) / 2, (tint.b + 1) / 2, 1}, 2));
  // Half white over the 0.5 background gives 0.5 + 0.25 = 0.75.
  EXPECT_TRUE(Looks(At({400, 480}), {0.75f, 0.75f, 0.75f, 1}, 2));
}

TEST_F(SdlRenderTest, LaterSiblingsAndHigherCanvasesDrawOnTop) {
  Canvas& top = MakeCanvas(5);  // enabled first, drawn last by its order
  MakeImage("Top", top.gameObject(), Layout({200, 200}, {200, 0}), {1, 0, 0, 1});
  Canvas& bottom = MakeCanvas(0);
  MakeImage("Under", bottom.gameObject(), Layout({300, 300}, {200, 0}), {0, 1, 0, 1});
  GameObject& parent = MakeImage("Parent", bottom.gameObject(), Layout({300, 300}, {-200, 0}), {0, 0, 1, 1})
                           .gameObject();
  MakeImage("Child", parent, Layout({100, 100}), {1, 1, 0, 1});
  MakeImage("Sibling", bottom.gameObject(), Layout({100, 100}, {-200, 100}), {1, 0, 1, 1});
  Frame();
  EXPECT_TRUE(Looks(At(Px({200, 0})), {1, 0, 0, 1})) << "the canvas with the higher order";
  // The point is 130 above the centre, past the top image's half size of 100 but within the lower
  // one's 150.
  EXPECT_TRUE(Looks(At(Px({200, 130})), {0, 1, 0, 1})) << "the lower canvas around it";
  EXPECT_TRUE(Looks(At(Px({-200, 0})), {1, 1, 0, 1})) << "a child over its parent";
  EXPECT_TRUE(Looks(At(Px({-200, 120})), {1, 0, 1, 1})) << "a later sibling over the earlier one's child";
  // The sibling starts at y = 50 and does not reach the point checked below, so only the parent
  // and its child could colour it.
  parent.SetActive(false);
  Frame();
  EXPECT_TRUE(Looks(At(Px({-200, 0})), kBackground, 2)) << "an inactive object and its children are not drawn";
}

TEST_F(SdlRenderTest, TextIsDrawnInItsColourAndAlignedInItsRectangle) {
  // Without a font no text is drawn, so stopping here shows the real reason instead of a row of
  // failed pixel counts.
  ASSERT_TRUE(renderer.fontError().empty()) << renderer.fontError();
  Canvas& canvas = MakeCanvas();
  MakeImage("Panel", canvas.gameObject(), Layout({800, 600}), {0.1f, 0.1f, 0.2f, 1});
  GameObject& left = Ui("Left", canvas.gameObject(), Layout({700, 120}, {0, 150}));
  // No colour is set on this label, so the bright pixel counts below depend on the default text
  // colour being close to white.
  auto& moves = left.AddComponent<Text>();
  moves.text = "Moves 18";
  moves.fontSize = 80;
  moves.alignment = TextAnchor::MiddleLeft;
  GameObject& right = Ui("Right", canvas.gameObject(), Layout({700, 120}, {0, -150}));
  auto& score = right.AddComponent<Text>();
  score.text = "1234";
  score.fontSize = 80;
  score.alignment = TextAnchor::MiddleRight;
  score.color = {1, 0.85f, 0.2f, 1};
  Frame();
  // Rectangles of the two labels on the screen: 350 x 60 pixels each.
  const Vec2 leftMin = Px({-350, 90}), rightMin = Px({-350, -210});
  // The label is split into two halves of 175 pixels. The panel behind it is dark, so bright
  // pixels come from the glyphs, and left alignment must put more of them in the first half.
  const int leftHalf = BrightPixels(leftMin, leftMin + Vec2{175, 60});
  const int leftRest = BrightPixels(leftMin + Vec2{175, 0}, leftMin + Vec2{350, 60});
  EXPECT_GT(leftHalf, 150) << "white glyphs of \"Moves 18\" at the left";
  EXPECT_GT(leftHalf, leftRest);
  // Only the right half is scanned. The score's colour has a blue of 0.2, so blue below 0.4 picks
  // out its glyphs and blue above 0.85 would mean text drawn in white.
  int yellow = 0, white = 0;
  for (float y = rightMin.y; y < rightMin.y + 60; y += 1)
    for (float x = rightMin.x + 175; x < rightMin.x + 350; x += 1) {
      const std::optional<Color> c = At({x + 0.5f, y + 0.5f});
      yellow += c && c->r > 0.85f && c->g > 0.7f && c->b < 0.4f;
      white += c && c->b > 0.85f;
    }
  EXPECT_GT(yellow, 100) << "the score is drawn in its colour, at the right";
  EXPECT_EQ(white, 0);
  EXPECT_EQ(BrightPixels(rightMin, rightMin + Vec2{120, 60}, 0.6f), 0) << "nothing at the left of the right-aligned label";

  // The label stays enabled with no text, so this also checks that the old glyphs are removed from
  // the picture.
  moves.text.clear();
  Frame();
  EXPECT_EQ(BrightPixels(leftMin, leftMin + Vec2{350, 60}), 0) << "empty text draws nothing";
}

// This test does without the fixture, whose renderer is always given the font that
// FindDejaVuSans() returns.
TEST(SdlRendererFontTest, WithoutAFontItSaysWhyAndDrawsTheRest) {
  MemorySettingsStore store;
  Engine engine{store, Screen()};
  std::unique_ptr<SdlWindow> window = Offscreen();
  SpriteBook sprites{scene::PaintSprites()};
  SdlRenderer renderer{engine, *window, sprites, ""};
  EXPECT_NE(renderer.fontError().find("font was not found"), std::string::npos) << renderer.fontError();
  EXPECT_TRUE(renderer.Draw());
}

TEST_F(SdlRenderTest, TextWrapsAtItsRectangleWidth) {
  ASSERT_TRUE(renderer.fontError().empty()) << renderer.fontError();
  Canvas& canvas = MakeCanvas();
  GameObject& box = Ui("Box", canvas.gameObject(), Layout({300, 600}));
  auto& label = box.AddComponent<Text>();
  label.text = "level complete well done";
  label.fontSize = 60;
  label.alignment = TextAnchor::UpperCenter;
  Frame();
  // 150 x 300 pixels on the screen; several lines, none wider than the box.
  const Vec2 min = Px({-150, -300});
  // The strips on both sides are 60 pixels wide and as high as the box. The grey background is
  // below the 0.85 limit, so any count comes from glyphs sticking out.
  EXPECT_EQ(BrightPixels(min - Vec2{60, 0}, min + Vec2{0, 300}), 0) << "nothing left of the box";
  EXPECT_EQ(BrightPixels(min + Vec2{150, 0}, min + Vec2{210, 300}), 0) << "nothing right of it";
  // Goes down the box one pixel row at a time and counts a line whenever an inked row follows a
  // blank one: blank, ink, ink, blank, ink makes two. Lines that touch would count as one, and a
  // blank row inside a line would split it in two.
  int lines = 0;
  bool inLine = false;
  for (float y = min.y + 300; y > min.y; y -= 1) {
    const bool ink = BrightPixels({min.x, y - 1}, {min.x + 150, y}) > 0;
    lines += ink && !inLine;
    inLine = ink;
  }
  EXPECT_GE(lines, 3) << "wrapped onto several lines";
}

TEST_F(SdlRenderTest, ImagesFollowTheirScaleAndAnchors) {
  Canvas& canvas = MakeCanvas();
  Image& img = MakeImage("Pop", canvas.gameObject(), Layout({100, 100}), {1, 0, 0, 1});
  // The scale takes the half width from 50 to 150 units, so the point at 130 is covered only if
  // the scale is applied.
  img.transform().SetLocalScale(3);
  Frame();
  EXPECT_TRUE(Looks(At(Px({130, 0})), {1, 0, 0, 1})) << "scaled three times: 300 units wide";
  // The centre is 50 units in from the top right corner on both axes, which is 25 pixels, and that
  // is where the check below reads.
  Image& corner = MakeImage("Corner", canvas.gameObject(), Layout({100, 100}, {-50, -50}, {1, 1}),
                            {0, 0, 1, 1});
  Frame();
  EXPECT_TRUE(Looks(At({kW - 25.0f, kH - 25.0f}), corner.color)) << "anchored to the top right corner";
}

}  // namespace

namespace {

// Each name takes one cell of the gallery in the test below. A new name needs a picture in the
// sprite book, or its cell falls back to the rounded rectangle and the test fails.
const char* const kSceneSprites[] = {
    "star_yellow", "star_gray", "tick",     "glow",        "lock",      "btn_cleared", "btn_active", "btn_locked",
    "btn",         "panel",     "arrow_left", "arrow_right", "close",   "settings",    "music_on",   "music_off",
    "sfx_on",      "sfx_off",   "vibrate_on", "vibrate_off", "bar_back", "bar_fill",   "dot",        "ball",
    "flag_0",      "flag_1",    "flag_2",   "flag_3",      "flag_4",    "flag_5",      "flag_6",     "flag_7",
    "flag_8",      "flag_9",    "flag_10",  "flag_11",     "confetti",
};

TEST_F(SdlRenderTest, EverySpriteTheScreensNameDrawsItsOwnPicture) {
  Canvas& canvas = MakeCanvas();
  // A gallery: six to a row, each 160 units square, and the stand-in beside the last.
  std::vector<Vec2> cells;
  for (std::size_t i = 0; i < std::size(kSceneSprites); ++i) {
    // The row is an integer division made before the cast. Index 8 gives column 2 and row 1, so x
    // = -90 and y = 600.
    const Vec2 at{-450 + 180.0f * static_cast<float>(i % 6), 800 - 200.0f * static_cast<float>(i / 6)};
    // A white tint leaves the sprite's own colours unchanged, so differences from the plain
    // rectangle come from the picture itself.
    MakeImage(kSceneSprites[i], canvas.gameObject(), Layout({160, 160}, at), Color::White(), kSceneSprites[i]);
    cells.push_back(at);
  }
  // This is the place of index 53 in the same grid (column 5, row 8), so a list that grows that
  // far would draw over it.
  const Vec2 standIn{450, -800};
  MakeImage("StandIn", canvas.gameObject(), Layout({160, 160}, standIn), Color::White(), "no_such_sprite");
  Frame();
  // Samples a grid of 24 x 24 = 576 points, up to 36 pixels from the centre. The images reach 40
  // pixels, so the samples stay inside them. A failed read becomes a clear colour, which keeps all
  // the lists the same length.
  auto pixels = [&](Vec2 at) {
    std::vector<Color> out;
    for (float y = -36; y < 36; y += 3)
      for (float x = -36; x < 36; x += 3) out.push_back(At(Px(at) + Vec2{x, y}).value_or(Color::Clear()));
    return out;
  };
  const std::vector<Color> plain = pixels(standIn);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::vector<Color> got = pixels(cells[i]);
    // Equal indexes are equal offsets from the two centres. A point differs when its red, green
    // and blue differences add up to more than 0.1, and more than 10 of the 576 must do so.
    int differ = 0;
    for (std::size_t k = 0; k < got.size(); ++k)
      differ += std::fabs(got[k].r - plain[k].r) + std::fabs(got[k].g - plain[k].g) + std::fabs(got[k].b - plain[k].b) > 0.1f;
    EXPECT_GT(differ, 10) << kSceneSprites[i] << " looks like the stand-in rounded rectangle";
  }
}

}  // namespace
