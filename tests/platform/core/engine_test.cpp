// The engine semantics the game relies on: frame order, lifecycle, timed tasks,
// deferred destruction, the pool, the clock and the shared random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/event.h"
#include "platform/core/log.h"
#include "platform/core/render.h"
#include "platform/store/settings_store.h"

using namespace platform;

namespace {

// One journal for the whole program: components, the probe, tasks and test bodies append to it, so
// the order of its entries is the order in which things ran across all of them.
std::vector<std::string> journal;

/// Writes every lifecycle step it sees into the journal.
class Recorder : public Component {
 public:
  explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
  std::string tag_;
  Ref<Recorder> peer;  // a reference set while authoring
  bool peerSeenInAwake = false;

 protected:
  void Awake() override {
    // Read here rather than later because the reference is assigned after AddComponent returns; it
    // can be set at this point only if Awake was held back until the scene was fully authored.
    peerSeenInAwake = bool(peer);
    Note("Awake");
  }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  void Note(const char* step) { journal.push_back(tag_ + "." + step); }
};

// Marks the engine's own phases in the same journal, so a test can tell whether a component's step
// fell before or after the fixed step and the render.
class Probe : public EngineSystem {
 public:
  void FrameBegin() override { journal.push_back("sys.FrameBegin"); }
  void FixedStep(float) override { journal.push_back("sys.FixedStep"); }
  void Render() override { journal.push_back("sys.Render"); }
};

// The store is declared ahead of the engine built on it, so it is destroyed after the engine. The
// journal is a global that outlives a test, hence the clearing in SetUp.
struct EngineTest : ::testing::Test {
  MemorySettingsStore store;
  Engine engine{store};
  Scene& scene = engine.scene();
  void SetUp() override { journal.clear(); }
};

// Returns the entries since the last call and leaves the journal empty, so an expectation compares
// just the steps of the stretch it follows.
std::vector<std::string> Take() { return std::exchange(journal, {}); }

}  // namespace

TEST_F(EngineTest, AuthoredSceneAwakesAllThenEnablesThenStartsBeforeFirstUpdate) {
  Recorder* a;
  Recorder* b;
  {
    // While this scope is open, creation steps wait. They run when it closes, at the end of the
    // block, which is why the hidden flag and the peer reference below can be set after the
    // objects exist.
    Scene::BuildScope build(scene);
    GameObject& root = scene.CreateObject("root");
    GameObject& hidden = scene.CreateObject("hidden", &root);
    hidden.SetActive(false);
    a = &root.AddComponent<Recorder>("a");
    b = &hidden.AddComponent<Recorder>("b");
    a->peer = b;
  }
  EXPECT_TRUE(a->peerSeenInAwake) << "references are set before any creation step";
  EXPECT_EQ(Take(), (std::vector<std::string>{"a.Awake", "b.Awake", "a.OnEnable"}))
      << "inactive objects are awoken too, but not enabled";
  // `b` gets neither Start nor Update because its object is inactive. No FixedUpdate shows up
  // either: the first frame is at time 0, before a fixed step is due.
  engine.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"a.Start", "a.Update"}));
}

TEST_F(EngineTest, FrameOrderIsClockInputFixedStartUpdateTasksDestroyRender) {
  Probe probe;
  engine.AddSystem(probe);
  engine.Step();  // frame 1 at time 0: no fixed step yet
  GameObject& o = scene.CreateObject("o");
  auto& r = o.AddComponent<Recorder>("r");
  // The task runs at once up to its wait, during frame 1, so its entry can appear in frame 2 at
  // the earliest.
  r.StartTask([]() -> Task {
    co_await WaitForSeconds{0};
    journal.push_back("task");
  }());
  // Destroys the object from within frame 2. Destroy just marks it, so OnDisable and OnDestroy are
  // noted after the task's entry and ahead of the render, not at the moment of the call.
  r.Invoke([&] { scene.Destroy(o); }, 0);
  // Drops the entries of frame 1 and the Awake and OnEnable of `r`, leaving frame 2 alone to be
  // compared.
  Take();
  engine.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"sys.FrameBegin", "sys.FixedStep", "r.Start", "r.Update", "task",
                                              "r.OnDisable", "r.OnDestroy", "sys.Render"}))
      << "FixedUpdate waits for Start; tasks after updates; destruction at the end of the frame";
  engine.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"sys.FrameBegin", "sys.FixedStep", "sys.Render"}));
  // The probe is a local of this test while the engine belongs to the fixture and lives longer, so
  // it has to be taken out before it goes out of scope.
  engine.RemoveSystem(probe);
}

namespace {

/// Notes each Update and runs what it was given, once, in the next one.
class Stepper : public Component {
 public:
  explicit Stepper(std::string tag) : tag_(std::move(tag)) {}
  std::function<void()> once;

 protected:
  void Update() override {
    journal.push_back(tag_);
    // The action is moved out and `once` emptied before the call. An action may therefore assign a
    // new `once` for the following Update, as two cases below do, without destroying the function
    // that is running or having its assignment wiped afterwards.
    if (auto act = std::exchange(once, nullptr)) act();
  }

 private:
  std::string tag_;
};

}  // namespace

