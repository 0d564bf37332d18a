// The SDL backends other than drawing: window input to engine input (keys
// and a virtual game controller too), sound through SDL2_mixer (on SDL's
// dummy driver), rumble presets, frame pacing, and the composed sounds.
#include <gtest/gtest.h>
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "app/game.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/device/audio.h"
#include "platform/sdl/frame_pacer.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_haptics.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_window.h"
#include "platform/store/settings_store.h"
#include "scene/look.h"
#include "tests/harness.h"

using namespace platform;

namespace {

// ------------------------------------------------------------------ input

struct SdlInputTest : ::testing::Test {
  // Declared before sdl, which is constructed from it: members are built in this order and torn
  // down in reverse, so sdl never outlives the Input it feeds.
  Input input;
  SdlInput sdl{input};

  // Hands the event straight to SdlInput, so no SDL window or event queue is involved. The tests
  // read the result from input after the next Sample, which stands for one frame.
  void Mouse(RawInput::Kind kind, Vec2 at, int button = 1, bool synthetic = false) {
    RawInput e;
    e.kind = kind;
    e.button = button;
    e.position = at;
    e.synthetic = synthetic;
    sdl.Handle(e);
  }
  // The id is the wide number SDL gives a finger; the engine's own small touch number is chosen by
  // SdlInput and is what the tests check.
  void Finger(RawInput::Kind kind, std::int64_t id, Vec2 at, bool synthetic = false) {
    RawInput e;
    e.kind = kind;
    e.finger = id;
    e.position = at;
    e.synthetic = synthetic;
    sdl.Handle(e);
  }
  // The key goes in under SDL's spelling, such as "Left Shift", while queries on input use the
  // lower-case name. A release is the default kind, so a bare call is a key-up that no key-down
  // came before.
  void Key(const char* sdlName, RawInput::Kind kind = RawInput::Kind::KeyUp) {
    RawInput e;
    e.kind = kind;
    e.key = sdlName;
    sdl.Handle(e);
  }
};

// Follows one press through three frames: each Sample turns what was handled since the last one
// into a phase, and the pointer event list holds that frame's events only.
TEST_F(SdlInputTest, LeftMouseButtonIsTouchZeroWithOnePressAndOneRelease) {
  using K = RawInput::Kind;
  Mouse(K::MouseDown, {100, 200});
  input.Sample();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).fingerId, 0);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  ASSERT_EQ(input.pointerEvents().size(), 1u);
  EXPECT_EQ(input.pointerEvents()[0].kind, PointerEvent::Kind::Down);

  Mouse(K::MouseMove, {130, 190});
  input.Sample();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
  // The delta is measured from the last sampled point: 130 - 100 = 30 and 190 - 200 = -10.
  EXPECT_EQ(input.GetTouch(0).deltaPosition, (Vec2{30, -10}));
  EXPECT_EQ(input.mousePosition(), (Vec2{130, 190}));
  EXPECT_TRUE(input.pointerEvents().empty());

  Mouse(K::MouseUp, {130, 190});
  input.Sample();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  ASSERT_EQ(input.pointerEvents().size(), 1u) << "one release, not one from the touch and one from the button";
  EXPECT_EQ(input.pointerEvents()[0].kind, PointerEvent::Kind::Up);
  // An ended touch is reported for exactly one frame, so this further Sample, with no new events,
  // must leave none.
  input.Sample();
  EXPECT_EQ(input.touchCount(), 0);

  Mouse(K::MouseMove, {10, 10});
  input.Sample();
  EXPECT_EQ(input.touchCount(), 0) << "moving without a button held is no touch";
}

TEST_F(SdlInputTest, EventsSdlMadeUpFromTheOtherPointerAreDropped) {
  using K = RawInput::Kind;
  Finger(K::FingerDown, 7, {50, 60});
  // Both events stand for one physical press. If the copy were let through, the touch count would
  // be 2 and a game would see the tap twice.
  Mouse(K::MouseDown, {50, 60}, 1, /*synthetic=*/true);  // SDL's mouse copy of the finger
  input.Sample();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).fingerId, 1) << "the finger, as touch 1";
  EXPECT_EQ(input.pointerEvents().size(), 1u);

  // Finger 7 has not been lifted, so it still counts as a touch here; the real mouse press adds
  // the second one and the synthetic finger must not add a third.
  Mouse(K::MouseDown, {300, 300});
  Finger(K::FingerDown, -1, {300, 300}, /*synthetic=*/true);  // a touch copy of the mouse
  input.Sample();
  EXPECT_EQ(input.touchCount(), 2) << "the finger and the mouse, nothing twice";
}

