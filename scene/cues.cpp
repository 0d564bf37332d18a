/*
 * Builds the sound objects from a table: a root with the audio manager, a child object per cue
 * holding its collection, and under that an object per variant with an audio source. Each table
 * row also names the manager member that refers to the collection, so one loop wires the whole
 * tree. The manager is put in `rgom` before the loop starts.
 */
#include <string>

#include "game/settings/audio_manager.h"
#include "scene/field.h"

namespace scene {

namespace {

struct Cue {
  const char* name;
  // Points to the manager's member for this cue; a new cue needs that member and a table row, and
  // no change to the loop.
  platform::Ref<game::AudioCollectionManager> game::AudioManager::*field;
  int variants;
  float clipLength;  // seconds
  float coolOff;     // seconds
};

// Cues played every frame of a leaderboard state get a cool-off; the break
// cue gets four variants, as bursts come in quick runs.
constexpr Cue kCues[] = {
    {"CoinCollect", &game::AudioManager::CoinCollectCollection, 1, 0.30f, 0},
    {"CoinConsume", &game::AudioManager::CoinConsumeCollection, 1, 0.30f, 0},
    {"ConfettiPop", &game::AudioManager::ConfettiPopCollection, 2, 0.50f, 0},
    {"BallDrop", &game::AudioManager::BallDropCollection, 1, 0.25f, 0},
    {"BallImpact", &game::AudioManager::BallImpactCollection, 2, 0.20f, 0.05f},
    {"BallBreak", &game::AudioManager::BallBreakCollection, 4, 0.25f, 0},
    {"Multiply", &game::AudioManager::MultiplyCollection, 1, 0.10f, 0.08f},
    {"Leaderboard", &game::AudioManager::LeaderboardCollection, 1, 0.10f, 0.10f},
    {"RankFinalize", &game::AudioManager::RankFinalizeCollection, 1, 0.60f, 0},
    {"ScoreReveal", &game::AudioManager::ScoreRevealCollection, 1, 0.40f, 0.10f},
    {"PlayTarget", &game::AudioManager::PlayTargetCollection, 1, 0.50f, 0},
};

}  // namespace

void BuildCues(platform::Scene& s, game::RefGOManager& rgom) {
  platform::GameObject& root = s.CreateObject("Audio");
  auto& audio = root.AddComponent<game::AudioManager>();
  rgom.AudioMgr = audio;
  for (const Cue& cue : kCues) {
    platform::GameObject& obj = s.CreateObject(std::string(cue.name) + "Collection", &root);
    auto& collection = obj.AddComponent<game::AudioCollectionManager>();
    collection.CoolOffTime = cue.coolOff;
    for (int v = 0; v < cue.variants; ++v) {
      // Variants count from 1, so BallBreak with 4 gives BallBreak_1 to BallBreak_4. ComposeClip
      // picks the sound by this name, so a cue renamed here must be renamed there too.
      const std::string clipName = std::string(cue.name) + "_" + std::to_string(v + 1);
      platform::GameObject& src = s.CreateObject(clipName, &obj);
      src.AddComponent<platform::AudioSource>().clip =
          std::make_shared<platform::AudioClip>(platform::AudioClip{clipName, cue.clipLength});
    }
    audio.*cue.field = collection;
  }
}

}  // namespace scene
