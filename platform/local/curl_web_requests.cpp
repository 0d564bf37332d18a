#include "platform/local/curl_web_requests.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include "platform/core/log.h"
#include "platform/core/shared_library.h"

namespace platform {
namespace {

CURLM* Multi(void* m) { return static_cast<CURLM*>(m); }

// The first libcurl that takes the protocols a request may use as text; an
// older one would let a request go to any protocol it knows.
constexpr unsigned kProtocolsStrVersion = 0x075500;  // 7.85.0

constexpr int kReceiveBufferBytes = 32 * 1024;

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

// The libcurl calls that requests need.
#define BALLPIT_CURL_FUNCTIONS(X)                                                                        \
  X(curl_global_init) X(curl_global_cleanup) X(curl_version_info) X(curl_multi_init) X(curl_multi_cleanup) \
  X(curl_multi_add_handle) X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_info_read)     \
  X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo)
struct CurlFunctions {
#if defined(__EMSCRIPTEN__)
  // libcurl has no web build: the table stays empty, and every request fails
  // as a connection error.
  BALLPIT_CURL_FUNCTIONS(BALLPIT_LIBRARY_POINTER)
  bool FindIn(SharedLibrary&) { return false; }
#else
  BALLPIT_LIBRARY_FUNCTIONS(BALLPIT_CURL_FUNCTIONS)
#endif
};

/// libcurl loaded by name; its global state is set up while this lives.
struct CurlWebRequests::Curl : LoadedLibrary<CurlFunctions> {
  explicit Curl(const std::string& file) : LoadedLibrary(file) {
    if (found()) initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  }
  ~Curl() {
    if (initialized) curl_global_cleanup();
  }
  Curl(const Curl&) = delete;
  Curl& operator=(const Curl&) = delete;

  bool initialized = false;
};

struct CurlWebRequests::Transfer {
  std::string url;
  CURL* easy = nullptr;
  std::shared_ptr<WebResponse> response = std::make_shared<WebResponse>();
  WebLimits limits;
  std::size_t headerBytes = 0, bodyBytes = 0;
  bool headerCut = false, bodyCut = false;  // stopped at a limit

  // The page itself is not needed, only its status: the answer is counted
  // and dropped, and reading stops at the limits.
  static std::size_t Header(char* /*data*/, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->headerBytes += size * count;
    if (t->headerBytes <= t->limits.maxHeaderBytes) return size * count;
    t->headerCut = true;
    return 0;  // stops the transfer
  }
  // A small receive buffer: a server that pours out its answer fills no
  // more than this in the kernel, and closing the socket frees little.
  static int SocketOptions(void* /*user*/, curl_socket_t fd, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) {
      const int bytes = kReceiveBufferBytes;
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    return CURL_SOCKOPT_OK;
  }
  static std::size_t Body(char* /*data*/, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->bodyBytes += size * count;
    if (t->bodyBytes <= t->limits.maxBodyBytes) return size * count;
    t->bodyCut = true;
    return 0;
  }
};

CurlWebRequests::CurlWebRequests(std::string library, WebLimits limits)
    : library_(std::move(library)), limits_(limits) {}

CurlWebRequests::~CurlWebRequests() {
  if (transfer_) {
    curl_->curl_multi_remove_handle(Multi(multi_), transfer_->easy);
    curl_->curl_easy_cleanup(transfer_->easy);
  }
  if (multi_) curl_->curl_multi_cleanup(Multi(multi_));
}

bool CurlWebRequests::Start() {
  if (curl_) return multi_ != nullptr;
  curl_ = std::make_unique<Curl>(library_);
  const char* failed = "web requests fail as connection errors";
  if (!curl_->found()) {
    Log::Error("cannot load " + library_ + " (" + curl_->error() + "); " + failed);
    return false;
  }
  const curl_version_info_data* version = curl_->initialized ? curl_->curl_version_info(CURLVERSION_NOW) : nullptr;
  if (!version) {
    Log::Error(std::string("libcurl could not start: ") + failed);
    return false;
  }
  if (version->version_num < kProtocolsStrVersion) {
    Log::Error(std::string("libcurl ") + version->version + " cannot restrict a request to http and https (7.85 can): " +
               failed);
    return false;
  }
  multi_ = curl_->curl_multi_init();
  if (!multi_) Log::Error(std::string("libcurl could not start: ") + failed);
  return multi_ != nullptr;
}

