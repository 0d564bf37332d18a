#pragma once
// The social-network SDK: initialised once, then told of each app activation.
// Its own screens may cover the game; it says so through the hide callback.
#include <functional>

namespace platform {

class SocialSdk {
 public:
  /// Called on the frame loop when initialisation has ended (successfully or not).
  using InitCallback = std::function<void()>;
  /// Called on the frame loop with false when the SDK's screens cover the game,
  /// with true when they uncover it.
  using HideCallback = std::function<void(bool isGameShown)>;

  virtual ~SocialSdk() = default;
  virtual bool IsInitialized() const = 0;
  virtual void Init(InitCallback onInitComplete, HideCallback onHideGame) = 0;
  /// Records one activation of the app.
  virtual void ActivateApp() = 0;
};

}  // namespace platform