TEST_F(SdlInputTest, FingersAreTouchesFromOneUpAndFreeTheirSlotWhenLifted) {
  using K = RawInput::Kind;
  // Touch 0 belongs to the left mouse button, so finger numbering starts at 1 however large SDL's
  // ids are: 1001 becomes 1 and 1002 becomes 2.
  Finger(K::FingerDown, 1001, {10, 10});
  Finger(K::FingerDown, 1002, {20, 20});
  input.Sample();
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).fingerId, 1);
  EXPECT_EQ(input.GetTouch(1).fingerId, 2);
  Finger(K::FingerUp, 1001, {11, 11});
  Finger(K::FingerMove, 1002, {25, 20});
  input.Sample();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Moved);
  // Finger 1001 ended in the frame before, so its number 1 is free again, while 1002 goes on
  // holding number 2.
  Finger(K::FingerDown, 1003, {30, 30});
  input.Sample();
  ASSERT_EQ(input.touchCount(), 2);
  // Position in the touch list and fingerId are different things: the new finger comes second in
  // the list yet carries number 1. Code that follows a finger must go by fingerId.
  EXPECT_EQ(input.GetTouch(1).fingerId, 1) << "the new finger takes the freed slot";
  // A move whose finger has no slot must not open one, or a touch would appear without ever having
  // a Began phase.
  Finger(K::FingerMove, 999, {1, 1});  // went down before we looked
  input.Sample();
  EXPECT_EQ(input.touchCount(), 2);
}

TEST_F(SdlInputTest, OtherButtonsAreMouseButtonsAndAReleaseWithoutPressIsDropped) {
  using K = RawInput::Kind;
  // SDL counts buttons from 1, with 3 as the right one; the engine knows the right button as 1, so
  // the number is translated on the way. Only the left button doubles as a touch.
  Mouse(K::MouseDown, {5, 5}, 3);  // right
  input.Sample();
  EXPECT_TRUE(input.GetMouseButtonDown(1));
  EXPECT_EQ(input.touchCount(), 0);
  Mouse(K::MouseUp, {5, 5}, 3);
  Mouse(K::MouseUp, {6, 6}, 1);  // the left button released after a press outside the window
  input.Sample();
  EXPECT_TRUE(input.GetMouseButtonUp(1));
  EXPECT_EQ(input.touchCount(), 0);
  // The right button's press and release, and the stray left release, must all leave the pointer
  // events alone; an Up without its Down would reach the game as a click's second half.
  EXPECT_TRUE(input.pointerEvents().empty());
}

TEST_F(SdlInputTest, ReleasedKeysArriveByLowerCaseName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Space", "space"}, {"Escape", "escape"}, {"F11", "f11"}, {"A", "a"}, {"Left Shift", "left shift"}};
  // Each name gets a release and a frame of its own, with no press before it, so GetKeyUp must
  // depend on the release event alone and not on the key having been held.
  for (auto [sdlName, name] : cases) {
    Key(sdlName);
    input.Sample();
    EXPECT_TRUE(input.GetKeyUp(name)) << sdlName;
  }
  input.Sample();
  EXPECT_FALSE(input.GetKeyUp("a")) << "only during the frame of the release";
}

TEST_F(SdlInputTest, KeysAreHeldFromTheirPressToTheirReleaseAndMeanMovesDropsAndBack) {
  using K = RawInput::Kind;
  Key("Right", K::KeyDown);
  Key("Space", K::KeyDown);
  input.Sample();
  EXPECT_TRUE(input.GetKey("right"));
  EXPECT_TRUE(input.GetKeyDown("right"));
  // The axis is the sum of the held directions: right alone gives 1, and once left is held too, 1
  // and -1 cancel to 0.
  EXPECT_EQ(input.GetAxis(InputAxis::Horizontal), 1.0f);
  EXPECT_TRUE(input.GetButtonDown(InputButton::Submit));
  EXPECT_FALSE(input.GetButtonDown(InputButton::Cancel));
  Key("Left", K::KeyDown);  // both ways at once: none
  Key("Space", K::KeyUp);
  input.Sample();
  EXPECT_FALSE(input.GetKeyDown("right")) << "a press is one frame's";
  EXPECT_TRUE(input.GetKey("right"));
  EXPECT_EQ(input.GetAxis(InputAxis::Horizontal), 0.0f);
  EXPECT_FALSE(input.GetButtonDown(InputButton::Submit));
  EXPECT_TRUE(input.GetKeyUp("space"));
  // Left and right are still held at this point and their releases may never arrive once focus is
  // gone. Cancelling therefore acts as a release, which is why GetKeyUp reports left in the next
  // frame.
  sdl.CancelAll();  // focus lost: nothing stays held
  input.Sample();
  EXPECT_FALSE(input.GetKey("right"));
  EXPECT_FALSE(input.GetKey("left"));
  EXPECT_TRUE(input.GetKeyUp("left"));
  EXPECT_EQ(input.GetAxis(InputAxis::Horizontal), 0.0f);
  // A press and release between two frames still counts as a press.
  Key("Escape", K::KeyDown);
  Key("Escape", K::KeyUp);
  input.Sample();
  EXPECT_TRUE(input.GetButtonDown(InputButton::Cancel));
  // The press is remembered for the frame's "down" answers, but the held state is the one after
  // the last event, and that was the release.
  EXPECT_FALSE(input.GetKey("escape"));
}

