#pragma once
// The offline analytics service: every progression event becomes one JSON
// object on its own line of `analytics.jsonl` in the data folder, e.g.
//   {"status": "complete", "progression": "Level_0005", "score": 240}
// The latest lines are also kept in memory, for reports and tests (a bounded
// number, so a long session does not grow without end). Events are written
// whether or not Initialize came first: holding them back is the game's rule.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/analytics.h"

namespace platform {

class LocalAnalytics final : public Analytics {
 public:
  /// Appends to `file`; an empty path keeps the lines in memory only.
  explicit LocalAnalytics(std::filesystem::path file = {}) : file_(std::move(file)) {}

  void Initialize() override { initialized_ = true; }
  void ProgressionEvent(ProgressionStatus status, const std::string& progression) override;
  void ProgressionEvent(ProgressionStatus status, const std::string& progression, int score) override;

  bool initialized() const { return initialized_; }
  /// Lines kept in memory: the latest this many of this run.
  static constexpr std::size_t kKeptLines = 1000;
  /// The latest lines written this run (at most kKeptLines), oldest first.
  const std::vector<std::string>& lines() const { return lines_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  void Write(std::string line);

  std::filesystem::path file_;
  bool initialized_ = false;
  bool writeFailed_ = false;  // said once in the log
  std::vector<std::string> lines_;
};

}  // namespace platform
