// One game per data folder: a lock file held with flock, which the system
// releases when the process ends. Where the file system has no flock (NFS
// without its lock daemon, some FUSE file systems), an open file description
// record lock on the same file does the same; where neither can be had, or
// the lock file cannot be used, nothing proves the game alone and it does not
// start. A pid file cannot stand in: a live game in another pid namespace or
// on another host sharing the folder looks the same as one that died.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/log.h"
#include "platform/core/regular_file.h"
#include "platform/store/settings_store.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

enum class Held { Yes, ByAnother, NotHere };

Held Flock(int fd, int& error) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    error = errno;
    return errno == EWOULDBLOCK ? Held::ByAnother : Held::NotHere;
  }
  return Held::Yes;
}

/// A write lock on the whole file, owned by the open file description like
/// flock's (not by the process, so closing another descriptor keeps it).
Held RecordLock(int fd, int& error) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    if (errno == EINTR) continue;
    error = errno;
    return errno == EAGAIN || errno == EACCES ? Held::ByAnother : Held::NotHere;
  }
  return Held::Yes;
}

/// " (process N)" when the lock file holds a process id and nothing else;
/// whatever else is in it is never echoed.
std::string HolderPid(int fd) {
  char text[16];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  long long pid = 0;
  ssize_t digits = 0;
  while (digits < n && digits < 10 && text[digits] >= '0' && text[digits] <= '9')
    pid = pid * 10 + (text[digits++] - '0');
  const bool alone = digits == n || (digits + 1 == n && text[digits] == '\n');
  return digits > 0 && alone && pid > 0 && pid <= INT_MAX ? " (process " + std::to_string(pid) + ")" : "";
}

std::string OwnerAndMode(const struct stat& st) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "owner uid " + std::to_string(st.st_uid) + ", mode " + mode;
}

}  // namespace

std::unique_ptr<DataFolderLock> DataFolderLock::Acquire(const fs::path& dataDir, std::string& error) {
  // No data folder at all (no home to put it in): nothing is saved, and no
  // lock file is left in the current folder.
  if (dataDir.empty()) return std::unique_ptr<DataFolderLock>(new DataFolderLock(-1));
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  const fs::path file = dataDir / "ballpit.lock";
  const std::string refused = "cannot lock the data folder " + dataDir.string() + ": ";
  const std::string notAlone = ": unlocked, another game could be using the folder, so this one does not start; ";
  struct stat st {};
  std::string why;
  int fd = OpenRegularFile(file, O_RDWR | O_CREAT | O_NOFOLLOW, st, why);
  const bool writable = fd >= 0;
  if (fd < 0) {
    struct stat there {};
    if (::lstat(file.c_str(), &there) != 0) {
      // No file there and none can be made: no game can save in this folder.
      Log::Warning("cannot make the lock file " + file.string() + " (" + why + "); the data folder is not locked");
      return std::unique_ptr<DataFolderLock>(new DataFolderLock(-1));
    }
    // A lock file that may be read but not written still takes flock.
    std::string readWhy;
    fd = OpenRegularFile(file, O_RDONLY | O_NOFOLLOW, st, readWhy);
    if (fd < 0) {
      if (S_ISREG(there.st_mode)) why += ", " + OwnerAndMode(there);
      error = refused + "its lock file " + file.string() + " cannot be used (" + why + ")" + notAlone +
              "remove the file if no game is running, or give another --data-dir";
      return nullptr;
    }
  }
  int flockError = 0, recordError = 0;
  Held held = Flock(fd, flockError);
  if (held == Held::NotHere) {
    held = writable ? RecordLock(fd, recordError) : Held::NotHere;
    if (held == Held::Yes) {
      Log::Warning("the lock file " + file.string() + " cannot be held with flock (" + std::strerror(flockError) +
                   "); a record lock holds it instead");
    } else if (held == Held::NotHere) {
      error = refused + "its file system takes no lock on " + file.string() + " (flock: " + std::strerror(flockError) +
              "; record lock: " + (writable ? std::strerror(recordError) : "the file is read-only") + ")" + notAlone +
              "give a --data-dir on another file system";
      ::close(fd);
      return nullptr;
    }
  }
  if (held == Held::ByAnother) {
    error = "the data folder " + dataDir.string() + " is in use by another ballpit game" + HolderPid(fd) +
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
  [[maybe_unused]] const bool noted = writable && ::pwrite(fd, pid.data(), pid.size(), 0) == size &&
                                      (st.st_size <= size || ::ftruncate(fd, size) == 0);
  return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
