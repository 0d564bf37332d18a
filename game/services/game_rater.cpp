/*
 * Checks the level index and the platform, then runs the store's review request and launch as one
 * task that waits on each operation's isDone.
 */
#include "game/services/game_rater.h"

#include "game/flow/all_levels_manager.h"
#include "platform/services/store_review.h"

namespace game {

void GameRater::TryRateTheGame() {
  const int lvlIdx = AllLevelsManager::Instance(engine()).CurLevelIdx;
  if (lvlIdx != 19 && lvlIdx != 9) return;
  if (engine().application().platform() == platform::RuntimePlatform::Android) StartTask(TriggerStoreReview());
}

platform::Task GameRater::TriggerStoreReview() {
  platform::StoreReview* review = engine().Service<platform::StoreReview>();
  if (!review) co_return;
  const auto request = review->RequestReviewFlow();
  // Named awaiters: GCC 12 destroys a temporary one with a closure twice.
  platform::WaitUntil requested{[request] { return request->isDone; }};
  co_await requested;
  // An error ends the task quietly and the game carries on; the info is passed to the launch only
  // after a request without error.
  if (request->error != platform::ReviewError::None) co_return;
  const auto launch = review->LaunchReviewFlow(request->info);
  platform::WaitUntil launched{[launch] { return launch->isDone; }};
  co_await launched;
}

}  // namespace game
