#pragma once
// Every outside service as it runs on this machine, offline but working,
// plugged into one engine: ad mediation, analytics, the social-network SDK,
// the store review API and web requests, with their configuration.
//
// Make it after the engine and let it outlive the engine's scene (components
// talk to the services while they are destroyed); it never touches the engine
// once the engine is gone.
#include <filesystem>

#include "platform/core/engine.h"
#include "platform/local/curl_web_requests.h"
#include "platform/local/deferred_calls.h"
#include "platform/local/local_ads.h"
#include "platform/local/local_analytics.h"
#include "platform/local/local_social_sdk.h"
#include "platform/local/local_store_review.h"
#include "platform/services/service_config.h"

namespace platform {

struct LocalServices {
  /// Provides each service (and the configuration) to `engine` and hooks the
  /// ones that answer later into its frame loop. Analytics go to
  /// `<dataDir>/analytics.jsonl`; an empty dataDir keeps them in memory.
  LocalServices(Engine& engine, ServiceConfig config, const std::filesystem::path& dataDir);

  ServiceConfig config;
  DeferredCalls calls;
  LocalAdMediation ads;
  LocalAnalytics analytics;
  LocalSocialSdk social;
  LocalStoreReview review;
  CurlWebRequests web;
};

}  // namespace platform
