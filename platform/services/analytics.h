#pragma once
// The analytics service: progression events (a level started, completed, failed).
#include <string>

namespace platform {

enum class ProgressionStatus { Start, Complete, Fail };
/// "start", "complete", "fail".
inline const char* ToString(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: break;
  }
  return "fail";
}

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void Initialize() = 0;
  virtual void ProgressionEvent(ProgressionStatus status, const std::string& progression) = 0;
  virtual void ProgressionEvent(ProgressionStatus status, const std::string& progression, int score) = 0;
};

}  // namespace platform
