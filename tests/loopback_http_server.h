#pragma once
// A tiny HTTP server on 127.0.0.1 for tests of web requests: answers every GET
// with one fixed reply, or holds the answer back until released. Runs on its
// own thread, as a real server would run elsewhere.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testing_http {

struct Reply {
  int status = 200;
  bool badGzip = false;  // claims gzip but sends plain text: the content cannot be processed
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
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackHttpServer() {
    stop_ = true;
    thread_.join();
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

  bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 20) > 0;
  }

  void Run() {
    while (!stop_) {
      if (!Readable(fd_)) continue;
      const int conn = ::accept(fd_, nullptr, nullptr);
      if (conn < 0) continue;
      Serve(conn);
      ::close(conn);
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
    const auto heldSince = std::chrono::steady_clock::now();
    while (hold_ && !stop_ && std::chrono::steady_clock::now() - heldSince < kHeldAtMost)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (stop_) return;
    const std::string body = "ballpit check page\n";
    std::string reply = "HTTP/1.1 " + std::to_string(reply_.status) + " Reply\r\nContent-Type: text/plain\r\n";
    if (reply_.badGzip) reply += "Content-Encoding: gzip\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    [[maybe_unused]] const ssize_t sent = ::write(conn, reply.data(), reply.size());
  }

  Reply reply_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hold_{false};
  std::atomic<int> received_{0};
};

}  // namespace testing_http
