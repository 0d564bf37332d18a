// The animated button on the real level select screen (click timing, the
// half-second block, the checks a click passes, Press, hiding and showing)
// and the small behaviours: self-removal, hidden meshes, a canvas facing the
// camera, normals drawn as lines.
#include <gtest/gtest.h>

#include "app/game.h"
#include "game/flow/game_state_manager.h"
#include "game/util/widgets.h"
#include "platform/core/render.h"
#include "platform/ui/camera.h"
#include "platform/ui/ui.h"
#include "tests/flow_harness.h"
#include "tests/harness.h"

using namespace game;
using testing_harness::Click;

namespace {

// The length of one game frame in seconds, used to allow for the frame that a click itself takes.
constexpr double kFrame = 1.0 / 60;

// Boots a fresh game to the level select screen for each test. The game has to stay declared
// before gsm, which refers to an object inside it and is looked up before the boot runs.
struct AnimatedButtonTest : ::testing::Test {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  GameStateManager& gsm = *game->Find<GameStateManager>();
  std::vector<double> fired;  // game clock of each click action

  AnimatedButtonTest() { EXPECT_TRUE(testing_harness::BootToLevelSelect(*game)); }
  double Now() const { return game->engine().clock().TimeD(); }
  /// A level select control, with its action times recorded.
  AnimatedButton& Watch(const char* name) {
    auto* button = dynamic_cast<AnimatedButton*>(testing_harness::ClickTarget(*game, name));
    EXPECT_NE(button, nullptr) << name;
    // Added beside the button's own actions, so the real page change still happens. Watched
    // buttons share one list, so it tells when an action ran but not whose.
    button->onClick().Add([this] { fired.push_back(Now()); });
    return *button;
  }
  // Counts a trigger that is set but not yet taken up as well as the state itself, so the answer
  // holds whether or not the animator has moved on since the click.
  static bool Pressing(const AnimatedButton& b) { return b.animator->IsInState("pop") || b.animator->IsTriggerSet("Pressed"); }
};

}  // namespace

TEST_F(AnimatedButtonTest, TheActionRunsATenthAfterTheClickAndClicksWithinHalfASecondAreIgnored) {
  AnimatedButton& next = Watch("NextPageBtn");
  // The gap between two clicks and the number of actions expected: 0.3 s falls within the
  // half-second block, so only the first click counts; 0.6 s is past it, so both do.
  const std::pair<double, std::size_t> cases[] = {{0.3, 1}, {0.6, 2}};
  for (const auto& [gap, actions] : cases) {
    SCOPED_TRACE("clicks " + std::to_string(gap) + " s apart");
    fired.clear();
    ASSERT_TRUE(Click(*game, "NextPageBtn"));
    const double clickedAt = Now();
    EXPECT_TRUE(Pressing(next)) << "the press animation starts at the click";
    EXPECT_TRUE(next.blockInput);
    // One frame short, because the next click runs a frame of its own; the line after it confirms
    // that the clicks are exactly the gap apart.
    game->RunSeconds(gap - kFrame);
    ASSERT_TRUE(Click(*game, "NextPageBtn"));
    EXPECT_NEAR(Now() - clickedAt, gap, 1e-9);
    // Long enough for a second action to run and for the block to end, so the next case starts
    // with a button that accepts clicks.
    game->RunSeconds(0.7);
    ASSERT_EQ(fired.size(), actions);
    // The action runs on a frame, so it may come up to one frame after 0.1 s, but not before.
    EXPECT_NEAR(fired[0] - clickedAt, 0.1, kFrame + 1e-9);
    EXPECT_GE(fired[0] - clickedAt, 0.1 - 1e-9);
    EXPECT_FALSE(next.blockInput);
  }
}

TEST_F(AnimatedButtonTest, ANonInteractableButtonOrTheSecondaryMouseButtonDoesNothing) {
  AnimatedButton& prev = Watch("PrevPageBtn");  // page 0: not interactable
  ASSERT_FALSE(prev.interactable);
  // Click succeeds although the button ignores it: the result tells that the click was delivered,
  // not that it had an effect.
  ASSERT_TRUE(Click(*game, "PrevPageBtn"));
  EXPECT_FALSE(Pressing(prev)) << "not even the press animation";
  AnimatedButton& next = Watch("NextPageBtn");
  // The last argument picks the mouse button; 1 is the secondary one. This button is interactable,
  // so only the choice of mouse button can stop the click.
  ASSERT_TRUE(Click(*game, "NextPageBtn", 1));
  EXPECT_FALSE(Pressing(next));
  EXPECT_FALSE(next.blockInput);
  // Well past the 0.1 s delay, so an action wrongly started by either click would have been
  // recorded by now.
  game->RunSeconds(0.5);
  EXPECT_TRUE(fired.empty());
}

