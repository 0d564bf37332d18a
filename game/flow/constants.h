#pragma once
// The game's tuning table. Values switched off here (MaxBallInGameCt 0,
// UseSpawnScaleOut, EnableCameraTilting, EnableTakingVideos, SpawnBallWithSpace,
// EnableHintHighlights) keep their code paths, dormant.
#include "platform/core/math.h"

namespace game {

struct Constants {
  static constexpr float InputSmoothness = 0.025f;     // world units of slide per screen pixel
  static constexpr float PlayerMaxSlide = 5.5f;        // |local x| limit of the player controller
  static constexpr float BallRadius = 0.5f;            // world units
  static constexpr float BallConnectRadius = 1.0f;     // search radius for same-colour neighbours
  static constexpr float BallConnectThreshold = 0.2f;  // extra gap allowed between touching balls
  static constexpr int MinBallsCtForLink = 3;          // smallest group that blasts
  static constexpr float PlayerBallGravityScale = 6.0f;
  static constexpr bool UseBallScaling = true;
  static constexpr bool UseSpawnScaleOut = false;
  static constexpr platform::Vec2 BallScaleRange{1.0f, 1.5f};
  static constexpr int MovesCount = 18;  // base move budget of every level
  static constexpr int Stars3MovesTarget = 12;
  static constexpr int Stars2MovesTarget = 15;
  static constexpr int Stars3RemainingMovesTarget = 6;  // moves left for three stars
  static constexpr int Stars2RemainingMovesTarget = 3;  // moves left for two stars
  static constexpr platform::Vec2 BallSpawnStartYRange{-8.0f, 4.0f};
  static constexpr float PlayerSpawnYPos = 8.5f;
  static constexpr float PlatformHeight = 17.0f;  // aim length when nothing is below
  static constexpr float AimRayLength = 100.0f;   // past the floor from wherever the player aims
  static constexpr float BallSpawnYPos = -8.5f;
  static constexpr platform::Vec2 BallSpawnXPosRange{-5.0f, 5.0f};
  static constexpr int MaxBallStartCt = 80;
  static constexpr int MaxBallInGameCt = 0;  // 0: no refill after the start phase
  static constexpr int SpawnCtPerTick = 4;
  static constexpr float BlastDelayFactor = 0.05f;  // seconds per world unit from the dropped ball
  static constexpr float CameraMinFrustrumWidth = 13.0f;
  static constexpr float CameraMinFrustrumHeight = 25.0f;
  static constexpr bool EnableCameraTilting = false;
  static constexpr float CameraTiltMaxXSlide = 1.0f;
  static constexpr float CameraTiltMaxXAngle = 0.8f;  // degrees
  static constexpr int BallLayer = 8;
  static constexpr int BallLayerMask = 256;
  static constexpr int BallSpawningLayer = 10;
  static constexpr const char* PPLaunchCount = "pp_launch_count";
  static constexpr const char* PPLevelClearedKey = "pp_levels_cleared";
  static constexpr bool EnableTakingScreenshots = true;
  static constexpr bool EnableTakingVideos = false;
  static constexpr bool SpawnBallWithSpace = false;
  static constexpr bool EnableBoneSpringsWithSpace = false;
  static constexpr bool EnableHintHighlights = false;
};

static_assert(Constants::BallLayerMask == 1 << Constants::BallLayer, "the ball mask holds the ball layer only");

}  // namespace game
