#include "platform/local/curl_web_requests.h"

#include <curl/curl.h>

#include <algorithm>

#include "platform/log.h"

namespace platform {
namespace {

CURLM* Multi(void* m) { return static_cast<CURLM*>(m); }

// The page itself is not needed, only that it could be received.
std::size_t DiscardBody(char* /*data*/, std::size_t size, std::size_t count, void* /*user*/) { return size * count; }

WebResult ResultOf(CURLcode code, long status) {
  switch (code) {
    case CURLE_OK: return status >= 400 ? WebResult::ProtocolError : WebResult::Success;
    case CURLE_HTTP_RETURNED_ERROR: return WebResult::ProtocolError;
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED: return WebResult::DataProcessingError;
    default: return WebResult::ConnectionError;
  }
}

}  // namespace

struct CurlWebRequests::Transfer {
  CURL* easy = nullptr;
  std::shared_ptr<WebResponse> response;
};

CurlWebRequests::CurlWebRequests() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  if (!multi_) Log::Error("libcurl could not start: web requests fail as connection errors");
}

CurlWebRequests::~CurlWebRequests() {
  for (auto& t : transfers_) {
    curl_multi_remove_handle(Multi(multi_), t->easy);
    curl_easy_cleanup(t->easy);
  }
  if (multi_) curl_multi_cleanup(Multi(multi_));
  curl_global_cleanup();
}

std::shared_ptr<const WebResponse> CurlWebRequests::Get(const std::string& url) {
  ++started_;
  auto response = std::make_shared<WebResponse>();
  CURL* easy = multi_ ? curl_easy_init() : nullptr;
  if (!easy) {
    response->result = WebResult::ConnectionError;
    return response;
  }
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // decode what the server compresses
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "ballpit");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, DiscardBody);
  if (curl_multi_add_handle(Multi(multi_), easy) != CURLM_OK) {
    curl_easy_cleanup(easy);
    response->result = WebResult::ConnectionError;
    return response;
  }
  transfers_.push_back(std::make_unique<Transfer>(Transfer{easy, response}));
  return response;
}

void CurlWebRequests::FrameBegin() {
  if (transfers_.empty()) return;
  int running = 0;
  curl_multi_perform(Multi(multi_), &running);  // does what can be done now, never waits
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(Multi(multi_), &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    const CURLcode code = msg->data.result;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const auto& t) { return t->easy == easy; });
    if (it != transfers_.end()) {
      (*it)->response->statusCode = status;
      (*it)->response->result = ResultOf(code, status);
      transfers_.erase(it);
    }
    curl_multi_remove_handle(Multi(multi_), easy);
    curl_easy_cleanup(easy);
  }
}

}  // namespace platform
