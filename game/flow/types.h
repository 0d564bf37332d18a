#pragma once
// Ball colours, ball life states, and the random colour draw.
#include <cstdint>

#include "platform/core/random.h"

namespace game {

enum class BallType : std::int32_t { Unknown = -1, BallBlue = 0, BallGreen = 1, BallOrange = 2, BallPurple = 3, Count = 4 };

/// 0..3 belong to the player ball, 4..6 to a field ball.
enum class PlayerState : std::int32_t {
  Unknown = -1,
  PlayerBallSpawning = 0,
  PlayerBallIdle = 1,
  PlayerBallDrop = 2,
  PlayerBallColliding = 3,
  Spawning = 4,
  Idle = 5,
  Blasting = 6,
};

const char* ToString(BallType t);
const char* ToString(PlayerState s);

class Types {
 public:
  /// One of the four colours, each with probability 1/4 (one draw of the game's generator).
  static BallType GetRandPlayerType(platform::Random& random);
};

}  // namespace game
