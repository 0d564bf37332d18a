#pragma once
// The offline in-app review API: there is no store here, so a request ends on
// the next frame (with an error, when told to) and a launch is only recorded.
#include <memory>

#include "platform/local/deferred_calls.h"
#include "platform/services/store_review.h"

namespace platform {

class LocalStoreReview final : public StoreReview {
 public:
  explicit LocalStoreReview(DeferredCalls& calls) : calls_(calls) {}

  std::shared_ptr<const ReviewOperation> RequestReviewFlow() override {
    ++requests_;
    const ReviewError error = failRequests_ ? ReviewError::RequestFailed : ReviewError::None;
    return Complete([error, id = requests_](ReviewOperation& op) {
      op.error = error;
      op.info.id = id;
    });
  }
  std::shared_ptr<const ReviewOperation> LaunchReviewFlow(const ReviewInfo& /*info*/) override {
    ++launches_;
    return Complete([](ReviewOperation&) {});
  }

  /// Makes later requests end with an error.
  void SetFailRequests(bool fail) { failRequests_ = fail; }
  int requests() const { return requests_; }
  int launches() const { return launches_; }

 private:
  template <class Fill>
  std::shared_ptr<const ReviewOperation> Complete(Fill fill) {
    auto op = std::make_shared<ReviewOperation>();
    calls_.Post(0, [op, fill] {
      fill(*op);
      op->isDone = true;
    });
    return op;
  }

  DeferredCalls& calls_;
  bool failRequests_ = false;
  int requests_ = 0;
  int launches_ = 0;
};

}  // namespace platform
