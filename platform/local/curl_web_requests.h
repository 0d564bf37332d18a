#pragma once
// Web requests over libcurl's multi interface: transfers advance a little in
// each frame's FrameBegin (never waiting on the network) and their responses
// complete there.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/web_request.h"

namespace platform {

class CurlWebRequests final : public WebRequests, public EngineSystem {
 public:
  CurlWebRequests();
  ~CurlWebRequests() override;
  CurlWebRequests(const CurlWebRequests&) = delete;
  CurlWebRequests& operator=(const CurlWebRequests&) = delete;

  std::shared_ptr<const WebResponse> Get(const std::string& url) override;
  void FrameBegin() override;

  /// Requests started, and those not yet complete.
  int started() const { return started_; }
  std::size_t Pending() const { return transfers_.size(); }

 private:
  struct Transfer;
  void* multi_ = nullptr;  // CURLM*, kept out of this header
  std::vector<std::unique_ptr<Transfer>> transfers_;
  int started_ = 0;
};

}  // namespace platform
