#pragma once
// The debug log. Lines go to stderr (unless silenced) and to an optional
// capture that tests read.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }
  static void Write(LogLevel level, std::string_view text);

  /// Lines below this level are not printed (they are still captured).
  static void SetPrintLevel(LogLevel level);
  /// Starts keeping every line for `Lines()`; clears what was kept.
  static void StartCapture();
  static void StopCapture();
  static const std::vector<LogLine>& Lines();
  /// Number of captured lines that contain `needle`.
  static int CountContaining(std::string_view needle);
};

}  // namespace platform
