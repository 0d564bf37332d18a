// Sound cues (round robin, busy test, cool-off) on the headless audio device,
// haptic cues on the headless haptics, and their wiring in the authored scene.
#include <gtest/gtest.h>

#include "app/game.h"
#include "game/flow/game_state_manager.h"
#include "game/settings/audio_manager.h"
#include "game/settings/haptic_feedback_manager.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_haptics.h"
#include "platform/store/settings_store.h"

using namespace game;
using platform::AudioSource;
using platform::GameObject;
using platform::HapticPreset;

namespace {

// Gives each test its own store, engine and device. Member order matters here: the engine takes
// the store in its constructor, and the empty device pointer stands before the engine so that it
// is destroyed after it.
struct CueTest : ::testing::Test {
  platform::MemorySettingsStore store;
  std::unique_ptr<platform::HeadlessAudio> device;  // outlives the engine's scene
  platform::Engine engine{store};
  // The device needs the engine's clock, so it can't be made where its pointer is declared. This
  // initializer runs once the engine exists, fills the pointer and binds the reference to the same
  // object.
  platform::HeadlessAudio& audio = *(device = std::make_unique<platform::HeadlessAudio>(engine.clock()));

  CueTest() {
    engine.Provide<platform::AudioDevice>(&audio);
    engine.Run(10);  // the clock is past 0
  }

  /// A cue of `sources` variants, clips "v0", "v1", ... of `clipLength` seconds.
  AudioCollectionManager& Cue(int sources, float clipLength, float coolOff) {
    platform::Scene::BuildScope build(engine.scene());
    GameObject& root = engine.scene().CreateObject("cue");
    for (int i = 0; i < sources; ++i) {
      GameObject& v = engine.scene().CreateObject("v" + std::to_string(i), &root);
      v.AddComponent<AudioSource>().clip =
          std::make_shared<platform::AudioClip>(platform::AudioClip{"v" + std::to_string(i), clipLength});
    }
    // The manager goes on after its sources are in place under the root, and the cool-off is set
    // before the build scope closes at the end of the function.
    auto& cue = root.AddComponent<AudioCollectionManager>();
    cue.CoolOffTime = coolOff;
    return cue;
  }
  bool Playing(AudioCollectionManager& cue, int i) { return cue.Audios[static_cast<std::size_t>(i)]->isPlaying(); }
  // Steps whole frames until the game clock has moved on by `s`. The slack of 1e-9 keeps a
  // rounding error in the summed frame times from costing one frame more. It never returns while
  // the time scale is 0, since the end is then out of reach.
  void RunSeconds(double s) {
    const double end = engine.clock().TimeD() + s;
    while (engine.clock().TimeD() + 1e-9 < end) engine.Step();
  }
};

}  // namespace

TEST_F(CueTest, SourceIsPlayingForItsClipLengthOnTheGameClock) {
  auto& cue = Cue(1, 0.5f, 0);
  cue.PlayAudio();
  EXPECT_TRUE(Playing(cue, 0));
  engine.Run(29);  // 29/60 s
  EXPECT_TRUE(Playing(cue, 0));
  engine.Run(1);  // 0.5 s: over
  EXPECT_FALSE(Playing(cue, 0));
  EXPECT_EQ(audio.PlayCount("v0"), 1);
}

// The index goes 0, 1 and back to 0 over the first two plays, so the third request meets source 0
// again, which still has most of its 1 s clip to go.
TEST_F(CueTest, ThreeQuickRequestsOnTwoSourcesPlayTwoAndDropTheThird) {
  auto& cue = Cue(2, 1.0f, 0);
  cue.PlayAudio();
  cue.PlayAudio();
  EXPECT_TRUE(Playing(cue, 0));
  EXPECT_TRUE(Playing(cue, 1));
  EXPECT_EQ(cue.CurIdx, 0);
  const platform::GameClock::Stamp lastPlay = cue.LastPlayTime;
  // Moves the clock off the stamp of the second play. Without this frame a dropped request that
  // wrongly renewed LastPlayTime would write the same value and go unseen.
  engine.Step();
  cue.PlayAudio();  // source 0 still sounds: dropped
  EXPECT_EQ(audio.TotalPlays(), 2);
  EXPECT_EQ(cue.CurIdx, 0) << "a dropped request leaves the index";
  EXPECT_EQ(cue.LastPlayTime, lastPlay);
  // Both clips last 1 s and began before the extra frame, so after this wait both sources are
  // free.
  RunSeconds(1.0);
  cue.PlayAudio();
  EXPECT_EQ(audio.PlayCount("v0"), 2) << "the next play uses the same source";
  EXPECT_EQ(cue.CurIdx, 1);
}

