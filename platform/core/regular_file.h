#pragma once
// Files a person may have put anything in place of: a FIFO, a device or a
// huge file is refused at once instead of blocking or filling memory.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

/// Opens `path` with `flags` (non-blocking and close-on-exec are added) and
/// returns the descriptor when it is a regular file, with `st` its status;
/// otherwise -1, with `why` saying what it is instead. With O_NOFOLLOW in
/// `flags` a symbolic link is refused. Opening a FIFO without blocking either
/// fails or yields a descriptor that is then refused.
int OpenRegularFile(const std::filesystem::path& path, int flags, struct stat& st, std::string& why,
                    mode_t mode = 0644);

/// Reads `path` into `out` when it is a readable regular file of at most
/// `maxBytes`; otherwise false, with `why` saying what it is instead.
bool ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out, std::string& why);

}  // namespace platform