// The block guards clicks only; Press goes straight to the animation and the delayed action. Of
// the three attempts here the blocked click alone is lost, so two actions are recorded.
TEST_F(AnimatedButtonTest, PressWhileBlockedStillAnimatesAndFires) {
  AnimatedButton& next = Watch("NextPageBtn");
  ASSERT_TRUE(Click(*game, "NextPageBtn"));
  // After the first action at 0.1 s but before the block ends at 0.5 s, so the button is idle and
  // still blocked.
  game->RunSeconds(0.2);
  ASSERT_EQ(fired.size(), 1u);
  ASSERT_TRUE(next.blockInput);
  ASSERT_TRUE(Click(*game, "NextPageBtn"));  // blocked
  next.Press();
  EXPECT_TRUE(Pressing(next));
  game->RunSeconds(0.2);
  EXPECT_EQ(fired.size(), 2u) << "the click and the direct press";
}

// Covers two effects of switching the screen off and on: the first half hides it while an action
// is waiting, the second after the action has run but while clicks are still blocked.
TEST_F(AnimatedButtonTest, HidingTheScreenDropsAPendingActionAndShowingItAgainAcceptsAClickAtOnce) {
  AnimatedButton& next = Watch("NextPageBtn");
  platform::GameObject& screen = *gsm.LevelSelectUI;
  ASSERT_TRUE(Click(*game, "NextPageBtn"));
  game->Step();
  // No frame runs between hiding, showing and the checks, so the colour and the block have to
  // change within SetActive itself.
  screen.SetActive(false);  // within the action's 0.1 s
  EXPECT_FLOAT_EQ(next.ButtonImg->color.a, 0.5f) << "a disabled button shows half transparent";
  screen.SetActive(true);
  EXPECT_FLOAT_EQ(next.ButtonImg->color.a, 1.0f);
  EXPECT_FALSE(next.blockInput);
  game->RunSeconds(0.3);
  EXPECT_TRUE(fired.empty()) << "the waiting action went with the hidden screen";

  ASSERT_TRUE(Click(*game, "NextPageBtn"));
  // The action has run by now, yet about 0.3 s of the block remain. Without the hide and show the
  // next click would be ignored and the final count would be 1.
  game->RunSeconds(0.2);
  screen.SetActive(false);
  screen.SetActive(true);
  ASSERT_TRUE(Click(*game, "NextPageBtn")) << "0.2 s after the last click";
  game->RunSeconds(0.2);
  EXPECT_EQ(fired.size(), 2u);
}

TEST(SmallBehaviours, DestroySelfAfterDelayRemovesItsObjectWithChildrenAfterItsDelay) {
  // A negative value leaves the component's own delay in place, which the test expects to be 2 s.
  for (float delay : {-1.0f, 0.5f}) {  // -1: the default
    auto game = app::Game::InMemory();
    platform::GameObject& efx = game->scene().CreateObject("Efx");
    game->scene().CreateObject("Spark", &efx);
    auto& d = efx.AddComponent<DestroySelfAfterDelay>();
    if (delay > 0) d.DelayTillDestroy = delay;
    const float want = delay > 0 ? delay : 2.0f;
    EXPECT_FLOAT_EQ(d.DelayTillDestroy, want);
    // These references turn false once their object is destroyed, so they can be asked afterwards,
    // when the plain reference efx must no longer be used.
    platform::Ref<platform::GameObject> efxRef(efx), spark(efx.FindChild("Spark"));
    game->Step();  // starts
    // The delay counts from the frame in which the component starts, not from its creation. The
    // loop gives up after 5 s, so an object that is never removed fails the test instead of
    // hanging it. Both delays are whole numbers of frames (30 and 120), which allows the tight
    // tolerance at the end.
    const double started = game->engine().clock().TimeD();
    while (efxRef && game->engine().clock().TimeD() < started + 5) game->Step();
    EXPECT_FALSE(efxRef);
    EXPECT_FALSE(spark);
    EXPECT_NEAR(game->engine().clock().TimeD() - started, want, 1e-6) << want;
  }
}

