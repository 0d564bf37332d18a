/*
 * Turns each progression event into one JSON line, kept in memory and, when a path is set,
 * appended to a file. Both overloads refill the shared event_ and call Write, which builds the
 * line in a string supplied by NextLine.
 */
#include "platform/local/local_analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/core/json.h"
#include "platform/core/log.h"

namespace platform {

void LocalAnalytics::ProgressionEvent(ProgressionStatus status, const std::string& progression) {
  event_.Clear();
  event_.Add("status", ToString(status)).Add("progression", progression);
  Write();
}

void LocalAnalytics::ProgressionEvent(ProgressionStatus status, const std::string& progression, int score) {
  event_.Clear();
  event_.Add("status", ToString(status)).Add("progression", progression).Add("score", score);
  Write();
}

std::string& LocalAnalytics::NextLine() {
  if (lines_.size() >= kKeptLines) {
    std::rotate(lines_.begin(), lines_.begin() + 1, lines_.end());  // the oldest's storage takes the new line
    return lines_.back();
  }
  if (lines_.empty()) {
    lines_.reserve(kKeptLines);
    spare_.resize(kKeptLines);
    for (std::string& s : spare_) s.reserve(kLineRoom);
  }
  // Kept and spare strings add up to kKeptLines, so a spare is left whenever this is reached; once
  // all are used, the rotation above takes over.
  lines_.push_back(std::move(spare_.back()));
  spare_.pop_back();
  return lines_.back();
}

void LocalAnalytics::Write() {
  std::string& line = NextLine();
  event_.WriteTo(line);
  line += '\n';  // as written to the file; kept without it
  if (!file_.empty()) {
    // Opened for each event, so a file moved or removed meanwhile is made again.
    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (fd >= 0) ::close(fd);
    // A short write counts as a failure too. Only the first is logged, but later events still try
    // the file.
    if (!written && !writeFailed_) {
      writeFailed_ = true;
      Log::Warning("Cannot append to " + file_.string() + ": analytics events are kept in memory only");
    }
  }
  line.pop_back();
}

}  // namespace platform
