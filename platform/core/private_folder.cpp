#include "platform/core/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

/// Removes the entry `name` of the open folder `dir`; a folder's entries go first.
bool RemoveAt(int dir, const char* name) {
  // A link is not opened through (O_NOFOLLOW), nor is a FIFO waited on.
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    // Not a folder (a file, a link, a FIFO...): the entry itself goes.
    return ::unlinkat(dir, name, 0) == 0 || errno == ENOENT;
  }
  DIR* entries = ::fdopendir(fd);
  if (!entries) {
    ::close(fd);
    return false;
  }
  // Read whole before anything is removed: a folder changing under readdir
  // may skip entries.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(entries))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  bool ok = true;
  for (const std::string& n : names) ok = RemoveAt(::dirfd(entries), n.c_str()) && ok;
  ::closedir(entries);
  return (::unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

}  // namespace

std::filesystem::path MakePrivateFolder(const std::filesystem::path& parent, const std::string& prefix,
                                        std::string& why) {
  std::string name = (parent / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(name.data())) {
    why = std::strerror(errno);
    return {};
  }
  return name;
}

bool RemoveTree(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  if (!p.has_filename()) p = p.parent_path();  // "a/b/" names b
  if (p.empty()) return false;
  const std::filesystem::path parent = p.has_parent_path() ? p.parent_path() : ".";
  const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno == ENOENT;
  const bool ok = RemoveAt(dir, p.filename().c_str());
  ::close(dir);
  return ok;
}

}  // namespace platform
