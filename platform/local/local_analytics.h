#pragma once
// The offline analytics service: every progression event becomes one JSON
// object on its own line of `analytics.jsonl` in the data folder, e.g.
//   {"status": "complete", "progression": "Level_0005", "score": 240}
// The file is written a whole line at a time, and when the next line would
// take it past kMaxFileBytes it becomes `analytics.jsonl.1` (replacing the one
// before) and a new file is begun. The latest lines are also kept in memory,
// for reports and tests (a bounded number, so a long session does not grow
// without end). Events are written whether or not Initialize came first:
// holding them back is the game's rule.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/json.h"
#include "platform/services/analytics.h"

namespace platform {

class LocalAnalytics final : public Analytics {
 public:
  /// Appends to `file`; an empty path keeps the lines in memory only.
  explicit LocalAnalytics(std::filesystem::path file = {})
      : file_(std::move(file)), rotatedFile_(file_.empty() ? file_ : std::filesystem::path(file_.string() + ".1")) {}

  void Initialize() override { initialized_ = true; }
  void ProgressionEvent(ProgressionStatus status, const std::string& progression) override;
  void ProgressionEvent(ProgressionStatus status, const std::string& progression, int score) override;

  bool initialized() const { return initialized_; }
  /// Lines kept in memory: the latest this many of this run.
  static constexpr std::size_t kKeptLines = 1000;
  /// The latest lines written this run (at most kKeptLines), oldest first.
  const std::vector<std::string>& lines() const { return lines_; }
  const std::filesystem::path& file() const { return file_; }
  /// The file's size at most; past it the file is rotated.
  static constexpr std::uintmax_t kMaxFileBytes = 1024 * 1024;

 private:
  /// Room a kept line takes at first; a longer one grows it.
  static constexpr std::size_t kLineRoom = 96;
  void Write();
  /// Appends `line` to the file whole, or nothing of it with `why` said.
  bool Append(const std::string& line, std::string& why);
  /// The string the next line goes in: a spare one, or the oldest kept.
  std::string& NextLine();

  std::filesystem::path file_;
  std::filesystem::path rotatedFile_;  // where a full file goes
  bool initialized_ = false;
  bool writeFailed_ = false;  // said once in the log
  JsonObject event_;  // kept, with its storage, for the next event
  std::vector<std::string> lines_;
  // Strings with room for a line, made with room for every kept line at
  // the first event, so the events after take no memory.
  std::vector<std::string> spare_;
};

}  // namespace platform
