#pragma once
// The app store's in-app review API: request the review flow, then launch it
// with what the request gave. Both are operations that end on a later frame.
#include <memory>

namespace platform {

enum class ReviewError { None, RequestFailed };

/// Handed from a successful request to the launch.
struct ReviewInfo {
  int id = 0;
};

/// An operation in progress; the service fills it in on the frame loop.
struct ReviewOperation {
  bool isDone = false;
  ReviewError error = ReviewError::None;
  ReviewInfo info;  // of a successful request
};

class StoreReview {
 public:
  virtual ~StoreReview() = default;
  virtual std::shared_ptr<const ReviewOperation> RequestReviewFlow() = 0;
  /// Its outcome carries nothing the game reads.
  virtual std::shared_ptr<const ReviewOperation> LaunchReviewFlow(const ReviewInfo& info) = 0;
};

}  // namespace platform
