#pragma once
// Leaderboard pieces: one row, the nickname pool, and the burst of ten balls
// that fly into the total score.
#include <string>
#include <vector>

#include "game/flow/ref_go_manager.h"
#include "platform/core/clock.h"

namespace platform {
class Image;
class RectTransform;
}  // namespace platform

namespace game {

/// One row of the leaderboard panel.
class LeaderboardEntryManager : public platform::Component {
 public:
  Ref<platform::Text> RankText;
  Ref<platform::Image> FlagImg;
  int RankOffsetFromPlayer = 0;
  Ref<platform::Text> PlayerNameText;
  Ref<platform::RectTransform> CurRectTransform;
  int CurRank = 0;

  /// Shows "#" and the rank with digit grouping.
  void SetRank(int rank);
  int GetRank() const { return CurRank; }
  void SetName(const std::string& name);
  void SetFlagImg(const std::string& flagSprite);
  platform::RectTransform* GetCurRectTransform();
};

/// The pool of made-up nicknames.
class NamesManager : public platform::Component {
 public:
  std::vector<std::string> Names;
  std::string NamesList;

  /// A uniformly random entry (repeats possible).
  std::string GetRandomName();
};

enum class BallCollectEfxState { Unknown = -1, Waiting = 0, Collecting = 1, Collected = 2 };

/// One flying ball of the burst.
class BallCollectEfxManager : public platform::Component {
 public:
  Ref<platform::Image> BallImg;
  platform::AnimationCurve ScaleCurve, XPosCurve;
  BallCollectEfxState CurBallCollectEfxState = BallCollectEfxState::Unknown;
  platform::GameClock::Stamp StateStartTime = 0;
  float EfxDelay = 0, EfxDuration = 0;
  platform::Vec2 EfxStartPos, EfxEndPos;
  Ref<platform::RectTransform> CurRectTransform;

  void TriggerEfx(float delay, float duration, platform::Vec2 startPos, platform::Vec2 endPos);
  void SetCurBallCollectEfxState(BallCollectEfxState newState);

 protected:
  void Update() override;
};

/// The burst of ten balls from a start object to an end object.
class LeaderboardCollectionEfxManager : public platform::Component {
 public:
  static constexpr int BallCollectEfxsCt = 10;
  static constexpr float CollectionEfxDelay = 0.05f;
  static constexpr float CollectionEfxDuration = 0.15f;

  Ref<platform::Canvas> LevelCompleteCanvas;
  const platform::Prefab* BallCollectEfxPrefab = nullptr;
  Ref<platform::GameObject> BallStartGO, BallEndGO;
  std::vector<Ref<BallCollectEfxManager>> BallCollectEfxMgrs;

  void TriggerCollectEfx();
};

}  // namespace game
