#pragma once
// A folder of the program's own inside a shared one such as /tmp: made fresh,
// under a name no one can guess beforehand, open to its owner alone; and
// removed without following a link, so that nothing another user plants in a
// shared folder can turn the removal onto their victim's files.
#include <filesystem>
#include <string>

namespace platform {

/// A new folder `parent/prefixXXXXXX` (six random characters), mode 0700; an
/// empty path when none could be made, with `why` saying why.
std::filesystem::path MakePrivateFolder(const std::filesystem::path& parent, const std::string& prefix,
                                        std::string& why);

/// Removes `path` and, for a folder, everything in it. A link, at `path` or
/// anywhere below it, is removed itself and never followed. True when nothing
/// is left (a path that is not there is removed already).
bool RemoveTree(const std::filesystem::path& path);

}  // namespace platform