TEST(SmallBehaviours, HideAllMeshesDisablesTheMeshesOfItsActiveSubtreeOnly) {
  auto game = app::Game::InMemory();
  platform::Scene& s = game->scene();
  platform::GameObject& root = s.CreateObject("Model");
  auto renderer = [&](platform::GameObject& o, platform::Shape shape) -> platform::Renderer& {
    auto& r = o.AddComponent<platform::Renderer>();
    r.shape = shape;
    return r;
  };
  platform::Renderer& own = renderer(root, platform::Shape::Mesh);
  platform::Renderer& child = renderer(s.CreateObject("Part", &root), platform::Shape::Mesh);
  platform::Renderer& disc = renderer(s.CreateObject("Shadow", &root), platform::Shape::Disc);
  platform::GameObject& spare = s.CreateObject("Spare", &root);
  platform::Renderer& hidden = renderer(spare, platform::Shape::Mesh);
  // Switched off before the component first runs. The renderer's own enabled flag stays true, and
  // that flag is what the last check reads.
  spare.SetActive(false);
  root.AddComponent<HideAllMeshes>();
  game->Step();
  EXPECT_FALSE(own.enabled());
  EXPECT_FALSE(child.enabled());
  EXPECT_TRUE(disc.enabled()) << "not a mesh";
  EXPECT_TRUE(hidden.enabled()) << "below an inactive object";
}

TEST(SmallBehaviours, LookAtMainCameraTurnsItsCanvasToFaceTheCamera) {
  auto game = app::Game::InMemory();
  platform::GameObject& label = game->scene().CreateObject("Label");
  auto& canvas = label.AddComponent<platform::Canvas>();
  canvas.renderMode = platform::RenderMode::WorldSpace;
  label.transform().SetPosition({3, 4, 2});
  auto& look = label.AddComponent<LookAtMainCamera>();
  // Neither the component nor the canvas was given a camera; the first frame has to fill in both.
  game->Step();
  platform::Camera* camera = platform::Camera::main(game->engine());
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(look.MainCamera.get(), camera);
  EXPECT_EQ(canvas.worldCamera.get(), camera);
  // Moving the label and stepping once more shows that it turns again while running, not just at
  // the start.
  for (platform::Vec3 at : {platform::Vec3{3, 4, 2}, platform::Vec3{-6, 1, 0}}) {
    label.transform().SetPosition(at);
    game->Step();
    // The label's local z axis is expected to point along the line from the camera to the label,
    // that is away from the camera, not towards it.
    const platform::Vec3 toLabel = at - camera->transform().position();
    const platform::Vec3 want = toLabel / toLabel.Length();
    const platform::Vec3 front = label.transform().rotation().Rotate({0, 0, 1});
    EXPECT_NEAR(front.x, want.x, 1e-4);
    EXPECT_NEAR(front.y, want.y, 1e-4);
    EXPECT_NEAR(front.z, want.z, 1e-4);
  }
}

TEST(SmallBehaviours, NormalsVisualizerDrawsEachNormalInMeshCoordinatesOnEveryPhysicsStep) {
  // What a renderer would draw in step 8 of the frame.
  struct LineProbe : platform::EngineSystem {
    explicit LineProbe(platform::Engine& e) : engine(e) {}
    platform::Engine& engine;
    std::vector<platform::DebugDraw::Line> seen;
    void Render() override { seen = platform::DebugDraw::Lines(engine); }
  };
  auto game = app::Game::InMemory();
  LineProbe probe(game->engine());
  game->engine().AddSystem(probe);
  platform::GameObject& o = game->scene().CreateObject("Mesh");
  // Away from the origin, so that lines moved by the object's transform would not match the
  // expected ends.
  o.transform().SetPosition({10, 10, 0});
  auto& mesh = o.AddComponent<platform::MeshFilter>();
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}};
  // The second normal has length 2 and its line is expected to reach (1, 0, 2): vertex plus
  // normal, without normalizing.
  mesh.normals = {{0, 1, 0}, {0, 0, 2}};
  o.AddComponent<NormalsVisualizer>();
  game->Step();  // started
  game->Step();  // one physics step a frame
  const auto& lines = probe.seen;
  ASSERT_EQ(lines.size(), 2u) << "one frame's lines only: the engine clears them after drawing";
  EXPECT_EQ(lines[0].from, (platform::Vec3{0, 0, 0}));
  EXPECT_EQ(lines[0].to, (platform::Vec3{0, 1, 0}));
  EXPECT_EQ(lines[1].from, (platform::Vec3{1, 0, 0}));
  EXPECT_EQ(lines[1].to, (platform::Vec3{1, 0, 2})) << "the object's transform is not applied";
  EXPECT_TRUE(platform::DebugDraw::Lines(game->engine()).empty());
  // The probe is a local declared after the game, so it is destroyed first; it has to leave the
  // engine before that.
  game->engine().RemoveSystem(probe);
}
