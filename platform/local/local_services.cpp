/*
 * Builds the offline services and plugs them into one engine. Members are built in declaration
 * order, so config and calls exist before the services that take them; calls and web also join the
 * engine's systems.
 */
#include "platform/local/local_services.h"

namespace platform {

LocalServices::LocalServices(Engine& engine, ServiceConfig cfg, const std::filesystem::path& dataDir)
    : config(std::move(cfg)),
      calls(engine.clock()),
      ads(calls, config.localAds),
      analytics(dataDir.empty() ? std::filesystem::path() : dataDir / "analytics.jsonl"),
      social(calls),
      review(calls) {
  engine.AddSystem(calls);
  engine.AddSystem(web);
  engine.Provide<ServiceConfig>(&config);
  engine.Provide<AdMediation>(&ads);
  engine.Provide<Analytics>(&analytics);
  engine.Provide<SocialSdk>(&social);
  engine.Provide<StoreReview>(&review);
  engine.Provide<WebRequests>(&web);
}

}  // namespace platform
