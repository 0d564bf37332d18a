#pragma once
// The offline social-network SDK: initialisation completes on the next frame
// (or fails, when told to), activations are counted, and whoever shows the
// game (the window) tells it when the game is covered or uncovered, which it
// passes on through the hide callback.
#include <utility>

#include "platform/local/deferred_calls.h"
#include "platform/services/social_sdk.h"

namespace platform {

class LocalSocialSdk final : public SocialSdk {
 public:
  explicit LocalSocialSdk(DeferredCalls& calls) : calls_(calls) {}

  bool IsInitialized() const override { return initialized_; }
  void Init(InitCallback onInitComplete, HideCallback onHideGame) override {
    ++initCalls_;
    onHideGame_ = std::move(onHideGame);
    calls_.Post(0, [this, done = std::move(onInitComplete)] {
      initialized_ = !failInit_;
      if (done) done();
    });
  }
  void ActivateApp() override { ++activations_; }

  /// The game is covered (false) or shown again (true): calls the hide callback.
  void SetGameShown(bool isGameShown) {
    if (onHideGame_) onHideGame_(isGameShown);
  }

  /// Makes the next initialisations fail.
  void SetFailInit(bool fail) { failInit_ = fail; }
  int initCalls() const { return initCalls_; }
  int activations() const { return activations_; }

 private:
  DeferredCalls& calls_;
  HideCallback onHideGame_;
  bool initialized_ = false;
  bool failInit_ = false;
  int initCalls_ = 0;
  int activations_ = 0;
};

}  // namespace platform