TEST_F(SdlInputTest, LosingFocusCancelsHeldTouches) {
  using K = RawInput::Kind;
  Mouse(K::MouseDown, {100, 100});
  Finger(K::FingerDown, 5, {200, 200});
  input.Sample();
  // Cancelling ends the mouse touch and the finger alike. They stay listed for one more frame as
  // Canceled, so the game can tell an interrupted touch from one that was lifted.
  sdl.CancelAll();
  input.Sample();
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Canceled);
  // The button is physically let go only now, after its touch is gone; with no held touch to end,
  // the release must not produce one.
  Mouse(K::MouseUp, {100, 100});
  input.Sample();
  EXPECT_EQ(input.touchCount(), 0) << "the later release is no new touch";
}

TEST_F(SdlInputTest, PointerEventsAtPointsNoScreenHasAreDropped) {
  using K = RawInput::Kind;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Not-a-number and infinite values are covered on both axes, then finite ones beyond a million:
  // 2e6 and -1.5e6 lie outside the accepted range of -1e6 to 1e6.
  const Vec2 bad[] = {{nan, 100}, {100, nan}, {inf, 100}, {100, -inf}, {2e6f, 100}, {100, -1.5e6f}};
  for (const Vec2 at : bad) {
    SCOPED_TRACE(testing::Message() << at.x << ", " << at.y);
    Mouse(K::MouseDown, at);
    Finger(K::FingerDown, 3, at);
    input.Sample();
    EXPECT_EQ(input.touchCount(), 0) << "no press";
    EXPECT_TRUE(input.pointerEvents().empty());
  }
  // Held ones keep their last good point: a bad move or release is not made.
  Mouse(K::MouseDown, {100, 100});
  Finger(K::FingerDown, 3, {200, 200});
  input.Sample();
  // Every pass sends a bad move and then a bad release for both touches. As both are dropped, the
  // same two touches survive all six passes with their points unchanged.
  for (const Vec2 at : bad) {
    Mouse(K::MouseMove, at);
    Finger(K::FingerMove, 3, at);
    Mouse(K::MouseUp, at);
    Finger(K::FingerUp, 3, at);
    input.Sample();
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).position, (Vec2{100, 100}));
    EXPECT_EQ(input.GetTouch(1).position, (Vec2{200, 200}));
    // Only Ended is ruled out; which of the phases of a held touch is reported does not matter
    // here.
    EXPECT_NE(input.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_NE(input.GetTouch(1).phase, TouchPhase::Ended);
  }
  EXPECT_EQ(input.mousePosition(), (Vec2{100, 100}));
  // Both limits are inclusive, so this release counts and finally ends the mouse touch that the
  // bad releases above could not.
  Mouse(K::MouseUp, {-1e6f, 1e6f});  // the range's ends are points
  input.Sample();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
}

// ------------------------------------------------------------------ sound