// Two sources and a clip of 0.1 s, shorter than each wait, leave a source free for the second
// request. The cool-off alone can then hold it back: 0.2 s is inside 0.5 s and 0.6 s is past it,
// while zero and negative values hold nothing back.
TEST_F(CueTest, CoolOffSpacesPlays) {
  const struct {
    const char* what;
    float coolOff;
    double wait;
    int plays;
  } cases[] = {
      {"inside the cool-off", 0.5f, 0.2, 1},
      {"after the cool-off", 0.5f, 0.6, 2},
      {"no cool-off", 0.0f, 0.2, 2},
      {"negative cool-off", -1.0f, 0.2, 2},
  };
  for (const auto& c : cases) {
    auto& cue = Cue(2, 0.1f, c.coolOff);
    // The cues of all cases share one device, so plays are counted from here and not from zero.
    const int before = audio.TotalPlays();
    cue.PlayAudio();
    EXPECT_EQ(audio.TotalPlays(), before + 1) << c.what << ": the first play is never held back";
    RunSeconds(c.wait);
    cue.PlayAudio();
    EXPECT_EQ(audio.TotalPlays() - before, c.plays) << c.what;
    // With two sources the index is the play count modulo 2: one play leaves it at 1, two plays
    // wrap it to 0.
    EXPECT_EQ(cue.CurIdx, c.plays % 2) << c.what;
  }
}

TEST_F(CueTest, NoCoolOffPlaysEverySourceInOneFrame) {
  auto& cue = Cue(3, 1.0f, 0);
  // No frame passes between the requests. Each finds the next source silent, and the index wraps
  // from 2 to 0 after the third.
  for (int i = 0; i < 3; ++i) cue.PlayAudio();
  EXPECT_EQ(audio.TotalPlays(), 3);
  EXPECT_EQ(cue.CurIdx, 0);
}

TEST_F(CueTest, FrozenClockHoldsACueWithCoolOff) {
  auto& cue = Cue(2, 0.05f, 0.1f);
  cue.PlayAudio();
  // At time scale 0 the 60 frames add no game time, so the cool-off of 0.1 s has not begun to run
  // out when the next request comes. Real frames passing must not count.
  engine.clock().SetTimeScale(0);
  engine.Run(60);
  cue.PlayAudio();
  EXPECT_EQ(audio.TotalPlays(), 1);
  engine.clock().SetTimeScale(1);
  // 0.2 s of running clock covers the whole cool-off and the 0.05 s clip, so the second play goes
  // through.
  RunSeconds(0.2);
  cue.PlayAudio();
  EXPECT_EQ(audio.TotalPlays(), 2);
}

// The expected list holds the root's own source, then a, then b, a grandchild under a. The source
// under "off" is left out because its object is switched off before the manager is added.
TEST_F(CueTest, CollectsSourcesOfItsObjectAndActiveDescendantsInOrder) {
  AudioCollectionManager* cue = nullptr;
  std::vector<AudioSource*> expected;
  {
    platform::Scene::BuildScope build(engine.scene());
    GameObject& root = engine.scene().CreateObject("cue");
    expected.push_back(&root.AddComponent<AudioSource>());
    GameObject& a = engine.scene().CreateObject("a", &root);
    expected.push_back(&a.AddComponent<AudioSource>());
    GameObject& off = engine.scene().CreateObject("off", &root);
    off.AddComponent<AudioSource>();
    off.SetActive(false);
    GameObject& b = engine.scene().CreateObject("b", &a);
    expected.push_back(&b.AddComponent<AudioSource>());
    cue = &root.AddComponent<AudioCollectionManager>();
  }
  std::vector<AudioSource*> got;
  for (const auto& ref : cue->Audios) got.push_back(ref.get());
  EXPECT_EQ(got, expected);
}

