/*
 * Gives ball colours and life states their names as text, and draws a random colour from the
 * generator passed in.
 */
#include "game/flow/types.h"

#include "platform/core/engine.h"

namespace game {

const char* ToString(BallType t) {
  switch (t) {
    case BallType::BallBlue: return "BallBlue";
    case BallType::BallGreen: return "BallGreen";
    case BallType::BallOrange: return "BallOrange";
    case BallType::BallPurple: return "BallPurple";
    case BallType::Count: return "Count";
    case BallType::Unknown: break;
  }
  // Unknown and values outside the enum end here, as the switch has no default.
  return "Unknown";
}

const char* ToString(PlayerState s) {
  switch (s) {
    case PlayerState::PlayerBallSpawning: return "PlayerBallSpawning";
    case PlayerState::PlayerBallIdle: return "PlayerBallIdle";
    case PlayerState::PlayerBallDrop: return "PlayerBallDrop";
    case PlayerState::PlayerBallColliding: return "PlayerBallColliding";
    case PlayerState::Spawning: return "Spawning";
    case PlayerState::Idle: return "Idle";
    case PlayerState::Blasting: return "Blasting";
    case PlayerState::Unknown: break;
  }
  return "Unknown";
}

BallType Types::GetRandPlayerType(platform::Random& random) {
  // The upper bound is exclusive: Count (4) is not drawn, and the cast yields 0 to 3, BallBlue to
  // BallPurple.
  return static_cast<BallType>(random.Int(0, static_cast<int>(BallType::Count)));
}

}  // namespace game
