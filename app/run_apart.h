#pragma once
// Runs jobs each in a child process of its own, a few at once: a job that
// crashes takes only itself down, and the others' results are kept.
#include <functional>
#include <string>
#include <vector>

namespace app {

/// What one job gave back: its text, or why it has none.
struct JobResult {
  bool ok = false;
  std::string text;  ///< the job's output when ok, else the reason
};

/// A job: fills `text` and says whether it succeeded (on failure, `text` is
/// the reason). Runs in a forked child, so it may not touch the caller's state.
using Job = std::function<bool(int index, std::string& text)>;

/// Runs job(0) .. job(count - 1), at most `jobs` at once and never more than
/// the usable cores, and returns the results by index; a child that dies
/// without an answer is reported by how it ended ("crashed: signal 11
/// (Segmentation fault)"). When the system has no process to spare (a limit
/// on processes or open files), the next job waits for one of the running
/// ones to end and is started then.
std::vector<JobResult> RunApart(int count, int jobs, const Job& job);

/// The cores this process may run on (what taskset allows), at least 1.
int UsableCores();

}  // namespace app
