#pragma once
// Runs jobs each in a child process of its own, a few at once: a job that
// crashes takes only itself down, and the others' results are kept.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

/// What one job gave back: its text, or why it has none.
struct JobResult {
  bool ok = false;
  std::string text;  ///< the job's output when ok, else the reason
};

/// What a run of jobs gave back.
struct ApartRun {
  /// By index; none for a job that had not ended when the run stopped.
  std::vector<std::optional<JobResult>> results;
  /// Why the run stopped before every job had ended; empty when it did not.
  std::string stopped;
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
///
/// The children are forked, not started afresh, so the calling process must
/// run on one thread: a child has only the thread that forked it, and a lock
/// another thread held would stay locked in it for good. With more threads
/// nothing is started and the run stops at once, as it does (ending the
/// children still running) when waiting for them fails.
ApartRun RunApart(int count, int jobs, const Job& job);

/// The cores this process may run on (what taskset allows), at least 1.
int UsableCores();

}  // namespace app
