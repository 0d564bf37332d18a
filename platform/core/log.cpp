/*
 * Routes each line through one Write, which prints and captures independently, so a line below the
 * print level still reaches the capture that CountContaining searches.
 */
#include "platform/core/log.h"

#include <cstdio>

namespace platform {
namespace {
LogLevel g_printLevel = LogLevel::Info;
bool g_capturing = false;
std::vector<LogLine> g_lines;
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
  if (level >= g_printLevel) {
    const char* tag = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    // A string_view need not end in a zero byte, so its length goes in as the precision.
    std::fprintf(stderr, "ballpit: %s%.*s\n", tag, static_cast<int>(text.size()), text.data());
  }
  if (g_capturing) g_lines.push_back({level, std::string(text)});
}

void Log::SetPrintLevel(LogLevel level) { g_printLevel = level; }
void Log::StartCapture() { g_capturing = true; g_lines.clear(); }
void Log::StopCapture() { g_capturing = false; g_lines.clear(); }
const std::vector<LogLine>& Log::Lines() { return g_lines; }

int Log::CountContaining(std::string_view needle) {
  int n = 0;
  // The comparison adds 1 or 0, so a line holding the needle twice counts once.
  for (const LogLine& l : g_lines) n += l.text.find(needle) != std::string::npos;
  return n;
}

}  // namespace platform
