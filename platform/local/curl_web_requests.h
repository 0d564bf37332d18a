#pragma once
// Web requests over libcurl's multi interface: transfers advance a little in
// each frame's FrameBegin (never waiting on the network) and their responses
// complete there. libcurl is loaded at the first request, so a run that makes
// none loads neither it nor what it needs; without it every request fails as
// a connection error.
//
// Nothing a server does can hold the game: a request has a connect and a total
// time-out, reads no more of the answer than its limits (only the status is
// wanted; nothing is decompressed), and each frame advances it once, without
// waiting, so what one frame does is bounded by those limits. At most one request is in flight: a second one for the same
// address shares its answer, one for another address fails at once.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/services/web_request.h"

namespace platform {

/// How far one request may go.
struct WebLimits {
  long connectTimeoutMs = 5000;
  long totalTimeoutMs = 10000;
  /// Past these, the answer is not read further: the status is what counts.
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxBodyBytes = 4 * 1024;
};

class CurlWebRequests final : public WebRequests, public EngineSystem {
 public:
  /// `library`: the file loaded for libcurl.
  explicit CurlWebRequests(std::string library = "libcurl.so.4", WebLimits limits = {});
  ~CurlWebRequests() override;
  CurlWebRequests(const CurlWebRequests&) = delete;
  CurlWebRequests& operator=(const CurlWebRequests&) = delete;

  std::shared_ptr<const WebResponse> Get(const std::string& url) override;
  void FrameBegin() override;

  /// Requests that went to the network, and those not yet complete (0 or 1).
  int started() const { return started_; }
  std::size_t Pending() const { return transfer_ ? 1 : 0; }
  /// Read when a request starts.
  WebLimits& limits() { return limits_; }

 private:
  struct Curl;
  struct Transfer;
  /// Loads and starts libcurl the first time; false (said once) when it cannot.
  bool Start();
  /// A transfer of `url` set up and added to the multi handle; null (said
  /// once) when an option is refused.
  std::unique_ptr<Transfer> Prepare(const std::string& url);
  void Finish(int code);
  std::string library_;
  WebLimits limits_;
  std::unique_ptr<Curl> curl_;
  void* multi_ = nullptr;  // CURLM*, kept out of this header
  std::unique_ptr<Transfer> transfer_;
  int started_ = 0;
  bool refusedOption_ = false;  // said once
};

}  // namespace platform