// Each row pairs a play method with the collection it must use, both as member pointers, so one
// loop can check them all. A method wired to its neighbour's collection fails on the count of the
// first clip.
TEST(AuthoredCues, EveryCuePlaysItsOwnCollection) {
  auto g = app::Game::InMemory();
  g->RunFrames(5);
  AudioManager& am = *g->Find<AudioManager>();
  const struct {
    void (AudioManager::*play)();
    Ref<AudioCollectionManager> AudioManager::*collection;
  } cues[] = {
      {&AudioManager::PlayCoinCollectAudio, &AudioManager::CoinCollectCollection},
      {&AudioManager::PlayCoinConsumeAudio, &AudioManager::CoinConsumeCollection},
      {&AudioManager::PlayConfettiPopAudio, &AudioManager::ConfettiPopCollection},
      {&AudioManager::PlayBallDropAudio, &AudioManager::BallDropCollection},
      {&AudioManager::PlayBallImpact, &AudioManager::BallImpactCollection},
      {&AudioManager::PlayBallBreakAudio, &AudioManager::BallBreakCollection},
      {&AudioManager::PlayMultiply, &AudioManager::MultiplyCollection},
      {&AudioManager::PlayLeaderboardChange, &AudioManager::LeaderboardCollection},
      {&AudioManager::PlayRankFinalize, &AudioManager::RankFinalizeCollection},
      {&AudioManager::PlayScoreReveal, &AudioManager::ScoreRevealCollection},
      {&AudioManager::PlayTargetCleared, &AudioManager::PlayTargetCollection},
  };
  const int playsBefore = g->audio().TotalPlays();  // the music loop started with the scene
  for (const auto& cue : cues) {
    AudioCollectionManager* collection = (am.*cue.collection).get();
    ASSERT_NE(collection, nullptr);
    ASSERT_FALSE(collection->Audios.empty()) << collection->gameObject().name();
    // Each collection is expected to start at its first source, as no cue has been asked for yet;
    // the count of that source's clip must go up by one.
    const AudioSource& first = *collection->Audios[0];
    const int before = g->audio().PlayCount(first.clip->name);
    (am.*cue.play)();
    EXPECT_EQ(g->audio().PlayCount(first.clip->name), before + 1) << collection->gameObject().name();
    EXPECT_TRUE(first.isPlaying());
  }
  // Eleven rows with one play each. The per-clip counts would miss a method that also set off a
  // second collection, but the total would then exceed 11.
  EXPECT_EQ(g->audio().TotalPlays() - playsBefore, 11) << "each cue played its own collection only";
  // An unset collection is a no-op.
  am.BallDropCollection = nullptr;
  am.PlayBallDropAudio();
  EXPECT_EQ(g->audio().TotalPlays() - playsBefore, 11);
}

// Count 1 for each of the eight presets and a total of 8 together show that a cue plays its own
// preset and no other beside it.
TEST(HapticCues, EachPlaysItsPresetWhileTheSwitchIsOn) {
  auto g = app::Game::InMemory();
  platform::HeadlessHaptics& haptics = g->haptics();
  const std::pair<void (*)(platform::Engine&), HapticPreset> cues[] = {
      {&HapticFeedbackManager::PlayHaptic_Selection, HapticPreset::Selection},
      {&HapticFeedbackManager::PlayHaptic_Success, HapticPreset::Success},
      {&HapticFeedbackManager::PlayHaptic_Warning, HapticPreset::Warning},
      {&HapticFeedbackManager::PlayHaptic_Failure, HapticPreset::Failure},
      {&HapticFeedbackManager::PlayHaptic_RigidImpact, HapticPreset::RigidImpact},
      {&HapticFeedbackManager::PlayHaptic_LightImpact, HapticPreset::LightImpact},
      {&HapticFeedbackManager::PlayHaptic_MediumImpact, HapticPreset::MediumImpact},
      {&HapticFeedbackManager::PlayHaptic_HeavyImpact, HapticPreset::HeavyImpact},
  };
  for (const auto& [play, preset] : cues) {
    play(g->engine());
    EXPECT_EQ(haptics.Count(preset), 1) << platform::ToString(preset);
  }
  EXPECT_EQ(haptics.Total(), 8);
  haptics.SetEnabled(false);
  // The second round goes through the same calls with the device switched off, so the total must
  // stay at 8 and not reach 16.
  for (const auto& [play, preset] : cues) play(g->engine());
  EXPECT_EQ(haptics.Total(), 8) << "the switch silences every cue";
}

TEST(HapticCues, LevelEndStatesPlayTheirPresetOncePerEntry) {
  auto g = app::Game::InMemory();
  GameStateManager& gsm = *g->Find<GameStateManager>();
  platform::HeadlessHaptics& haptics = g->haptics();
  gsm.SetGameState(GameState::LevelFailed);
  // Setting the state it is already in is not a new entry, so the failure count stays at 1.
  gsm.SetGameState(GameState::LevelFailed);
  EXPECT_EQ(haptics.Count(HapticPreset::Failure), 1);
  gsm.SetGameState(GameState::LevelComplete);
  EXPECT_EQ(haptics.Count(HapticPreset::Success), 1);
  gsm.SetGameState(GameState::InGame);
  gsm.SetGameState(GameState::LevelSelect);
  // The two are one Failure and one Success. Going on to InGame and LevelSelect must leave the
  // total there.
  EXPECT_EQ(haptics.Total(), 2) << "other states play nothing";
}