struct SdlAudioTest : ::testing::Test {
  // The engine is built from this store, so the store has to be declared before it and destroyed
  // after it.
  MemorySettingsStore store;
  // Members are destroyed in reverse order, so the engine and the sources in its scene go first,
  // while the device they play through still exists. Moving this below engine would break that.
  std::unique_ptr<SdlAudio> audio;  // outlives the engine's scene
  std::string error, note;
  Engine engine{store};
  // Counts calls of the composer, through the function SetUp wraps around it. Tests use it to see
  // whether a clip was composed again or taken from what is already there.
  int composed = 0;

  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The driver variable is set before this, so that the later Open finds the dummy driver and
    // needs no real sound hardware.
    audio = std::make_unique<SdlAudio>([this](const AudioClip& clip, int rate) {
      ++composed;
      return scene::ComposeClip(clip, rate);
    });
    // The device is provided even when it is not open yet; sources created by the tests can then
    // ask it to play at any time.
    engine.Provide<AudioDevice>(audio.get());
    // A failed assertion here is fatal, so googletest skips the test body instead of running it on
    // a device that did not open.
    if (OpensAtOnce()) {
      ASSERT_TRUE(audio->Open(error, note)) << error;
    }
  }
  // Lets a derived fixture leave the opening to its tests. SetUp runs after construction is
  // complete, so the call there reaches the override.
  virtual bool OpensAtOnce() const { return true; }

  // Each call makes an object and an AudioClip of its own, even for a name used before, so two
  // sources of one name share no clip pointer.
  AudioSource& Source(const char* clipName, float length = 5) {
    GameObject& o = engine.scene().CreateObject(clipName);
    auto& s = o.AddComponent<AudioSource>();
    s.clip = std::make_shared<AudioClip>(AudioClip{clipName, length});
    return s;
  }
};

TEST_F(SdlAudioTest, TheDummyDriverIsSaidAndSourcesPlayUntilStopped) {
  EXPECT_NE(note.find("dummy"), std::string::npos) << note;
  AudioSource& s = Source("BallDrop_1");
  EXPECT_FALSE(s.isPlaying());
  s.Play();
  EXPECT_TRUE(s.isPlaying());
  s.Stop();
  EXPECT_FALSE(s.isPlaying());
  s.Play();
  s.gameObject().SetActive(false);
  EXPECT_FALSE(s.isPlaying()) << "an inactive source falls silent";
}

// Sources a and b hold separate AudioClip objects with equal contents, so reuse has to go by what
// the clip says and not by its address. Four plays of two different names give two compositions.
TEST_F(SdlAudioTest, AClipIsComposedOnceForEverySourceThatPlaysIt) {
  AudioSource& a = Source("BallBreak_1");
  AudioSource& b = Source("BallBreak_1");
  AudioSource& c = Source("BallBreak_2");
  a.Play();
  b.Play();
  a.Play();  // a playing source restarts
  c.Play();
  EXPECT_EQ(composed, 2);
  EXPECT_EQ(audio->composedClips(), 2);
  EXPECT_TRUE(a.isPlaying() && b.isPlaying() && c.isPlaying()) << "each on a channel of its own";
}

TEST_F(SdlAudioTest, ChannelsFollowTheListenerVolumeUnlessIgnoredAndTheSourceVolume) {
  AudioSource& cue = Source("PlayTarget_1");
  AudioSource& music = Source("Music");
  music.ignoreListenerVolume = true;
  music.loop = true;
  cue.Play();
  music.Play();
  audio->SetListenerVolume(0.5f);
  // SDL2_mixer's full channel volume is 128, so a listener volume of 0.5 gives 64. It applies to a
  // sounding channel at once, without an Update; the music ignores it and stays at 128.
  EXPECT_EQ(audio->ChannelVolume(cue), 64);
  EXPECT_EQ(audio->ChannelVolume(music), 128);
  // The volume is a plain field, so changing it tells the device nothing; the channel follows at
  // the next Update.
  music.volume = 0;  // the settings mute the music by its volume
  audio->Update(engine.clock());
  EXPECT_EQ(audio->ChannelVolume(music), 0);
  EXPECT_TRUE(music.isPlaying()) << "a muted loop keeps playing";
}

TEST_F(SdlAudioTest, SoundPausesWhileTheGameClockStandsStill) {
  AudioSource& s = Source("Music");
  s.loop = true;
  s.Play();
  engine.clock().SetTimeScale(0);
  // The device does not watch the clock by itself: it compares the time scale only when updated,
  // so both the pause and the resume need an Update after the change.
  audio->Update(engine.clock());
  EXPECT_TRUE(audio->paused());
  EXPECT_TRUE(s.isPlaying()) << "a paused source still counts as playing";
  // A sound asked for during the pause is accepted like any other and must count as playing,
  // although nothing is heard yet.
  AudioSource& late = Source("BallDrop_1");
  late.Play();
  EXPECT_TRUE(late.isPlaying());
  engine.clock().SetTimeScale(1);
  audio->Update(engine.clock());
  EXPECT_FALSE(audio->paused());
}

