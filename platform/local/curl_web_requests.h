#pragma once
// Web requests over libcurl's multi interface: transfers advance a little in
// each frame's FrameBegin (never waiting on the network) and their responses
// complete there. libcurl is loaded at the first request, so a run that makes
// none loads neither it nor what it needs; without it every request fails as
// a connection error.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/services/web_request.h"

namespace platform {

class CurlWebRequests final : public WebRequests, public EngineSystem {
 public:
  /// `library`: the file loaded for libcurl.
  explicit CurlWebRequests(std::string library = "libcurl.so.4");
  ~CurlWebRequests() override;
  CurlWebRequests(const CurlWebRequests&) = delete;
  CurlWebRequests& operator=(const CurlWebRequests&) = delete;

  std::shared_ptr<const WebResponse> Get(const std::string& url) override;
  void FrameBegin() override;

  /// Requests started, and those not yet complete.
  int started() const { return started_; }
  std::size_t Pending() const { return transfers_.size(); }

 private:
  struct Curl;
  struct Transfer;
  /// Loads and starts libcurl the first time; false (said once) when it cannot.
  bool Start();
  std::string library_;
  std::unique_ptr<Curl> curl_;
  void* multi_ = nullptr;  // CURLM*, kept out of this header
  std::vector<std::unique_ptr<Transfer>> transfers_;
  int started_ = 0;
};

}  // namespace platform
