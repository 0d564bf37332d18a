#include "platform/core/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

int OpenRegularFile(const std::filesystem::path& path, int flags, struct stat& st, std::string& why, mode_t mode) {
  // Not blocking: opening a FIFO for reading would wait for a writer, for
  // writing (and without a reader) for a reader.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    const int e = errno;
    why = e == ELOOP && (flags & O_NOFOLLOW) ? "it is a symbolic link"
          : e == EISDIR                      ? "it is a folder"
          : e == ENXIO                       ? "it is not a regular file"
                                             : std::strerror(e);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

bool ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out, std::string& why) {
  struct stat st {};
  out.clear();
  const int fd = OpenRegularFile(path, O_RDONLY, st, why);
  if (fd < 0) return false;
  bool ok = true;
  if (static_cast<std::size_t>(st.st_size) > maxBytes) {
    why = "it is larger than " + std::to_string(maxBytes) + " bytes";
    ok = false;
  }
  // A file that grows while it is read is held to the limit too.
  char buffer[16384];
  ssize_t n = 0;
  while (ok && (n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ok = false;
    } else if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
      why = "it is larger than " + std::to_string(maxBytes) + " bytes";
      ok = false;
    } else {
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

}  // namespace platform