TEST_F(EngineTest, UpdatesTurnedOffOrOnMidStepKeepCreationOrder) {
  using Steps = std::vector<std::string>;
  // `before` changes the three components between frames, or plants an action in them; `frame` and
  // `next` are the Updates expected in the two frames that follow.
  struct Case {
    const char* what;
    std::function<void(Stepper& a, Stepper& b, Stepper& c, Scene& scene)> before;  // ahead of the frame
    Steps frame, next;
  } cases[] = {
      {"b turns its own Update off", [](Stepper&, Stepper& b, Stepper&, Scene&) {
         // Stepper notes its tag before it runs the action, so `b` still counts in the frame in
         // which it turns itself off.
         b.once = [&b] { b.SetUpdates(false); };
       }, {"a", "b", "c"}, {"a", "c"}},
      {"a turns c back on: c's place is ahead, so it runs in the same frame",
       [](Stepper& a, Stepper&, Stepper& c, Scene&) {
         c.SetUpdates(false);
         a.once = [&c] { c.SetUpdates(true); };
       }, {"a", "b", "c"}, {"a", "b", "c"}},
      {"c turns a back on: a's place is behind, so it runs from the next frame",
       [](Stepper& a, Stepper&, Stepper& c, Scene&) {
         a.SetUpdates(false);
         c.once = [&a] { a.SetUpdates(true); };
       }, {"b", "c"}, {"a", "b", "c"}},
      // A component off for a frame has left the list: turned on, it is put back in place.
      {"c turns a on a frame after a left: c does not run a second time", [](Stepper& a, Stepper&, Stepper& c, Scene&) {
         a.SetUpdates(false);
         // The action is nested to lose a frame: the first Update of `c` plants the inner action,
         // the second runs it. By then `a` has left the list, and putting it back in front of `c`
         // shifts the places behind it; a loop going by a stale index would run `c` twice.
         c.once = [&a, &c] { c.once = [&a] { a.SetUpdates(true); }; };
       }, {"b", "c"}, {"b", "c"}},
      {"a turns b on a frame after b left: b's place is just ahead, so it runs",
       [](Stepper& a, Stepper& b, Stepper&, Scene&) {
         b.SetUpdates(false);
         // The mirror of the case above: `b` is put back just behind the running `a`, so the same
         // pass still has to reach it, and reach `c` once after it.
         a.once = [&a, &b] { a.once = [&b] { b.SetUpdates(true); }; };
       }, {"a", "c"}, {"a", "b", "c"}},
      {"a disables c and b enables it again", [](Stepper& a, Stepper& b, Stepper& c, Scene&) {
         // `c` goes off and on again before its turn comes, and is expected once: its turn is
         // neither lost nor doubled.
         a.once = [&c] { c.SetEnabled(false); };
         b.once = [&c] { c.SetEnabled(true); };
       }, {"a", "b", "c"}, {"a", "b", "c"}},
      {"b turns a off and deactivates and reactivates c", [](Stepper& a, Stepper& b, Stepper& c, Scene&) {
         // Two changes in one Update: `a`, already run, leaves from behind the running place,
         // while `c`, still ahead, goes and comes back through its object's active flag. `c` must
         // still run in this frame.
         b.once = [&a, &c] {
           a.SetUpdates(false);
           c.gameObject().SetActive(false);
           c.gameObject().SetActive(true);
         };
       }, {"a", "b", "c"}, {"b", "c"}},
      {"a makes a new one: it starts and updates from the next frame", [](Stepper& a, Stepper&, Stepper&, Scene& s) {
         // `d` is not among the objects the loop below keeps, so it is looked up by name when the
         // case is cleared away.
         a.once = [&s] { s.CreateObject("d").AddComponent<Stepper>("d"); };
       }, {"a", "b", "c"}, {"a", "b", "c", "d"}},
  };
  for (const Case& k : cases) {
    GameObject* objects[] = {&scene.CreateObject("a"), &scene.CreateObject("b"), &scene.CreateObject("c")};
    auto& a = objects[0]->AddComponent<Stepper>("a");
    auto& b = objects[1]->AddComponent<Stepper>("b");
    auto& c = objects[2]->AddComponent<Stepper>("c");
    // Gives the three a full frame first, so that `before` acts on components already started and
    // updating, not on new ones.
    engine.Step();
    Take();
    k.before(a, b, c, scene);
    engine.Step();
    EXPECT_EQ(Take(), k.frame) << k.what;
    engine.Step();
    EXPECT_EQ(Take(), k.next) << k.what;
    for (GameObject* o : objects) scene.Destroy(*o);
    if (GameObject* d = scene.Find("d")) scene.Destroy(*d);
    // Destruction waits for the end of a frame. Without this step the old objects would still be
    // updating, under the same names, beside those of the next case.
    engine.Step();
    Take();
  }
}

TEST_F(EngineTest, WaitOfZeroResumesOnTheNextFrameNotTheSame) {
  GameObject& o = scene.CreateObject("o");
  auto& r = o.AddComponent<Recorder>("r");
  std::vector<std::uint64_t> frames;
  engine.Step();
  // The lambda captures nothing and takes its state as parameters. Captures live in the lambda
  // object, a temporary gone after this statement, while the coroutine runs on; parameters are
  // kept in the coroutine's own frame. The referenced variables must outlive the task.
  r.StartTask([](std::vector<std::uint64_t>& out, Engine& e) -> Task {
    out.push_back(e.clock().Frame());
    co_await WaitForSeconds{0};
    out.push_back(e.clock().Frame());
    co_await WaitForSeconds{0};
    out.push_back(e.clock().Frame());
  }(frames, engine));
  EXPECT_EQ(frames, (std::vector<std::uint64_t>{1})) << "runs at once up to its first wait";
  // Runs frames 2, 3 and 4. The second wait ends on frame 3 and the task with it, so frame 4 adds
  // nothing and the task count is back to 0.
  engine.Run(3);
  EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(r.TaskCount(), 0);
}

