#include "platform/local/local_analytics.h"

#include <fstream>

#include "platform/json.h"
#include "platform/log.h"

namespace platform {

void LocalAnalytics::ProgressionEvent(ProgressionStatus status, const std::string& progression) {
  Write(JsonObject().Add("status", ToString(status)).Add("progression", progression).str());
}

void LocalAnalytics::ProgressionEvent(ProgressionStatus status, const std::string& progression, int score) {
  Write(JsonObject().Add("status", ToString(status)).Add("progression", progression).Add("score", score).str());
}

void LocalAnalytics::Write(std::string line) {
  if (!file_.empty()) {
    std::ofstream out(file_, std::ios::app);
    out << line << '\n';
    out.flush();
    if (!out && !writeFailed_) {
      writeFailed_ = true;
      Log::Warning("Cannot append to " + file_.string() + ": analytics events are kept in memory only");
    }
  }
  if (lines_.size() >= kKeptLines) lines_.erase(lines_.begin(), lines_.begin() + (lines_.size() - kKeptLines + 1));
  lines_.push_back(std::move(line));
}

}  // namespace platform