TEST_F(SdlAudioTest, ADestroyedSourceIsForgotten) {
  AudioSource& s = Source("BallImpact_1");
  s.Play();
  const AudioSource* gone = &s;
  engine.scene().Destroy(s.gameObject());
  // The check waits for a whole frame after Destroy. A volume of -1 is the answer for a source
  // that holds no channel, as distinct from 0, which is a muted one.
  engine.Step();
  EXPECT_EQ(audio->ChannelVolume(*gone), -1) << "its channel was stopped and let go";
}

// The frames a Continue runs unseen start no sound; a loop the game started
// meanwhile (the music switched on) is heard once they are over.
TEST_F(SdlAudioTest, WhileQuietNothingSoundsAndTheLoopsAskedForStartAfter) {
  // Both loops use the same clip, so the only thing that sets them apart afterwards is that one
  // was stopped while the device was quiet.
  AudioSource& music = Source("Music");
  music.loop = true;
  AudioSource& stoppedLoop = Source("Music");
  stoppedLoop.loop = true;
  AudioSource& cue = Source("PlayTarget_1");
  audio->SetQuiet(true);
  music.Play();
  stoppedLoop.Play();
  stoppedLoop.Stop();
  cue.Play();
  EXPECT_EQ(audio->ChannelVolume(music), -1) << "nothing sounds while quiet";
  EXPECT_EQ(audio->ChannelVolume(cue), -1);
  // Playing and holding a channel are separate facts: a loop wanted by the game is remembered
  // without a channel, so game code that asks isPlaying does not start it again.
  EXPECT_TRUE(music.isPlaying()) << "the game's loop counts as playing";
  EXPECT_FALSE(stoppedLoop.isPlaying());
  // Ending the quiet starts the remembered loops by itself; no Update or second Play comes before
  // the checks below.
  audio->SetQuiet(false);
  EXPECT_NE(audio->ChannelVolume(music), -1) << "the loop sounds once the quiet is over";
  EXPECT_EQ(audio->ChannelVolume(stoppedLoop), -1) << "a loop stopped meanwhile stays silent";
  EXPECT_EQ(audio->ChannelVolume(cue), -1) << "a one-off cue of the unseen frames is not heard late";
}

// The window opens its sound output after its first frame: what the game
// plays before then waits for it, and what it stops meanwhile never plays.
struct SdlAudioBeforeOpenTest : SdlAudioTest {
  // SetUp still creates and provides the device, so sources can play through it while it is
  // closed; each test calls Open when it is ready.
  bool OpensAtOnce() const override { return false; }
};

TEST_F(SdlAudioBeforeOpenTest, SoundsAskedForWaitAndPlayWhenTheOutputOpens) {
  AudioSource& music = Source("Music");
  music.loop = true;
  AudioSource& cue = Source("PlayTarget_1");
  AudioSource& stopped = Source("BallDrop_1");
  music.Play();
  cue.Play();
  cue.Play();  // asked twice, played once
  stopped.Play();
  stopped.Stop();
  EXPECT_TRUE(music.isPlaying() && cue.isPlaying()) << "waiting counts as playing";
  EXPECT_FALSE(stopped.isPlaying());
  EXPECT_EQ(composed, 0) << "nothing is composed before the output opens";
  // Set while there is no channel to apply it to, so it must be kept and used when the waiting cue
  // starts: 0.5 of 128 is 64.
  audio->SetListenerVolume(0.5f);
  ASSERT_TRUE(audio->Open(error, note)) << error;
  EXPECT_TRUE(audio->open());
  EXPECT_TRUE(music.isPlaying() && cue.isPlaying());
  EXPECT_EQ(audio->ChannelVolume(cue), 64) << "at the listener volume set while it waited";
  EXPECT_EQ(audio->ChannelVolume(stopped), -1);
  // One composition each for the music and the cue. The cue's second Play adds none, and the
  // stopped source's clip is never composed.
  EXPECT_EQ(composed, 2);
}

TEST_F(SdlAudioBeforeOpenTest, WhilePausedAWaitingSoundStartsPaused) {
  AudioSource& music = Source("Music");
  music.loop = true;
  music.Play();
  engine.clock().SetTimeScale(0);
  // This Update comes while the output is still closed, so the pause has to be remembered and
  // applied by Open; there is no further Update before paused is checked.
  audio->Update(engine.clock());
  ASSERT_TRUE(audio->Open(error, note)) << error;
  EXPECT_TRUE(audio->paused());
  EXPECT_TRUE(music.isPlaying());
  engine.clock().SetTimeScale(1);
  audio->Update(engine.clock());
  EXPECT_FALSE(audio->paused());
  EXPECT_TRUE(music.isPlaying());
}

