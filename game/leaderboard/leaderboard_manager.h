#pragma once
// The reward sequence after a won level: the score reveal, ten balls flying
// into the lifetime total, and the player's rank counting up past scrolling
// rows of made-up players. Keeps the lifetime total in the store.
#include <map>
#include <string>
#include <vector>

#include "game/flow/ref_go_manager.h"
#include "platform/core/clock.h"

namespace game {

class LeaderboardCollectionEfxManager;
class LeaderboardEntryManager;
class NamesManager;

enum class LeaderboardState {
  Idle = 0,
  BallsScoreReward = 1,
  CollectingBall = 2,
  ScaleOutPlayerRank = 3,
  UpdatingRank = 4,
  MakePlaceForPlayerRank = 5,
  ScaleDownPlayerRank = 6,
  AllDone = 7,
};
const char* ToString(LeaderboardState s);

class LeaderboardManager : public platform::Component {
 public:
  static constexpr float BallsScoreRewardDuration = 0.2f;
  static constexpr float ScaleOutPlayerRankDuration = 0.1f;
  static constexpr float MaxScaleOutPlayerRank = 0.3f;
  static constexpr float GapBetweenRankPanels = 80;
  static constexpr float RankPanelsScrollSpeed = 1500;

  Ref<RefGOManager> RGOM;
  Ref<platform::Text> CurBallText;
  Ref<platform::Text> CurTotalScoreText;
  Ref<LeaderboardCollectionEfxManager> LeaderboardCollectionEfxMgr;
  Ref<LeaderboardEntryManager> PlayerEntryMgr;
  std::vector<Ref<LeaderboardEntryManager>> OtherEntryMgrs;
  std::vector<Ref<LeaderboardEntryManager>> AfterEntryMgrs;
  Ref<NamesManager> NamesMgr;
  std::vector<std::string> FlagSprites;
  std::map<const LeaderboardEntryManager*, platform::Vec2> EntriesStartPoses;
  std::vector<std::string> ConsumedNames;
  LeaderboardState CurLeaderboardState = LeaderboardState::Idle;
  platform::GameClock::Stamp CurStateDuration = 0;  // game clock when the current state began
  int FromTotalScore = 0, ToTotalScore = 0;
  int FromRank = 0, ToRank = 0;
  Ref<LeaderboardEntryManager> MaxRankEntryMgr;
  int TotalScore = 0;
  std::string PPTotalScoreStr = "pp_total_score";
  float CollectingBallDuration = 0, UpdatingRankDuration = 0, MakePlaceForPlayerRankDuration = 0;

  void PrepareForLevelComplete(int score, int fromRank, int toRank);
  /// Adds a won level's score to the total, in memory and in the store
  /// (stopping at the largest int); returns the total before.
  int AddToTotalScore(int score);
  void SetCurLeaderboardState(LeaderboardState newState);
  void CalcMaxRankPanel();
  std::string GetRandomName();
  std::string GetRandFlagSprite();
  void SetTotalBallCt(int totalBallCt);

 protected:
  void Update() override;

 private:
  void ResetRowsToRecorded(int baseRank);
  /// The rows below the player's at their recorded places raised by `raise` UI units.
  void PlaceRowsBelowPlayer(float raise);
  void UpdateRankStep(float elapsed);
  static void Place(LeaderboardEntryManager& row, platform::Vec2 pos);
  static platform::Vec2 PosOf(LeaderboardEntryManager& row);
  void ScaleRow(LeaderboardEntryManager& row, float scale);
  /// from + (to - from) * clamp01(t), truncated toward zero.
  static int Lerp(int from, int to, float t);
};

}  // namespace game