TEST_F(EngineTest, WaitsAreMeasuredOnTheGameClockAndTimeScaleZeroFreezesThem) {
  GameObject& o = scene.CreateObject("o");
  auto& r = o.AddComponent<Recorder>("r");
  double doneAt = -1;
  engine.Step();
  // Started on frame 1, at time 0, so the wait is due at 0.5 s of game time, which is 30 frames of
  // unfrozen clock.
  r.StartTask([](double& out, Engine& e) -> Task {
    co_await WaitForSeconds{0.5f};
    out = e.clock().TimeD();
  }(doneAt, engine));
  engine.Run(10);  // 10/60 s
  engine.clock().SetTimeScale(0);
  engine.Run(100);
  EXPECT_EQ(doneAt, -1) << "a paused clock holds the wait";
  EXPECT_NEAR(engine.clock().TimeD(), 10.0 / 60, 1e-12);
  engine.clock().SetTimeScale(1);
  // Ten unfrozen frames have passed, so the wait needs 20 more. The other ten change nothing,
  // because `doneAt` holds the time of the resume and not that of the last frame.
  engine.Run(30);
  EXPECT_NEAR(doneAt, 0.5, 1e-9) << "resumes on the first frame at or after 0.5 s";
}

TEST_F(EngineTest, TasksEndWithTheirOwnerDeactivatedOrDestroyed) {
  struct Case {
    const char* what;
    // Plain function pointers, not std::function, so that the expectation below can tell which
    // case it is in by comparing them.
    void (*end)(Scene&, GameObject&);
  } cases[] = {
      {"deactivated", [](Scene&, GameObject& o) { o.SetActive(false); }},
      {"parent deactivated", [](Scene&, GameObject& o) { o.parent()->SetActive(false); }},
      {"destroyed", [](Scene& s, GameObject& o) { s.Destroy(o); }},
  };
  for (const Case& c : cases) {
    GameObject& parent = scene.CreateObject("p");
    GameObject& o = scene.CreateObject("o", &parent);
    auto& r = o.AddComponent<Recorder>("r");
    int ticks = 0;
    r.StartTask([](int& n) -> Task {
      for (;;) {
        ++n;
        co_await WaitForSeconds{0};
      }
    }(ticks));
    // Due six frames on, after the two run next and within the twenty run after the owner has
    // ended. If the call outlived its owner, the thousand added would stand out from ordinary
    // ticks.
    r.Invoke([&] { ticks += 1000; }, 0.1f);
    engine.Run(2);
    const int before = ticks;
    c.end(scene, o);
    engine.Run(20);
    // Deactivating ends the task at once. Destroying takes effect at the end of the next frame,
    // after its task step, so the task gets one more resume and one more tick.
    EXPECT_EQ(ticks, before + (c.end == cases[2].end ? 1 : 0)) << c.what;
    EXPECT_EQ(engine.tasks().Count(), 0u) << c.what;
    // Takes the child along where it still exists, so one call clears up after all three cases.
    scene.Destroy(parent);
    engine.Step();
  }
}

namespace {

/// Notes the frame of each of its resumes, one a frame, for as long as it lives.
Task NoteFrames(std::vector<std::uint64_t>& frames, const Engine& e) {
  for (;;) {
    frames.push_back(e.clock().Frame());
    co_await WaitForSeconds{0};
  }
}

// Resumes once the condition holds and notes that frame. The condition is moved into a local of
// the coroutine, which stays alive across the suspension; `frames` and `e` are references and must
// outlive the task.
Task UntilThenNote(std::function<bool()> condition, std::vector<std::uint64_t>& frames, const Engine& e) {
  WaitUntil until{std::move(condition)};
  co_await until;
  frames.push_back(e.clock().Frame());
}

/// Starts a wait of 0 in its first Update and notes when it resumes.
class WaitsInUpdate : public Component {
 public:
  std::vector<std::uint64_t> resumed;

 protected:
  void Update() override {
    // Update comes round again in later frames; the flag keeps it from starting a new pair of
    // tasks in each.
    if (started_) return;
    started_ = true;
    // A condition that is already true is the WaitUntil counterpart of a wait of 0. It goes
    // through the same expectation as the timed wait below, so both kinds must hold over to the
    // next frame.
    StartTask(UntilThenNote([] { return true; }, resumed, engine()));
    StartTask([](std::vector<std::uint64_t>& out, const Engine& e) -> Task {
      co_await WaitForSeconds{0};
      out.push_back(e.clock().Frame());
    }(resumed, engine()));
  }

 private:
  bool started_ = false;
};

}  // namespace

