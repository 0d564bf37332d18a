/*
 * Runs web requests through libcurl without blocking the frame. Get loads the library on first
 * use, adds a transfer to the shared multi handle and returns a response to be filled in later.
 * FrameBegin advances the transfers and writes the status code and result into the responses of
 * those that finished. Page bodies are thrown away.
 */
#include "platform/local/curl_web_requests.h"

#include <curl/curl.h>

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/shared_library.h"

namespace platform {
namespace {

CURLM* Multi(void* m) { return static_cast<CURLM*>(m); }

// The page itself is not needed, only that it could be received.
std::size_t DiscardBody(char* /*data*/, std::size_t size, std::size_t count, void* /*user*/) { return size * count; }

WebResult ResultOf(CURLcode code, long status) {
  switch (code) {
    // HTTP errors also arrive as CURLE_OK, because curl is not told to fail on them. The status
    // decides: 404 gives ProtocolError, 200 gives Success.
    case CURLE_OK: return status >= 400 ? WebResult::ProtocolError : WebResult::Success;
    case CURLE_HTTP_RETURNED_ERROR: return WebResult::ProtocolError;
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED: return WebResult::DataProcessingError;
    default: return WebResult::ConnectionError;
  }
}

}  // namespace

/// The libcurl calls that requests need, from the library loaded by name;
/// its global state is set up while this lives.
struct CurlWebRequests::Curl {
  explicit Curl(const std::string& file) : library(file) {
    // The chain stops at the first missing symbol, leaving the loader's reason in the library's
    // error for Start to log.
    found = library.Find(globalInit, "curl_global_init") && library.Find(globalCleanup, "curl_global_cleanup") &&
            library.Find(multiInit, "curl_multi_init") && library.Find(multiCleanup, "curl_multi_cleanup") &&
            library.Find(multiAdd, "curl_multi_add_handle") && library.Find(multiRemove, "curl_multi_remove_handle") &&
            library.Find(multiPerform, "curl_multi_perform") && library.Find(multiInfoRead, "curl_multi_info_read") &&
            library.Find(easyInit, "curl_easy_init") && library.Find(easyCleanup, "curl_easy_cleanup") &&
            library.Find(easySetopt, "curl_easy_setopt") && library.Find(easyGetinfo, "curl_easy_getinfo");
    if (found) globalInit(CURL_GLOBAL_DEFAULT);
  }
  // The destructor body runs before the library member is destroyed, so globalCleanup is called
  // while the library is still open.
  ~Curl() {
    if (found) globalCleanup();
  }
  Curl(const Curl&) = delete;
  Curl& operator=(const Curl&) = delete;

  SharedLibrary library;
  bool found = false;
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_global_cleanup) globalCleanup = nullptr;
  decltype(&curl_multi_init) multiInit = nullptr;
  decltype(&curl_multi_cleanup) multiCleanup = nullptr;
  decltype(&curl_multi_add_handle) multiAdd = nullptr;
  decltype(&curl_multi_remove_handle) multiRemove = nullptr;
  decltype(&curl_multi_perform) multiPerform = nullptr;
  decltype(&curl_multi_info_read) multiInfoRead = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
};

struct CurlWebRequests::Transfer {
  CURL* easy = nullptr;
  // Shared with the caller, so the transfer can complete even if the caller has dropped its copy.
  std::shared_ptr<WebResponse> response;
};

CurlWebRequests::CurlWebRequests(std::string library) : library_(std::move(library)) {}

CurlWebRequests::~CurlWebRequests() {
  // Easy handles leave the multi handle before either is cleaned up, as libcurl requires. A
  // transfer exists only after Start succeeded, so curl_ is set here.
  for (auto& t : transfers_) {
    curl_->multiRemove(Multi(multi_), t->easy);
    curl_->easyCleanup(t->easy);
  }
  if (multi_) curl_->multiCleanup(Multi(multi_));
}

bool CurlWebRequests::Start() {
  // A set curl_ means that loading was already tried, so a failure is neither retried nor logged
  // again.
  if (curl_) return multi_ != nullptr;
  curl_ = std::make_unique<Curl>(library_);
  if (!curl_->found) {
    Log::Error("cannot load " + library_ + " (" + curl_->library.error() + "); web requests fail as connection errors");
    return false;
  }
  multi_ = curl_->multiInit();
  if (!multi_) Log::Error("libcurl could not start: web requests fail as connection errors");
  return multi_ != nullptr;
}

std::shared_ptr<const WebResponse> CurlWebRequests::Get(const std::string& url) {
  // Counts requests that fail at once too.
  ++started_;
  auto response = std::make_shared<WebResponse>();
  CURL* easy = Start() ? curl_->easyInit() : nullptr;
  if (!easy) {
    response->result = WebResult::ConnectionError;
    return response;
  }
  // libcurl copies string options, so the url need not outlive this call.
  curl_->easySetopt(easy, CURLOPT_URL, url.c_str());
  curl_->easySetopt(easy, CURLOPT_HTTPGET, 1L);
  curl_->easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals, which act on the whole process.
  curl_->easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_->easySetopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // decode what the server compresses
  curl_->easySetopt(easy, CURLOPT_USERAGENT, "ballpit");
  // Without a write function libcurl would print the body to stdout. DiscardBody reports every
  // byte as handled, since a smaller count would abort the transfer.
  curl_->easySetopt(easy, CURLOPT_WRITEFUNCTION, DiscardBody);
  if (curl_->multiAdd(Multi(multi_), easy) != CURLM_OK) {
    // The multi handle did not take the easy handle, so it is freed directly and no transfer is
    // recorded.
    curl_->easyCleanup(easy);
    response->result = WebResult::ConnectionError;
    return response;
  }
  transfers_.push_back(std::make_unique<Transfer>(Transfer{easy, response}));
  return response;
}

void CurlWebRequests::FrameBegin() {
  if (transfers_.empty()) return;
  int running = 0;
  curl_->multiPerform(Multi(multi_), &running);  // does what can be done now, never waits
  int queued = 0;
  while (CURLMsg* msg = curl_->multiInfoRead(Multi(multi_), &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // Handle and code are copied out now, because the message is no longer valid after
    // multiRemove.
    CURL* easy = msg->easy_handle;
    const CURLcode code = msg->data.result;
    // Stays 0 when no HTTP response came in, as with a failed connection.
    long status = 0;
    curl_->easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const auto& t) { return t->easy == easy; });
    if (it != transfers_.end()) {
      (*it)->response->statusCode = status;
      (*it)->response->result = ResultOf(code, status);
      // Transfer does not free its easy handle, so the local copy is still valid for the two calls
      // below.
      transfers_.erase(it);
    }
    curl_->multiRemove(Multi(multi_), easy);
    curl_->easyCleanup(easy);
  }
}

}  // namespace platform
