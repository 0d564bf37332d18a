#pragma once
// Web requests: a GET that runs beside the frame loop and is polled by it, so a
// slow or silent server never holds up a frame.
#include <memory>
#include <string>

namespace platform {

enum class WebResult {
  InProgress,
  Success,
  ConnectionError,      // no answer: refused, unresolved, reset, TLS failure
  ProtocolError,        // the server answered with an error status (400 and up)
  DataProcessingError,  // an answer came but its content could not be processed
};
inline const char* ToString(WebResult result) {
  switch (result) {
    case WebResult::InProgress: return "InProgress";
    case WebResult::Success: return "Success";
    case WebResult::ConnectionError: return "ConnectionError";
    case WebResult::ProtocolError: return "ProtocolError";
    case WebResult::DataProcessingError: break;
  }
  return "DataProcessingError";
}

/// The state of one request; the facility updates it on the frame loop.
struct WebResponse {
  WebResult result = WebResult::InProgress;
  long statusCode = 0;  // HTTP status, 0 until one arrived
  bool isDone() const { return result != WebResult::InProgress; }
};

class WebRequests {
 public:
  virtual ~WebRequests() = default;
  /// Starts a GET of `url`; the response completes on a later frame, within
  /// the facility's own time-out.
  virtual std::shared_ptr<const WebResponse> Get(const std::string& url) = 0;
};

}  // namespace platform
