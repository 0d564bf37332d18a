#pragma once
// Asks the app store for its in-app review dialog after the 10th and the
// 20th level (indices 9 and 19), on Android only.
#include "game/flow/nimbus_singleton.h"

namespace game {

class GameRater : public NimbusSingleton<GameRater> {
 public:
  static constexpr const char* kTypeName = "GameRater";

  /// Starts the review flow when the current level qualifies.
  void TryRateTheGame();
  /// Requests the review flow and, when that succeeds, launches it.
  platform::Task TriggerStoreReview();
};

}  // namespace game
