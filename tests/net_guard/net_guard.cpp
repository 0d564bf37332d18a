// A guard on the network for tests, over the C library's socket calls.
//
// Linked into the test binary, it refuses every connection and datagram to an
// address beyond loopback (or to a name server anywhere), says so on stderr
// and aborts: a test that reaches out fails. Preloaded into the game
// (LD_PRELOAD) with BALLPIT_NET_LOG naming a file, it also writes a line there
// for every internet socket the process opens and every address it tries, so
// a test can see that a run opened none.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Internet(int family) { return family == AF_INET || family == AF_INET6; }

void Note(const char* what) {
  const char* file = std::getenv("BALLPIT_NET_LOG");
  if (!file || !*file) return;
  const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, what, std::strlen(what));
  ::close(fd);
}

/// Writes "<call> <address>\n" into `out`; true when the address is allowed.
bool Allowed(const char* call, const sockaddr* addr, char* out, std::size_t size) {
  char host[INET6_ADDRSTRLEN] = "?";
  bool loopback = false;
  int port = 0;
  if (addr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    port = ntohs(in->sin_port);
  } else {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    port = ntohs(in6->sin6_port);
  }
  std::snprintf(out, size, "%s %s port %d\n", call, host, port);
  return loopback && port != 53;
}

/// Refuses (and, in the test binary, aborts on) an address beyond loopback.
bool Check(const char* call, const sockaddr* addr) {
  if (!addr || !Internet(addr->sa_family)) return true;
  char line[128];
  const bool allowed = Allowed(call, addr, line, sizeof line);
  Note(line);
  if (allowed) return true;
  std::fprintf(stderr, "network guard: refused %s", line);
  if (!std::getenv("BALLPIT_NET_LOG")) std::abort();
  errno = ENETUNREACH;
  return false;
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int socket(int domain, int type, int protocol) {
  static const auto next = Next<int (*)(int, int, int)>("socket");
  if (Internet(domain)) Note(domain == AF_INET ? "socket inet\n" : "socket inet6\n");
  return next(domain, type, protocol);
}

int connect(int fd, const sockaddr* addr, socklen_t len) {
  static const auto next = Next<int (*)(int, const sockaddr*, socklen_t)>("connect");
  return Check("connect", addr) ? next(fd, addr, len) : -1;
}

ssize_t sendto(int fd, const void* buf, size_t n, int flags, const sockaddr* addr, socklen_t len) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
  return Check("sendto", addr) ? next(fd, buf, n, flags, addr, len) : -1;
}

ssize_t sendmsg(int fd, const msghdr* msg, int flags) {
  static const auto next = Next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
  const auto* addr = msg ? static_cast<const sockaddr*>(msg->msg_name) : nullptr;
  return Check("sendmsg", addr) ? next(fd, msg, flags) : -1;
}

/// Checks `addr` as connect would (for the guard's own test): 0 when allowed.
int ballpit_net_guard_check(const sockaddr* addr) { return Check("check", addr) ? 0 : -1; }

}  // extern "C"