// The driver variable belongs to the whole process, so it is set back to the dummy driver at the
// end for the tests that run after this one.
TEST(SdlAudioOpen, WithoutASoundOutputItSaysWhyAndStaysSilent) {
  ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  MemorySettingsStore store;
  SdlAudio audio(scene::ComposeClip);
  Engine engine{store};
  engine.Provide<AudioDevice>(&audio);
  auto& s = engine.scene().CreateObject("cue").AddComponent<AudioSource>();
  s.clip = std::make_shared<AudioClip>(AudioClip{"PlayTarget_1", 1});
  // Played before Open on purpose, so that a sound is waiting when the opening fails.
  s.Play();
  std::string error, note;
  EXPECT_FALSE(audio.Open(error, note));
  EXPECT_NE(error.find("no sound output"), std::string::npos) << error;
  EXPECT_FALSE(audio.open());
  EXPECT_FALSE(s.isPlaying()) << "what waited is dropped";
  // After the failure a new Play must not wait either. Otherwise isPlaying would stay true for a
  // sound that can never end, and code waiting for it would hang.
  s.Play();
  EXPECT_FALSE(s.isPlaying());
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// ----------------------------------------------------------------- rumble

TEST(SdlHapticsTest, PresetsFeelDifferentAndImpactsGrowInStrength) {
  // Walks every preset by number, so one added to the enum and its count is checked too: at least
  // one pulse, each with a duration, some strength, and neither motor above 1.
  for (int i = 0; i < kHapticPresetCount; ++i) {
    const Rumble r = RumbleOf(static_cast<HapticPreset>(i));
    ASSERT_GE(r.count, 1) << ToString(static_cast<HapticPreset>(i));
    for (int k = 0; k < r.count; ++k) {
      const RumblePulse& p = r.pulses[static_cast<std::size_t>(k)];
      EXPECT_GT(p.durationMs, 0);
      EXPECT_GT(p.low + p.high, 0);
      EXPECT_LE(std::max(p.low, p.high), 1.0f);
    }
  }
  // Strength is the sum of both motors in the first pulse only; it compares the single-hit presets
  // and says nothing about how long a pattern lasts.
  auto strength = [](HapticPreset p) { return RumbleOf(p).pulses[0].low + RumbleOf(p).pulses[0].high; };
  EXPECT_LT(strength(HapticPreset::LightImpact), strength(HapticPreset::MediumImpact));
  EXPECT_LT(strength(HapticPreset::MediumImpact), strength(HapticPreset::HeavyImpact));
  EXPECT_EQ(RumbleOf(HapticPreset::Success).count, 2);
  EXPECT_EQ(RumbleOf(HapticPreset::Failure).count, 3);
}

TEST(SdlHapticsTest, WithoutAControllerNothingIsPlayedOrQueued) {
  SdlGamepads pads;
  SdlHaptics haptics(pads);
  // The result depends on the machine: with a real controller attached the pulses would be played,
  // so the test stops here instead of failing in a confusing way below.
  ASSERT_EQ(haptics.controllerCount(), 0) << "the test machine has no controller";
  haptics.Play(HapticPreset::Failure);
  EXPECT_EQ(haptics.pendingPulses(), 0);
  haptics.SetEnabled(false);
  EXPECT_FALSE(haptics.enabled());
  // Nothing is expected of these two calls except that they return without a controller and with
  // rumble switched off.
  haptics.Stop();
  haptics.Update();
}

// -------------------------------------------------------------- gamepads

namespace {

/// Delivers SDL's pending events as the window session does: controllers come
/// and go, their input goes to the engine.
void Pump(SdlGamepads& pads, SdlInput& sdl, const SdlWindow& window) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // The controller list sees each event first, so a newly plugged controller is opened before
    // its input is looked for; SDL reports a controller's buttons only once it is open.
    pads.HandleEvent(e);
    // Events with no meaning for the engine translate to an empty optional and are passed over.
    if (const auto in = TranslateEvent(e, window)) sdl.Handle(*in);
  }
}

}  // namespace

