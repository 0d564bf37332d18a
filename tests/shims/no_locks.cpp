// Preloaded into the game, it stands for a file system that takes no locks
// (NFS without its lock daemon, some FUSE file systems), which a test cannot
// mount: flock fails with the errno BALLPIT_FLOCK_ERRNO gives (a number), and
// open file description record locks with BALLPIT_RECORD_LOCK_ERRNO's when
// that is set. Every other call goes through.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

int Planted(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : 0;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

/// fcntl's third argument is a pointer or an int; it is passed on as the
/// widest of them.
int Fcntl(const char* name, int fd, int cmd, void* arg) {
  if (cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW) {
    if (const int e = Planted("BALLPIT_RECORD_LOCK_ERRNO")) {
      errno = e;
      return -1;
    }
  }
  using Real = int (*)(int, int, void*);
  return Next<Real>(name)(fd, cmd, arg);
}

}  // namespace

extern "C" int flock(int fd, int operation) noexcept {
  if (const int e = Planted("BALLPIT_FLOCK_ERRNO")) {
    errno = e;
    return -1;
  }
  using Real = int (*)(int, int);
  return Next<Real>("flock")(fd, operation);
}

extern "C" int fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  return Fcntl("fcntl", fd, cmd, arg);
}

extern "C" int fcntl64(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  return Fcntl("fcntl64", fd, cmd, arg);
}
