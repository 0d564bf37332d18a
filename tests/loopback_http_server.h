#pragma once
// A tiny HTTP server on 127.0.0.1 for tests of web requests: answers every GET
// with one reply of a chosen kind, or holds the answer back until released.
// Each connection is served on a thread of its own, as a real server would
// serve it elsewhere, and the server counts what it saw of its clients.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_http {

struct Reply {
  enum class Kind {
    Page,          // a short page
    EndlessBody,   // headers, then a body that never ends
    EndlessHeader, // header lines that never end
    Drip,          // the status line one byte at a time, never finished
  };
  int status = 200;
  bool badGzip = false;  // claims gzip but sends plain text: the content cannot be decoded
  Kind kind = Kind::Page;
  /// A body this long (bytes of a gzip stream's look), claimed as gzip: what a
  /// client that decompresses may inflate into far more.
  std::size_t gzipBomb = 0;
};

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(Reply reply = {}) : reply_(reply) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackHttpServer() {
    stop_ = true;
    thread_.join();
    for (std::thread& t : connections_) t.join();
    ::close(fd_);
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/check"; }
  /// Answers wait until Release. A held answer is given anyway after a few
  /// seconds, so a client that blocks on it returns (and fails its test)
  /// instead of hanging.
  void Hold() { hold_ = true; }
  void Release() { hold_ = false; }
  /// Requests received so far.
  int received() const { return received_; }
  /// Connections accepted so far, and those the client still holds open.
  int accepted() const { return accepted_; }
  int open() const { return open_; }
  /// Body bytes the server got rid of, to the client or into its socket's buffers.
  long long bodyBytesSent() const { return bodySent_; }
  /// The headers of the last request.
  std::string lastRequest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastRequest_;
  }

  /// An address where nothing listens: the connection is refused.
  static std::string RefusedUrl() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);  // bound, never listened on, closed: the port is free and refuses
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/check";
  }

 private:
  static constexpr auto kHeldAtMost = std::chrono::seconds(3);
  // An endless reply also ends here, so a client that never stops cannot hang the test.
  static constexpr auto kEndlessAtMost = std::chrono::seconds(20);

  static bool Readable(int fd, int ms = 20) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }
  /// The client closed its end (or reset it).
  static bool Closed(int fd) {
    if (!Readable(fd, 0)) return false;
    char c;
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
  }
  /// Writes all of `data` unless the client goes; false when it went.
  bool Send(int conn, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size() && !stop_) {
      pollfd p{conn, POLLOUT, 0};
      if (::poll(&p, 1, 20) <= 0) {
        if (Closed(conn)) return false;
        continue;
      }
      const ssize_t n = ::send(conn, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return done == data.size();
  }

  void Run() {
    while (!stop_) {
      if (!Readable(fd_)) continue;
      const int conn = ::accept(fd_, nullptr, nullptr);
      if (conn < 0) continue;
      ++accepted_;
      ++open_;
      connections_.emplace_back([this, conn] {
        Serve(conn);
        // Waits for the client to close, so `open` counts the client's sockets.
        while (!stop_ && !Closed(conn)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --open_;
        ::close(conn);
      });
    }
  }

  void Serve(int conn) {
    std::string request;
    char buf[1024];
    while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
      if (!Readable(conn)) continue;
      const ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) return;
      request.append(buf, static_cast<std::size_t>(n));
    }
    ++received_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lastRequest_ = request;
    }
    const auto heldSince = std::chrono::steady_clock::now();
    while (hold_ && !stop_ && std::chrono::steady_clock::now() - heldSince < kHeldAtMost) {
      if (Closed(conn)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (stop_) return;
    const std::string statusLine = "HTTP/1.1 " + std::to_string(reply_.status) + " Reply\r\n";
    const auto until = std::chrono::steady_clock::now() + kEndlessAtMost;
    auto endless = [&](const std::string& head, const std::string& piece, bool body) {
      if (!Send(conn, head)) return;
      while (!stop_ && std::chrono::steady_clock::now() < until) {
        if (!Send(conn, piece)) return;
        if (body) bodySent_ += static_cast<long long>(piece.size());
      }
    };
    switch (reply_.kind) {
      case Reply::Kind::EndlessBody:
        endless(statusLine + "Content-Type: text/plain\r\nConnection: close\r\n\r\n", std::string(16 * 1024, 'x'), true);
        return;
      case Reply::Kind::EndlessHeader:
        endless(statusLine, "X-More: " + std::string(200, 'y') + "\r\n", false);
        return;
      case Reply::Kind::Drip:
        for (std::size_t i = 0; !stop_ && std::chrono::steady_clock::now() < until; ++i) {
          if (!Send(conn, std::string(1, statusLine[i % (statusLine.size() - 2)]))) return;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return;
      case Reply::Kind::Page: break;
    }
    std::string body = "ballpit check page\n";
    std::string reply = statusLine + "Content-Type: text/plain\r\n";
    if (reply_.gzipBomb) {
      // A gzip member header, then stored-looking zeros: what matters is that
      // nothing reads, let alone inflates, more than a little of it.
      body.assign("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
      body.resize(reply_.gzipBomb, '\0');
    }
    if (reply_.badGzip || reply_.gzipBomb) reply += "Content-Encoding: gzip\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (Send(conn, reply) && Send(conn, body)) bodySent_ += static_cast<long long>(body.size());
  }

  Reply reply_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<std::thread> connections_;  // touched by the accepting thread only, then joined
  std::atomic<bool> stop_{false};
  std::atomic<bool> hold_{false};
  std::atomic<int> received_{0};
  std::atomic<int> accepted_{0};
  std::atomic<int> open_{0};
  std::atomic<long long> bodySent_{0};
  mutable std::mutex mutex_;
  std::string lastRequest_;
};

}  // namespace testing_http