TEST(SdlGamepadsTest, AControllerPluggedInWhileRunningMovesDropsAndGoesBackAndUnpluggedIsForgotten) {
  std::string error;
  const auto window = SdlWindow::Offscreen(16, 16, error);
  ASSERT_TRUE(window) << error;
  SdlGamepads pads;
  Input input;
  SdlInput sdl(input);
  ASSERT_EQ(pads.count(), 0) << "the test machine has no controller";
  // The virtual device gets every controller axis and button and no hats, so its raw indices can
  // be the SDL_CONTROLLER constants and the d-pad is made of buttons.
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  Pump(pads, sdl, *window);
  ASSERT_EQ(pads.count(), 1) << "opened when plugged in";
  // SDL's functions that set virtual input take the joystick beneath the controller. The pointer
  // is good only while the controller stays open.
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pads.pads()[0]);
  // Values set on a virtual joystick take effect when SDL next updates its joysticks, which
  // polling for events does; so each frame pumps first and samples second.
  auto frame = [&] {
    Pump(pads, sdl, *window);
    input.Sample();
  };
  struct Case {
    const char* what;
    // With -1 the case moves the left stick by tilt; otherwise the named button is pressed and
    // tilt is unused. A tilt of -4000 is about an eighth of the full range and must read as 0.
    int button;  // -1: the stick
    Sint16 tilt;
    float axis;
    bool submit, cancel;
  } cases[] = {
      {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 1, false, false},
      {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, -1, false, false},
      {"stick right", -1, 32767, 1, false, false},
      {"stick a little left", -1, -4000, 0, false, false},
      {"south", SDL_CONTROLLER_BUTTON_A, 0, 0, true, false},
      {"east", SDL_CONTROLLER_BUTTON_B, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.button >= 0) SDL_JoystickSetVirtualButton(joystick, c.button, 1);
    else SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, c.tilt);
    frame();
    EXPECT_NEAR(input.GetAxis(InputAxis::Horizontal), c.axis, 1e-3);
    EXPECT_EQ(input.GetButtonDown(InputButton::Submit), c.submit);
    EXPECT_EQ(input.GetButtonDown(InputButton::Cancel), c.cancel);
    // Each case puts its control back and runs another frame, so the next one starts from rest and
    // its press counts as new.
    if (c.button >= 0) SDL_JoystickSetVirtualButton(joystick, c.button, 0);
    else SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 0);
    frame();
    EXPECT_EQ(input.GetAxis(InputAxis::Horizontal), 0.0f) << "let go";
  }
  // Detaching only queues the removal; the controller list learns of it from the event in the next
  // Pump.
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
  Pump(pads, sdl, *window);
  EXPECT_EQ(pads.count(), 0) << "closed when unplugged";
}

TEST(SdlGamepadsTest, AVirtualControllerPlaysALevel) {
  std::string error;
  const auto window = SdlWindow::Offscreen(16, 16, error);
  ASSERT_TRUE(window) << error;
  SdlGamepads pads;
  auto game = app::Game::InMemory();
  // Feeds the game's own Input, which the game's Step reads; that is why no test code calls Sample
  // here.
  SdlInput sdl(game->engine().input());
  ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
  game->Find<game::GameStateManager>()->SetGameState(game::GameState::InGame);
  game->RunSeconds(0.5);
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  Pump(pads, sdl, *window);
  ASSERT_EQ(pads.count(), 1) << "plugged in during the level";
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pads.pads()[0]);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      Pump(pads, sdl, *window);
      game->Step();
    }
  };
  game::InGameManager& inGame = *game->Find<game::InGameManager>();
  game::PlayerCtrlManager& ctrl = *inGame.GetPlayerCtrlMgr();
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
  // Fifteen frames at 60 a second are the quarter of a second that the expected position is based
  // on.
  frames(15);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0);
  frames(1);
  EXPECT_NEAR(ctrl.transform().localPosition().x, 2.75f, 1e-4) << "a quarter of a second to the right";
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  frames(1);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
  frames(1);
  EXPECT_EQ(ctrl.TargetRemainingMovesCt, 17) << "the south button drops the ball";
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1);
  frames(1);
  EXPECT_TRUE(inGame.IsSettingsOpen) << "the east button opens the settings";
  // The east button was never set back, so it is still held when the controller goes away. No
  // button-up from this test will follow, and the unplugging itself has to release it.
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
  frames(1);
  EXPECT_EQ(pads.count(), 0);
  EXPECT_FALSE(game->engine().input().GetKey("pad_east")) << "an unplugged controller holds nothing";
}

// ----------------------------------------------------------------- pacing

