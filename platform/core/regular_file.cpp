#include "platform/core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out, std::string& why) {
  // Not blocking: opening a FIFO for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
    ok = false;
  } else if (static_cast<std::size_t>(st.st_size) > maxBytes) {
    why = "it is larger than " + std::to_string(maxBytes) + " bytes";
    ok = false;
  }
  out.clear();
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