TEST_F(EngineTest, APredicateThatDeactivatesObjectsLeavesTheOtherTasksOneResumeAFrame) {
  struct Case {
    const char* what;
    bool own;  // the predicate deactivates its own object, else an earlier task's
  } cases[] = {{"an earlier task's object", false}, {"its own object", true}};
  for (const Case& c : cases) {
    GameObject& before = scene.CreateObject("before");
    GameObject& judge = scene.CreateObject("judge");
    GameObject& after = scene.CreateObject("after");
    engine.Step();
    // The frame the tasks start in. They run at once to their first wait, so NoteFrames enters `f`
    // now and its resumes begin at `f + 1`.
    const std::uint64_t f = engine.clock().Frame();
    std::vector<std::uint64_t> beforeFrames, judged, afterFrames;
    // The tasks are started in the order before, judge, after, so the victim is either a task
    // already resumed in this pass or the one whose condition is being asked. In both cases tasks
    // end while the engine is going through them, and `after` must be neither skipped nor resumed
    // twice.
    GameObject& victim = c.own ? judge : before;
    before.AddComponent<Recorder>("b").StartTask(NoteFrames(beforeFrames, engine));
    auto& j = judge.AddComponent<Recorder>("j");
    // The condition returns true even when it has just deactivated its own object. That task has
    // ended by then, so the note after its wait must not be written and `judged` stays empty.
    j.StartTask(UntilThenNote([&victim] { victim.SetActive(false); return true; }, judged, engine));
    after.AddComponent<Recorder>("a").StartTask(NoteFrames(afterFrames, engine));
    engine.Run(3);
    EXPECT_EQ(afterFrames, (std::vector<std::uint64_t>{f, f + 1, f + 2, f + 3})) << c.what;
    EXPECT_EQ(beforeFrames, c.own ? (std::vector<std::uint64_t>{f, f + 1, f + 2, f + 3})
                                   : (std::vector<std::uint64_t>{f, f + 1}))
        << c.what << ": resumed before the predicate ran, then ended";
    EXPECT_EQ(judged, c.own ? std::vector<std::uint64_t>{} : std::vector<std::uint64_t>{f + 1}) << c.what;
    EXPECT_EQ(j.TaskCount(), 0) << c.what;
    for (GameObject* o : {&before, &judge, &after}) scene.Destroy(*o);
    engine.Step();
  }
}

TEST_F(EngineTest, AWaitOfZeroStartedInAnUpdateResumesOnTheNextFrame) {
  auto& w = scene.CreateObject("w").AddComponent<WaitsInUpdate>();
  engine.Step();
  EXPECT_TRUE(w.resumed.empty()) << "not in the same frame's task step";
  engine.Step();
  // Frame 2 twice, once from each of the two tasks started on frame 1.
  EXPECT_EQ(w.resumed, (std::vector<std::uint64_t>{2, 2}));
}

TEST_F(EngineTest, WaitsEndOnTheExactFrameAtAnyAbsoluteTime) {
  // 14.8 s is 888 frames and 1.4 s 84; 14.8f is a hair above 14.8.
  struct Wait {
    float seconds;
    // Seconds times 60: 14.8 gives 888, 1.4 gives 84 and 0.35 gives 21. As 14.8f lies slightly
    // above 14.8, a bare comparison with the time elapsed would hold the wait until frame 889.
    std::uint64_t frames;
  } waits[] = {{14.8f, 888}, {1.4f, 84}, {0.35f, 21}};
  auto& r = scene.CreateObject("o").AddComponent<Recorder>("r");
  // One clock runs on through all three, so `from` is the least time a round starts at. The large
  // values matter because a double's steps grow coarser with its size, and the frame counts must
  // not change with them.
  for (const double from : {0.0, 1000.0, 123456.0}) {
    // Makes a frame cover as much game time as the clock permits; at normal speed 123456 s would
    // take over seven million steps.
    engine.clock().SetTimeScale(GameClock::kMaxTimeScale);  // on to `from` quickly
    while (engine.clock().TimeD() < from) engine.Step();
    engine.clock().SetTimeScale(1);
    engine.Step();
    for (const Wait& w : waits) {
      std::uint64_t doneAt = 0;
      const std::uint64_t start = engine.clock().Frame();
      r.StartTask([](std::uint64_t& out, float s, const Engine& e) -> Task {
        co_await WaitForSeconds{s};
        out = e.clock().Frame();
      }(doneAt, w.seconds, engine));
      // One frame more than needed, so that a wait ending a frame late still writes its frame and
      // is reported as that number, not as 0.
      engine.Run(static_cast<int>(w.frames) + 1);
      EXPECT_EQ(doneAt, start + w.frames) << w.seconds << " s from " << engine.clock().TimeD() << " s";
    }
  }
}

