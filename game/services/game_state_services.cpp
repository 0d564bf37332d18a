// The game state manager's hooks into the outside services: their start-up,
// the progression events, the interstitial between levels and the rating
// prompt's connectivity check.
#include "game/flow/all_levels_manager.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/services/ads_manager.h"
#include "game/services/game_rater.h"
#include "game/util/number_format.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/services/analytics.h"
#include "platform/services/service_config.h"
#include "platform/services/social_sdk.h"
#include "platform/services/web_request.h"

namespace game {

// ---------------------------------------------------------------- start-up

void GameStateManager::InitSDKs() {
  if (IsSDKsInitialized) return;  // the start-up wait ran out before the ad service reported
  if (platform::Analytics* analytics = engine().Service<platform::Analytics>()) analytics->Initialize();
  InitSocialSDK();
  SetGameState(GameState::LevelSelect);
  IsSDKsInitialized = true;
}

platform::Task GameStateManager::StartWithoutAdsAfterWait() {
  co_await platform::WaitForSeconds{kStartUpWaitSeconds};
  if (IsSDKsInitialized) co_return;
  platform::Log::Info("The ad service is not ready after " + std::to_string(static_cast<int>(kStartUpWaitSeconds)) +
                      " s: the game starts without waiting for it");
  InitSDKs();
}

void GameStateManager::InitSocialSDK() {
  platform::SocialSdk* sdk = engine().Service<platform::SocialSdk>();
  if (!sdk) return;
  // An SDK that is already running gets no second Init, only the activation that InitCallback
  // would otherwise do.
  if (sdk->IsInitialized()) {
    sdk->ActivateApp();
    return;
  }
  // The SDK may call back after this component is gone.
  sdk->Init([self = Ref<GameStateManager>(this)] { if (self) self->InitCallback(); },
            [self = Ref<GameStateManager>(this)](bool shown) { if (self) self->OnHideGame(shown); });
}

void GameStateManager::InitCallback() {
  platform::SocialSdk* sdk = engine().Service<platform::SocialSdk>();
  // The callback alone does not prove success, so the state is asked again before activating.
  if (sdk && sdk->IsInitialized())
    sdk->ActivateApp();
  else
    platform::Log::Warning("The social-network SDK failed to initialise");
}

// The argument is true when the game is visible again. Hiding sets the time scale to 0 and stops
// scaled game time; showing sets it back to 1, whatever it was before.
void GameStateManager::OnHideGame(bool isGameShown) { engine().clock().SetTimeScale(isGameShown ? 1.0f : 0.0f); }

// ------------------------------------------------------- progression events

std::string GameStateManager::GetLevelString() const {
  // The index counts from 0, so index 0 is reported as level 1. Without a level manager -1 is
  // used, which gives level 0, a number no real index produces.
  const long long lvlIdx = RGOM && RGOM->AllLevelsMgr ? RGOM->AllLevelsMgr->CurLevelIdx : -1;
  return "Level_" + FormatPadded(lvlIdx + 1, 4);
}

void GameStateManager::LogLevelStartEvent() {
  if (!IsSDKsInitialized) return;
  if (platform::Analytics* analytics = engine().Service<platform::Analytics>())
    analytics->ProgressionEvent(platform::ProgressionStatus::Start, GetLevelString());
}

void GameStateManager::LogLevelCompleteEvent() {
  if (!IsSDKsInitialized) return;
  // The score sent is the TargetScore field of the in-game manager, or 0 when there is none.
  const int score = RGOM && RGOM->InGameMgr ? RGOM->InGameMgr->TargetScore : 0;
  if (platform::Analytics* analytics = engine().Service<platform::Analytics>())
    analytics->ProgressionEvent(platform::ProgressionStatus::Complete, GetLevelString(), score);
}

void GameStateManager::LogLevelFailEvent() {
  if (!IsSDKsInitialized) return;
  if (platform::Analytics* analytics = engine().Service<platform::Analytics>())
    analytics->ProgressionEvent(platform::ProgressionStatus::Fail, GetLevelString());
}

// ------------------------------------------------- interstitial and rating

platform::Task GameStateManager::ShowInterstitialAfterDelay() {
  co_await platform::WaitForSeconds{0.5f};
  // The result is ignored: with no interstitial ready the call does nothing and the game goes on.
  AdsManager::Instance(engine()).TryShowInterstitial();
}

void GameStateManager::TryTriggerRating() {
  // Only where a review could follow does the check go to the network.
  if (engine().application().platform() != platform::RuntimePlatform::Android) return;
  if (!ratingCallback_)
    ratingCallback_ = [this](bool online) {
      if (online) GameRater::Instance(engine()).TryRateTheGame();
    };
  StartTask(CheckInternetConnection(ratingCallback_));
}

platform::Task GameStateManager::CheckInternetConnection(std::function<void(bool)> callback) {
  platform::WebRequests* web = engine().Service<platform::WebRequests>();
  const platform::ServiceConfig* config = engine().Service<platform::ServiceConfig>();
  if (!web || !config || config->connectivityCheckUrl.empty()) {
    callback(false);  // no way to reach a page, or none named: offline
    co_return;
  }
  const auto response = web->Get(config->connectivityCheckUrl);
  // A named awaiter: GCC 12 destroys a temporary one with a closure twice.
  platform::WaitUntil answered{[response] { return response->isDone(); }};
  co_await answered;
  const platform::WebResult r = response->result;
  callback(r != platform::WebResult::ConnectionError && r != platform::WebResult::ProtocolError);
}

}  // namespace game
