#pragma once
// Reading a small file that a person may have put anything in place of: a
// FIFO, a device or a huge file is refused at once instead of blocking or
// filling memory.
#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

/// Reads `path` into `out` when it is a readable regular file of at most
/// `maxBytes`; otherwise false, with `why` saying what it is instead.
bool ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out, std::string& why);

}  // namespace platform
