#include "game/services/game_rater.h"

#include "game/flow/all_levels_manager.h"
#include "platform/store_review.h"

namespace game {

void GameRater::TryRateTheGame() {
  const int lvlIdx = AllLevelsManager::Instance().CurLevelIdx;
  if (lvlIdx != 19 && lvlIdx != 9) return;
  if (engine().application().platform() == platform::RuntimePlatform::Android) StartTask(TriggerStoreReview());
}

platform::Task GameRater::TriggerStoreReview() {
  platform::StoreReview* review = engine().Service<platform::StoreReview>();
  if (!review) co_return;
  const auto request = review->RequestReviewFlow();
  co_await platform::WaitUntil{[request] { return request->isDone; }};
  if (request->error != platform::ReviewError::None) co_return;
  const auto launch = review->LaunchReviewFlow(request->info);
  co_await platform::WaitUntil{[launch] { return launch->isDone; }};
}

}  // namespace game