TEST(ClockTest, TimeScaleStaysFinite) {
  struct Case {
    // A negative or NaN scale becomes 0, and one too large or infinite becomes the maximum. NaN
    // needs a case of its own because ordinary comparisons with it are false, so it can slip
    // through a plain clamp.
    float set, want;
  } cases[] = {{0.5f, 0.5f}, {-1, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
               {1e30f, GameClock::kMaxTimeScale}, {std::numeric_limits<float>::infinity(), GameClock::kMaxTimeScale}};
  for (const Case& c : cases) {
    GameClock clock;
    clock.SetTimeScale(c.set);
    EXPECT_EQ(clock.TimeScale(), c.want) << c.set;
    // The first frame runs at time 0; the second is the one that moves the clock by the scale, so
    // it takes both to see whether the time stays finite.
    clock.BeginFrame();
    clock.BeginFrame();
    EXPECT_TRUE(std::isfinite(clock.TimeD())) << c.set;
  }
}

TEST_F(EngineTest, StartingATaskOnAnInactiveObjectDoesNothingButLog) {
  GameObject& o = scene.CreateObject("sleepy");
  auto& r = o.AddComponent<Recorder>("r");
  o.SetActive(false);
  Log::StartCapture();
  bool ran = false;
  r.StartTask([](bool& out) -> Task {
    out = true;
    co_return;
  }(ran));
  // On an active object the body would have run at once up to its first wait, so even its first
  // line must be held back here.
  EXPECT_FALSE(ran);
  EXPECT_EQ(Log::CountContaining("sleepy"), 1);
  Log::StopCapture();
}

TEST_F(EngineTest, RefsGoNoneAfterDestructionAtTheEndOfTheFrame) {
  GameObject& o = scene.CreateObject("o");
  GameObject& child = scene.CreateObject("child", &o);
  Ref<GameObject> obj(o);
  Ref<Recorder> comp(child.AddComponent<Recorder>("c"));
  engine.Step();
  scene.Destroy(o);
  EXPECT_TRUE(obj && comp) << "still there until the end of the frame";
  // The child is marked together with its parent at the call, although both still exist until the
  // frame ends.
  EXPECT_TRUE(child.IsDestroying());
  engine.Step();
  EXPECT_FALSE(obj);
  EXPECT_FALSE(comp);
  EXPECT_EQ(comp.get(), nullptr);
  EXPECT_EQ(scene.Find("child"), nullptr);

  // Freed memory is recycled: the next objects likely take the same blocks,
  // and the old handles must still say none.
  GameObject& again = scene.CreateObject("again");
  GameObject& againChild = scene.CreateObject("child", &again);
  Recorder& againComp = againChild.AddComponent<Recorder>("c");
  EXPECT_FALSE(obj);
  EXPECT_FALSE(comp);
  // The new object may sit at the very address the old one had. Comparing a Ref with a pointer
  // must then still give unequal, which an address alone cannot decide.
  EXPECT_NE(obj, &again);
  EXPECT_NE(comp, &againComp);
}

TEST_F(EngineTest, ActiveFlagsFollowTheHierarchy) {
  GameObject& a = scene.CreateObject("a");
  GameObject& b = scene.CreateObject("b", &a);
  b.AddComponent<Recorder>("b");
  Take();
  a.SetActive(false);
  EXPECT_TRUE(b.activeSelf());
  EXPECT_FALSE(b.activeInHierarchy());
  // `b` is already inactive through its parent, so this changes its own flag and calls nothing.
  // The flag then keeps it off when `a` returns, and the journal shows a single OnDisable for the
  // three calls.
  b.SetActive(false);
  a.SetActive(true);
  EXPECT_EQ(Take(), (std::vector<std::string>{"b.OnDisable"}));
  b.SetActive(true);
  EXPECT_EQ(Take(), (std::vector<std::string>{"b.OnEnable"}));
}

namespace {
// Many component types, more than the casts keep answers for, some of one
// family, some with an interface beside Component.
struct Family : Component {};
// A distinct type for each N, with Family between it and Component, so a cast to Family has to
// accept types other than its exact target.
template <int N>
struct Member : Family {};
struct Tagged {
  virtual ~Tagged() = default;
};
// Tagged is a second base beside Component, so the cast has to move the pointer to another part of
// the object; handing back the Component's address would be wrong.
template <int N>
struct Loner : Component, Tagged {};

// Asks about the components one by one through their base pointer, including those that are not a
// T, so the null answers are compared as well.
template <class T>
void ExpectCastsAsDynamicCast(const GameObject& o) {
  for (const auto& owned : o.components()) {
    Component* c = owned.get();
    EXPECT_EQ(ComponentCast<T>(c), dynamic_cast<T*>(c)) << typeid(*c).name() << " as " << typeid(T).name();
  }
}

// The folds add in order of N, all Members ahead of all Loners. With 40 of each, places 0 to 39
// hold Member and 40 to 79 hold Loner, which the lookups by index in the test below rely on.
template <int... N>
void AddMany(GameObject& o, std::integer_sequence<int, N...>) {
  (o.AddComponent<Member<N>>(), ...);
  (o.AddComponent<Loner<N>>(), ...);
}
}  // namespace

TEST_F(EngineTest, GetComponentAndItsCastsAnswerAsDynamicCastForEveryTypeAndAgain) {
  GameObject& o = scene.CreateObject("o");
  AddMany(o, std::make_integer_sequence<int, 40>{});
  for (int round = 0; round < 2; ++round) {  // the second asks what the first kept
    ExpectCastsAsDynamicCast<Component>(o);
    ExpectCastsAsDynamicCast<Family>(o);
    ExpectCastsAsDynamicCast<Member<7>>(o);
    ExpectCastsAsDynamicCast<const Member<39>>(o);
    ExpectCastsAsDynamicCast<Loner<3>>(o);
    ExpectCastsAsDynamicCast<Tagged>(o);
  }
  EXPECT_EQ(o.GetComponent<Member<5>>(), dynamic_cast<Member<5>*>(o.components()[5].get()));
  // Place 40 is Loner<0>, the first component that has the interface, so GetComponent must return
  // the earliest match.
  EXPECT_EQ(o.GetComponent<Tagged>(), dynamic_cast<Tagged*>(o.components()[40].get()));
  EXPECT_EQ(ComponentCast<Family>(nullptr), nullptr);
}

TEST_F(EngineTest, TransformsComposeThroughParents) {
  GameObject& p = scene.CreateObject("p");
  p.transform().SetLocalPosition({1, 2, 0});
  p.transform().SetLocalScale(2);
  p.transform().SetLocalRotation(Quat::AngleAxis(90, {0, 0, 1}));
  GameObject& c = scene.CreateObject("c", &p);
  c.transform().SetLocalPosition({1, 0, 0});
  // Scale, then rotation, then position: (1, 0, 0) doubled is (2, 0, 0), turned by 90 degrees
  // about z it is (0, 2, 0), and moved by (1, 2, 0) it ends at (1, 4, 0).
  const Vec3 w = c.transform().position();
  EXPECT_NEAR(w.x, 1, 1e-5);
  EXPECT_NEAR(w.y, 4, 1e-5);
  // Sets a world position on a child, so the parent's position, rotation and scale must be undone
  // to find the local one; reading it back runs the same path forwards.
  c.transform().SetPosition({0, 0, 0});
  EXPECT_NEAR(c.transform().position().x, 0, 1e-5);
  EXPECT_NEAR(c.transform().position().y, 0, 1e-5);
  c.transform().SetParent(nullptr, true);
  // The child's own scale was 1 under a parent of 2. With the parent gone, its local scale has to
  // become 2 for its size in the world to stay.
  EXPECT_NEAR(c.transform().lossyScale().x, 2, 1e-6) << "world scale kept on re-parenting";
}

TEST_F(EngineTest, PoolReuseStartsFromTheTemplateTransform) {
  int builds = 0;
  Prefab ball{"Ball", [&](GameObject& root) {
                ++builds;
                root.transform().SetLocalScale(0.5f);
                root.AddComponent<Recorder>("ball");
              }};
  GameObject& holder = scene.CreateObject("holder");
  ObjectPool& pool = engine.pool();
  GameObject& first = pool.Take(ball, {1, 2, 0}, Quat(), &holder);
  EXPECT_EQ(first.transform().localScale().x, 0.5f);
  // Leaves the ball at 0.75. If the pool handed it out again as it was, the same sizing would give
  // 1.125 the next time, and more with each reuse.
  first.transform().SetLocalScale(first.transform().localScale() * 1.5f);  // the game sizes its ball
  pool.Give(first);
  EXPECT_FALSE(first.activeInHierarchy());
  EXPECT_EQ(pool.FreeCount(), 1u);
  GameObject& again = pool.Take(ball, {3, 4, 0}, Quat(), &holder);
  EXPECT_EQ(&again, &first) << "reused, not rebuilt";
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(again.transform().localScale().x, 0.5f) << "sizes never compound over reuse";
  EXPECT_EQ(again.transform().localPosition(), (Vec3{3, 4, 0}));
  EXPECT_EQ(again.parent(), &holder);
  EXPECT_TRUE(again.activeInHierarchy());
  EXPECT_EQ(pool.LiveCount(), 1u);
}

TEST_F(EngineTest, AWarmUpsClonesAreSeenByNothingButTheirWarmUpCall) {
  struct Warmed : Recorder {
    using Recorder::Recorder;
    // The rest of Recorder is inherited, so an Awake, OnEnable or OnDestroy run on a clone would
    // show up in the journal beside "warm".
    void OnWarmUp() override { journal.push_back("warm"); }
  };
  GameObject& live = scene.CreateObject("live");
  live.AddComponent<Recorder>("live");
  Prefab prefab{"warmed", [](GameObject& root) {
                  root.AddComponent<Warmed>("root");
                  root.scene().CreateObject("child", &root).AddComponent<Warmed>("child");
                }};
  engine.Step();
  Take();
  const std::size_t objects = scene.ObjectCount();
  // Three clones of a prefab with two components give six warm-up calls. The entry without a
  // prefab adds nothing, whatever its count.
  scene.WarmUp({{&prefab, 3}, {nullptr, 2}});
  EXPECT_EQ(Take(), std::vector<std::string>(6, "warm")) << "no creation step, enable or destroy for a clone";
  EXPECT_EQ(scene.ObjectCount(), objects);
  EXPECT_EQ(scene.FindObjectOfType<Warmed>(), nullptr);
  engine.Step();
  // Searching backwards from position 0 can match at the very start only, so this asks whether the
  // step begins with "live.".
  for (const std::string& step : Take()) EXPECT_EQ(step.rfind("live.", 0), 0u) << step << ": only the live object runs";
  GameObject& clone = scene.Instantiate(prefab, {}, Quat::Identity());
  // Instantiating outside a BuildScope runs the creation steps before it returns, root before
  // child, with both Awakes ahead of the first OnEnable. Update is absent because no frame has run
  // since.
  EXPECT_EQ(Take(), (std::vector<std::string>{"root.Awake", "child.Awake", "root.OnEnable", "child.OnEnable"}));
  EXPECT_EQ(clone.childCount(), 1u);
}

TEST_F(EngineTest, ClockCountsFramesExactlyAndScales) {
  engine.Run(121);
  EXPECT_EQ(engine.clock().TimeD(), 2.0) << "120 frame times after the first frame are exactly 2 s";
  engine.clock().SetTimeScale(0.5f);
  // Sixty frames are one second of real time and, at half scale, half a second of game time: 2
  // becomes 2.5 on the scaled clock and 3 on the unscaled one.
  engine.Run(60);
  EXPECT_EQ(engine.clock().TimeD(), 2.5);
  EXPECT_EQ(engine.clock().UnscaledTime(), 3.0);
}

// A window's rate set once the game has run: what was timed keeps its length,
// and physics keeps its steps a second.
TEST_F(EngineTest, AFrameRateChangedOnTheWayKeepsWaitsAndTheStepCadence) {
  struct Counter : Component {
    int steps = 0;
    void FixedUpdate() override { ++steps; }
  };
  Counter& counter = scene.CreateObject("counter").AddComponent<Counter>();
  engine.Step();  // at 0
  double resumedAt = -1;
  counter.StartTask([](double& at, Engine& e) -> Task {
    co_await WaitForSeconds{1};
    at = e.clock().TimeD();
  }(resumedAt, engine));
  engine.Run(30);
  engine.clock().SetFps(144);
  EXPECT_EQ(engine.clock().TimeD(), 0.5) << "the rate changes what follows only";
  // Half of the wait is left when the rate changes, and 0.5 s at 144 frames a second is 72 frames,
  // so after 71 it must still be pending.
  engine.Run(71);
  EXPECT_EQ(resumedAt, -1) << "71 frames at 144 fps later";
  engine.Run(1);
  EXPECT_EQ(resumedAt, 1.0);
  EXPECT_EQ(engine.clock().UnscaledTime(), 1.0);
  // One second has passed, half of it at each rate, and it holds 60 fixed steps: their number
  // follows the time, not the frames.
  EXPECT_EQ(counter.steps, 60);
  // A rate whose frame is no whole number of units: a second is still its frames.
  engine.clock().SetFps(62);
  counter.StartTask([](double& at, Engine& e) -> Task {
    co_await WaitForSeconds{1};
    at = e.clock().TimeD();
  }(resumedAt, engine));
  // One frame short of a second at the new rate. `resumedAt` still holds the 1.0 of the first
  // wait, which shows that the second has not ended.
  engine.Run(61);
  EXPECT_EQ(resumedAt, 1.0);
  engine.Run(1);
  EXPECT_NEAR(resumedAt, 2.0, 1e-7);
  EXPECT_EQ(counter.steps, 120);
}

TEST(ClockTest, AWholeNumberOfFramesMeasuresTheSameAtAnyTime) {
  // Frames at 60 a second, so 300 make 5 s, 21 make 0.35 s and 6 make 0.1 s. Twenty million frames
  // beforehand put the clock beyond 333,000 s, where subtracting two times held as doubles would
  // no longer give exactly 0.35.
  struct Case {
    std::uint64_t framesBefore;
    int frames;
    double seconds;
  } cases[] = {{1, 300, 5.0}, {2, 21, 0.35}, {123457, 300, 5.0}, {20'000'000, 21, 0.35}, {20'000'000, 6, 0.1}};
  for (const Case& c : cases) {
    GameClock clock(60);
    for (std::uint64_t i = 0; i < c.framesBefore; ++i) clock.BeginFrame();  // the first frame runs at 0
    const GameClock::Stamp start = clock.Now();
    for (int i = 0; i < c.frames; ++i) clock.BeginFrame();
    EXPECT_EQ(clock.Since(start), c.seconds) << c.frames << " frames after " << c.framesBefore;
    EXPECT_EQ(static_cast<float>(clock.Since(start)), static_cast<float>(c.seconds)) << "equal to the float constant too";
  }
}

TEST_F(EngineTest, StartingAfreshEmptiesThePoolAndRestartsTheFixedSteps) {
  engine.clock().SetFps(50);  // 60 steps a second: 1 or 2 a frame, by where the frame falls
  struct Counter : Component {
    int steps = 0;
    void FixedUpdate() override { ++steps; }
  };
  Counter& counter = engine.scene().CreateObject("counter").AddComponent<Counter>();
  // Runs the frames and returns how many fixed steps fell in each, which shows the cadence and not
  // just the total.
  auto stepsOfFrames = [&](int frames) {
    std::vector<int> out;
    for (int i = 0; i < frames; ++i) {
      const int before = counter.steps;
      engine.Step();
      out.push_back(counter.steps - before);
    }
    return out;
  };
  // FixedUpdate waits for Start, so the counter is started before the first measured run;
  // otherwise that run could differ from the second for this reason alone.
  stepsOfFrames(1);
  engine.StartAfresh();
  const std::vector<int> first = stepsOfFrames(10);
  // Ten frames at 50 a second are exactly 12 steps, so the pattern could repeat without a restart.
  // Three more make 3.6 steps and leave it partway.
  stepsOfFrames(3);  // somewhere else in the cadence
  engine.StartAfresh();
  EXPECT_EQ(stepsOfFrames(10), first);

  // No build function, so the pool hands out bare objects, which is enough to follow their
  // ownership.
  Prefab prefab{"thing", nullptr};
  ObjectPool& pool = engine.pool();
  GameObject& a = pool.Take(prefab, {}, Quat::Identity(), nullptr);
  GameObject& b = pool.Take(prefab, {}, Quat::Identity(), nullptr);
  pool.Give(a);
  Ref<GameObject> spare(a);
  engine.StartAfresh();
  EXPECT_EQ(pool.FreeCount(), 0u);
  EXPECT_TRUE(pool.IsLive(b)) << "handed-out objects stay";
  engine.Step();
  EXPECT_FALSE(spare) << "the spare is destroyed at the end of the frame";
  EXPECT_NE(&pool.Take(prefab, {}, Quat::Identity(), nullptr), &b);
}

TEST(RandomTest, SameSeedSameSequencePinned) {
  // Pinned outputs: a change of algorithm breaks every level's goal.
  struct Case {
    int seed;
    std::vector<int> ints;
  } cases[] = {{0, {41, 1, 58, 89, 26, 17}}, {42, {15, 85, 1, 21, 53, 88}}};
  for (const Case& c : cases) {
    Random r(c.seed);
    std::vector<int> got;
    for (std::size_t i = 0; i < c.ints.size(); ++i) got.push_back(r.Int(0, 100));
    EXPECT_EQ(got, c.ints) << "seed " << c.seed;
    // Six numbers have been drawn by now, so getting the first one again, 41 for seed 0, takes a
    // Seed that leaves nothing of the earlier state.
    r.Seed(c.seed);
    EXPECT_EQ(r.Int(0, 100), c.ints[0]) << "reseeding restarts the sequence";
  }
}

TEST(EventTest, SubscriptionsThatOutliveTheirEventLeaveItAlone) {
  Subscriptions subscriptions;
  {
    // Destroyed at the end of this block while `subscriptions` still has an entry for it. The
    // later Clear has to pass over that entry and still remove the handler from `kept`, which may
    // even occupy the same stack space.
    Event<> gone;
    subscriptions.Add(gone, [] {});
    EXPECT_EQ(gone.Count(), 1u);
  }
  Event<> kept;
  subscriptions.Add(kept, [] {});
  subscriptions.Clear();
  EXPECT_EQ(kept.Count(), 0u);
  EXPECT_TRUE(subscriptions.empty());
}

#ifndef NDEBUG
TEST(RefDeathTest, DereferencingNoneStopsADebugBuild) {
  Ref<Recorder> none;
  // The statement runs in a child process, so the stop does not end the test run; the text is
  // matched against what the child writes to stderr.
  EXPECT_DEATH((void)none->tag_, "a Ref that is none");
}
#endif

TEST(EventTest, HandlersAddedAndRemovedWhileRaising) {
  Event<int> e;
  std::vector<int> seen;
  // Declared ahead of both handlers because the first captures it by reference and is added before
  // the second has an id.
  EventId second = 0;
  e.Add([&](int v) {
    seen.push_back(v);
    e.Remove(second);
    e.Add([&](int w) { seen.push_back(100 + w); });
  });
  second = e.Add([&](int v) { seen.push_back(-v); });
  e.Raise(1);
  EXPECT_EQ(seen, (std::vector<int>{1})) << "removed during the raise: not called; added: not yet";
  seen.clear();
  // The handler added during the first raise now answers with 102. The first handler adds another
  // one here, which again waits, so 102 appears once; its repeated removal of `second` finds
  // nothing and has no effect.
  e.Raise(2);
  EXPECT_EQ(seen, (std::vector<int>{2, 102}));
}

TEST(EngineListTest, CurrentIsTheNewestAliveWhicheverGoesFirst) {
  for (const bool olderGoesFirst : {true, false}) {
    SCOPED_TRACE(olderGoesFirst ? "the older goes first" : "the newer goes first");
    // The list of engines is shared by the whole process, so this test holds only if earlier tests
    // and the previous round left none behind.
    ASSERT_FALSE(Engine::HasCurrent());
    MemorySettingsStore store;
    auto older = std::make_unique<Engine>(store);
    auto newer = std::make_unique<Engine>(store);
    EXPECT_EQ(&Engine::Current(), newer.get());
    Engine* survivor = olderGoesFirst ? newer.get() : older.get();
    (olderGoesFirst ? older : newer).reset();
    EXPECT_EQ(&Engine::Current(), survivor);
    Engine::Current().random().Next();
    {
      // A newer engine takes over as current for the length of this block. When it goes, the
      // choice must fall back to the survivor, whichever of the first two that is.
      Engine third(store);
      EXPECT_EQ(&Engine::Current(), &third);
    }
    EXPECT_EQ(&Engine::Current(), survivor) << "back to the newest still alive";
    (olderGoesFirst ? newer : older).reset();
    EXPECT_FALSE(Engine::HasCurrent()) << "none left, none current";
  }
}

TEST(EngineListTest, DebugLinesAndLocalStateArePerEngine) {
  MemorySettingsStore store;
  Engine a(store), b(store);
  struct Counter {
    int n = 0;
  };
  // Local state is looked up by type: the first use creates a Counter at 0, and later calls on the
  // same engine return that same object, so the increment is still there on the next line.
  ++a.Local<Counter>().n;
  EXPECT_EQ(a.Local<Counter>().n, 1);
  EXPECT_EQ(b.Local<Counter>().n, 0);
  DebugDraw::DrawLine(a, {0, 0, 0}, {1, 1, 0});
  EXPECT_EQ(DebugDraw::Lines(a).size(), 1u);
  EXPECT_TRUE(DebugDraw::Lines(b).empty());
  // The other engine steps first, so that the lines of `a` get the chance to vanish wrongly before
  // its own frame clears them.
  b.Step();
  EXPECT_EQ(DebugDraw::Lines(a).size(), 1u) << "another engine's frame leaves them";
  a.Step();
  EXPECT_TRUE(DebugDraw::Lines(a).empty()) << "its own frame clears them";
}