TEST(FramePacerTest, FramesBeginOnePeriodApartAndAStallRestartsTheSchedule) {
  using namespace std::chrono;
  FramePacer pacer(50);  // 20 ms
  // All times are made up from this zero point, so the test neither sleeps nor reads a real clock.
  // Each call passes the moment a frame ended and gets the wait until the next is due.
  const FramePacer::Clock::time_point t0{};
  // The first call at 5 ms sets the beat: due times are 25, 45, 65, 85 and so on, each 20 ms after
  // the last and not after the frame's actual end.
  EXPECT_EQ(pacer.WaitAfterFrame(t0 + milliseconds(5)), milliseconds(20)) << "the schedule begins with the first frame";
  EXPECT_EQ(pacer.WaitAfterFrame(t0 + milliseconds(27)), milliseconds(18)) << "the next is due at 45 ms";
  // Due at 65 and finished at 70, so there is no wait, but the next due time is still 85. Counting
  // from 70 would let every small delay push the schedule back for good.
  EXPECT_EQ(pacer.WaitAfterFrame(t0 + milliseconds(70)), milliseconds(0)) << "5 ms late: no wait, no skip";
  EXPECT_EQ(pacer.WaitAfterFrame(t0 + milliseconds(72)), milliseconds(13)) << "back on the beat, at 85 ms";
  // The frame was due at 105, almost 300 ms ago. Keeping that schedule would run many frames
  // without a wait to catch up; starting over at 400 makes the next due at 420, hence 18 ms at
  // 402.
  EXPECT_EQ(pacer.WaitAfterFrame(t0 + milliseconds(400)), milliseconds(0)) << "a stall";
  EXPECT_EQ(pacer.WaitAfterFrame(t0 + milliseconds(402)), milliseconds(18)) << "the schedule begins again from the stall";
}

// ------------------------------------------------------------------ sounds

constexpr const char* kCueNames[] = {"CoinCollect", "CoinConsume", "ConfettiPop",  "BallDrop",    "BallImpact", "BallBreak",
                                     "Multiply",    "Leaderboard", "RankFinalize", "ScoreReveal", "PlayTarget"};

// Takes absolute values, so a wave that swings mostly below zero is measured too. An empty clip
// has peak 0 and fails the checks for being audible.
float Peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::fabs(v));
  return p;
}

TEST(ComposeClipTest, EveryCueSoundsForItsClipLengthAndVariantsDiffer) {
  for (const char* cue : kCueNames) {
    const std::string name = std::string(cue) + "_1";
    const std::vector<float> one = scene::ComposeClip({name, 0.3f}, 22050);
    // The length is in samples: 0.3 s at 22050 a second is 6615.
    EXPECT_EQ(one.size(), static_cast<std::size_t>(0.3f * 22050)) << name;
    EXPECT_GT(Peak(one), 0.05f) << name << " is audible";
    EXPECT_LE(Peak(one), 1.0f) << name;
    // A clip cut off far from zero makes the speaker jump, which is heard as a click, so the last
    // sample has to be close to silence.
    EXPECT_LT(std::fabs(one.back()), 0.01f) << name << " ends without a click";
    const std::vector<float> two = scene::ComposeClip({std::string(cue) + "_2", 0.3f}, 22050);
    EXPECT_NE(one, two) << cue << ": the second variant sounds different";
  }
}

TEST(ComposeClipTest, MusicIsALoopOfWholeBarsAndUnknownClipsGetABlipSaidOnce) {
  // The clip gives a length of 0, so the 32 seconds come from the composition itself.
  const std::vector<float> music = scene::ComposeClip({"MenuMusic", 0}, 8000);
  const float seconds = static_cast<float>(music.size()) / 8000;
  // A bar is four beats at 120 a minute, 4 * 60 / 120 = 2 s, so 32 s make 16 bars. A fraction of a
  // bar would make the rhythm stumble each time the loop starts over.
  const float bars = seconds / (4 * 60.0f / 120);
  EXPECT_NEAR(bars, std::round(bars), 1e-3f) << seconds << " s";
  EXPECT_NEAR(seconds, 32.0f, 1e-3f) << "as long as the scene's music clip says";
  EXPECT_GT(Peak(music), 0.1f);
  // Compared sample by sample, under another name and with a length given, so composing must give
  // the same result every time.
  EXPECT_EQ(scene::ComposeClip({"music_loop", 32}, 8000), music) << "any clip named for music";

  // Capture starts before the first request because only that one is logged. The name is
  // remembered between calls, so a test that asked for it earlier in the same process would make
  // the count 0.
  Log::StartCapture();
  const std::vector<float> blip = scene::ComposeClip({"NoSuchCue_1", 0}, 8000);
  scene::ComposeClip({"NoSuchCue_1", 0}, 8000);
  EXPECT_GT(Peak(blip), 0.05f);
  EXPECT_EQ(Log::CountContaining("NoSuchCue_1"), 1);
  Log::StopCapture();
}

}  // namespace