std::unique_ptr<CurlWebRequests::Transfer> CurlWebRequests::Prepare(const std::string& url) {
  CURL* easy = curl_->curl_easy_init();
  if (!easy) return nullptr;
  auto t = std::make_unique<Transfer>();
  t->url = url;
  t->easy = easy;
  t->limits = limits_;
  const char* refused = nullptr;
  auto set = [&](CURLoption option, const char* name, auto value) {
    if (!refused && curl_->curl_easy_setopt(easy, option, value) != CURLE_OK) refused = name;
  };
  set(CURLOPT_URL, "URL", url.c_str());
  set(CURLOPT_HTTPGET, "HTTPGET", 1L);
  set(CURLOPT_PROTOCOLS_STR, "PROTOCOLS_STR", "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "REDIR_PROTOCOLS_STR", "http,https");
  set(CURLOPT_FOLLOWLOCATION, "FOLLOWLOCATION", 0L);
  set(CURLOPT_NOSIGNAL, "NOSIGNAL", 1L);
  set(CURLOPT_CONNECTTIMEOUT_MS, "CONNECTTIMEOUT_MS", limits_.connectTimeoutMs);
  set(CURLOPT_TIMEOUT_MS, "TIMEOUT_MS", limits_.totalTimeoutMs);
  set(CURLOPT_HTTP_CONTENT_DECODING, "HTTP_CONTENT_DECODING", 0L);  // the content is never looked at
  set(CURLOPT_FORBID_REUSE, "FORBID_REUSE", 1L);  // no socket is kept once the answer is in
  set(CURLOPT_USERAGENT, "USERAGENT", "ballpit");
  set(CURLOPT_HEADERFUNCTION, "HEADERFUNCTION", &Transfer::Header);
  set(CURLOPT_HEADERDATA, "HEADERDATA", static_cast<void*>(t.get()));
  set(CURLOPT_SOCKOPTFUNCTION, "SOCKOPTFUNCTION", &Transfer::SocketOptions);
  set(CURLOPT_WRITEFUNCTION, "WRITEFUNCTION", &Transfer::Body);
  set(CURLOPT_WRITEDATA, "WRITEDATA", static_cast<void*>(t.get()));
  if (refused) {
    if (!refusedOption_) Log::Error(std::string("libcurl refused the option ") + refused + ": no request is made");
    refusedOption_ = true;
  }
  if (refused || curl_->curl_multi_add_handle(Multi(multi_), easy) != CURLM_OK) {
    curl_->curl_easy_cleanup(easy);
    return nullptr;
  }
  return t;
}

std::shared_ptr<const WebResponse> CurlWebRequests::Get(const std::string& url) {
  if (transfer_) {
    if (transfer_->url == url) return transfer_->response;  // the same question: the same answer
    auto busy = std::make_shared<WebResponse>();
    busy->result = WebResult::ConnectionError;
    return busy;
  }
  if (Start()) transfer_ = Prepare(url);
  if (!transfer_) {
    auto failed = std::make_shared<WebResponse>();
    failed->result = WebResult::ConnectionError;
    return failed;
  }
  ++started_;
  return transfer_->response;
}

void CurlWebRequests::Finish(int code) {
  Transfer& t = *transfer_;
  long status = 0;
  if (curl_->curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
  WebResult result = ResultOf(static_cast<CURLcode>(code), status);
  if (code == CURLE_WRITE_ERROR && t.bodyCut && status > 0)  // the status is all that was wanted
    result = status >= 400 ? WebResult::ProtocolError : WebResult::Success;
  t.response->statusCode = status;
  t.response->result = result;
  curl_->curl_multi_remove_handle(Multi(multi_), t.easy);
  curl_->curl_easy_cleanup(t.easy);
  transfer_.reset();
}

void CurlWebRequests::FrameBegin() {
  if (!transfer_) return;
  int running = 0;
  // Does what can be done now and never waits; the limits bound what one
  // call reads.
  curl_->curl_multi_perform(Multi(multi_), &running);
  int queued = 0;
  while (CURLMsg* msg = curl_->curl_multi_info_read(Multi(multi_), &queued)) {
    if (msg->msg != CURLMSG_DONE || !transfer_ || msg->easy_handle != transfer_->easy) continue;
    Finish(msg->data.result);
  }
}

}  // namespace platform
