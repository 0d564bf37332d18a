// One game per data folder: a lock file held with flock, which the system
// releases when the process ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/store/settings_store.h"

namespace platform {
namespace fs = std::filesystem;

std::unique_ptr<DataFolderLock> DataFolderLock::Acquire(const fs::path& dataDir, std::string& error) {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  const fs::path file = dataDir / "ballpit.lock";
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unique_ptr<DataFolderLock>(new DataFolderLock(-1));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));  // no locks here
    char pid[32] = {};
    const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
    error = "the data folder " + dataDir.string() + " is in use by another ballpit game" +
            (n > 0 ? " (process " + std::string(pid, static_cast<size_t>(n)) + ")" : "") +
            "; only one game at a time can use a data folder";
    ::close(fd);
    return nullptr;
  }
  // The holder's process id, for the message of a second game; a lock file
  // that cannot take it still locks. Written over the last holder's, and cut
  // only when that was longer: freeing and taking the file's block each start
  // costs more than all the rest of the lock.
  const std::string pid = std::to_string(::getpid());
  const auto size = static_cast<off_t>(pid.size());
  struct stat st {};
  [[maybe_unused]] const bool noted = ::pwrite(fd, pid.data(), pid.size(), 0) == size &&
                                      ((::fstat(fd, &st) == 0 && st.st_size <= size) || ::ftruncate(fd, size) == 0);
  return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
