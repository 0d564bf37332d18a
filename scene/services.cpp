/*
 * Builds the objects that carry the ads, rating and progress components, copies the ad ids in from
 * configuration and hands the two progress managers to `rgom`.
 */
#include "scene/services.h"

#include "game/flow/all_levels_manager.h"
#include "game/flow/all_stars_manager.h"
#include "game/services/ads_manager.h"
#include "game/services/game_rater.h"
#include "platform/services/service_config.h"

namespace scene {

// MainCanvas must already be in the scene, since the banner backdrop takes its parent from a
// search by that name.
void BuildServices(platform::Scene& s, game::RefGOManager& rgom) {
  platform::GameObject& root = s.CreateObject("Services");

  auto& ads = s.CreateObject("AdsManager", &root).AddComponent<game::AdsManager>();
  // With no configuration service, the key and the three unit ids keep the component's own initial
  // values.
  if (const auto* config = s.engine().Service<platform::ServiceConfig>()) {
    ads.AdSDKKey = config->adSdkKey;
    ads.bannerAdUnitId = config->bannerAdUnitId;
    ads.interstitialAdUnitId = config->interstitialAdUnitId;
    ads.rewardAdUnitId = config->rewardedAdUnitId;
  }
  // The strip behind the banner at the bottom of the screen.
  ads.BannerBGGO = s.CreateObject("BannerBG", s.Find("MainCanvas"));

  s.CreateObject("GameRater", &root).AddComponent<game::GameRater>();

  platform::GameObject& progress = s.CreateObject("Progress", &root);
  rgom.AllLevelsMgr = progress.AddComponent<game::AllLevelsManager>();
  rgom.AllStarsMgr = progress.AddComponent<game::AllStarsManager>();
}

}  // namespace scene
