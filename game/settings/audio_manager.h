/*
 * Routes each sound effect request to the collection that holds its variants. Callers use the
 * public Play methods, which hand their own collection reference to one shared private helper, and
 * that passes the request on to PlayAudio. Choosing the variant, keeping the cool-off and dropping
 * requests all happen in the collection, so this class holds no playback state of its own.
 */
#pragma once
// The game's named sound cues. Every sound effect is asked for here; an
// unset collection makes its cue do nothing.
#include "game/settings/audio_collection_manager.h"

namespace game {

class AudioManager : public platform::Component {
 public:
  Ref<AudioCollectionManager> CoinCollectCollection;
  Ref<AudioCollectionManager> CoinConsumeCollection;
  Ref<AudioCollectionManager> ConfettiPopCollection;
  Ref<AudioCollectionManager> BallDropCollection;
  Ref<AudioCollectionManager> BallImpactCollection;
  Ref<AudioCollectionManager> BallBreakCollection;
  Ref<AudioCollectionManager> MultiplyCollection;
  Ref<AudioCollectionManager> LeaderboardCollection;
  Ref<AudioCollectionManager> RankFinalizeCollection;
  Ref<AudioCollectionManager> ScoreRevealCollection;
  Ref<AudioCollectionManager> PlayTargetCollection;

  void PlayCoinCollectAudio() { Play(CoinCollectCollection); }
  void PlayCoinConsumeAudio() { Play(CoinConsumeCollection); }
  void PlayConfettiPopAudio() { Play(ConfettiPopCollection); }
  void PlayBallDropAudio() { Play(BallDropCollection); }
  void PlayBallImpact() { Play(BallImpactCollection); }
  void PlayBallBreakAudio() { Play(BallBreakCollection); }
  void PlayMultiply() { Play(MultiplyCollection); }
  void PlayLeaderboardChange() { Play(LeaderboardCollection); }
  void PlayRankFinalize() { Play(RankFinalizeCollection); }
  void PlayScoreReveal() { Play(ScoreRevealCollection); }
  void PlayTargetCleared() { Play(PlayTargetCollection); }

 private:
  // The null test sits here once, so a cue added later is covered as long as it goes through this
  // helper.
  static void Play(const Ref<AudioCollectionManager>& collection) {
    if (collection) collection->PlayAudio();
  }
};

}  // namespace game
