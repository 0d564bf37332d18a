#include "platform/local/local_analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/regular_file.h"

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
  std::string why;
  if (!file_.empty() && !Append(line, why) && !writeFailed_) {
    writeFailed_ = true;
    Log::Warning("Cannot append to " + file_.string() + " (" + why + "): analytics events are kept in memory only");
  }
  line.pop_back();
}

bool LocalAnalytics::Append(const std::string& line, std::string& why) {
  // Opened for each event, so a file moved or removed meanwhile is made again.
  // Only a regular file is written: a link is not followed and a FIFO does
  // not hold the game up.
  for (bool rotated = false;; rotated = true) {
    struct stat st {};
    const int fd = OpenRegularFile(file_, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, st, why);
    if (fd < 0) return false;
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size == 0 || size + line.size() <= kMaxFileBytes) {
      // Whole lines only: what a full disk or a size limit cut off is taken
      // back, so the file never holds part of a line.
      std::size_t done = 0;
      while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      const bool whole = done == line.size();
      if (!whole) {
        why = std::strerror(errno);
        if (done > 0 && ::ftruncate(fd, st.st_size) != 0) why += ", and part of a line is left in it";
      }
      ::close(fd);
      return whole;
    }
    ::close(fd);
    if (rotated) {
      why = "it keeps growing";
      return false;
    }
    if (::rename(file_.c_str(), rotatedFile_.c_str()) != 0) {
      why = "it is full and cannot be moved to " + rotatedFile_.string() + ": " + std::strerror(errno);
      return false;
    }
  }
}

}  // namespace platform
