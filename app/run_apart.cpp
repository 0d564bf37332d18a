#include "app/run_apart.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace app {

#if defined(__EMSCRIPTEN__)
// The web build has no processes to start: the jobs run here, one after
// another (a crash in one ends them all).
ApartRun RunApart(int count, int /*jobs*/, const Job& job) {
  ApartRun run;
  run.results.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string text;
    const bool ok = job(i, text);
    run.results[static_cast<size_t>(i)] = JobResult{ok, std::move(text)};
  }
  return run;
}

int UsableCores() { return 1; }
#else
namespace {

// A child's answer starts with one of these; no answer at all means it died.
constexpr char kOk = 'R';
constexpr char kFailed = 'E';

void WriteAll(int fd, const std::string& data) {
  for (size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

/// Appends what `fd` has to `data`; false at its end (or on an error).
bool ReadSome(int fd, std::string& data) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  data.append(buffer, static_cast<size_t>(n));
  return true;
}

[[noreturn]] void RunChild(int index, const Job& job, int fd) {
  std::string text;
  const bool ok = job(index, text);
  WriteAll(fd, (ok ? kOk : kFailed) + text);
  ::close(fd);
  // No exit handlers: they belong to the parent's state this child copied.
  std::fflush(nullptr);
  ::_exit(0);
}

JobResult Ended(int status, const std::string& answer) {
  if (!answer.empty()) return {answer[0] == kOk, answer.substr(1)};
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    return {false, "crashed: signal " + std::to_string(sig) + " (" + ::strsignal(sig) + ")"};
  }
  return {false, "ended with code " + std::to_string(WEXITSTATUS(status)) + " and no result"};
}

/// The threads this process runs (the kernel's count), or 0 when it cannot be read.
int Threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return 0;
}

/// Why the jobs may not be forked from this process, or empty when they may.
/// One thread is enough: none other is there to start another before the fork.
std::string WhyNotForked() {
  const int threads = Threads();
  if (threads == 1) return {};
  if (threads == 0) return "cannot run the jobs apart: this process's threads cannot be counted (/proc/self/status)";
  return "cannot run the jobs apart: this process runs " + std::to_string(threads) +
         " threads, and a child forked from it would have only one (a lock another held would never be "
         "released there)";
}

/// How starting a child went: started, or failed for want of a process or a
/// file slot (worth another try once another child ends), or failed for good.
enum class Start { Started, Busy, Failed };

}  // namespace

ApartRun RunApart(int count, int jobs, const Job& job) {
  ApartRun run;
  run.results.resize(static_cast<size_t>(count));
  run.stopped = WhyNotForked();
  if (!run.stopped.empty()) return run;
  std::vector<std::optional<JobResult>>& results = run.results;
  struct Running {
    pid_t pid;
    int index;
    int fd;
    std::string answer;
  };
  std::vector<Running> running;
  // More at once than there are cores only makes each slower.
  jobs = std::clamp(jobs, 1, UsableCores());
  std::fflush(nullptr);  // a child must not write out the parent's buffered output again
  auto start = [&](int index, std::string& why) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      const int pipeError = errno;
      why = std::string("cannot make a pipe: ") + std::strerror(pipeError);
      return pipeError == EMFILE || pipeError == ENFILE ? Start::Busy : Start::Failed;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      RunChild(index, job, fds[1]);
    }
    const int forkError = errno;
    ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      why = std::string("cannot start a process: ") + std::strerror(forkError);
      return forkError == EAGAIN ? Start::Busy : Start::Failed;
    }
    running.push_back({pid, index, fds[0], {}});
    return Start::Started;
  };
  // With none of ours running to wait for, a process limit is waited out
  // for a while, after which the job fails, and the next ones at once.
  constexpr int kPausesWhenAlone = 24;  // about 5 s
  bool starved = false;
  int next = 0;
  while (next < count || !running.empty()) {
    for (int pauses = 0; next < count && static_cast<int>(running.size()) < jobs;) {
      std::string why;
      const Start started = start(next, why);
      if (started == Start::Started) {
        starved = false;
        ++next;
        continue;
      }
      if (started == Start::Busy && !running.empty()) break;  // tried again when one of ours ends
      if (started == Start::Busy && !starved && pauses < kPausesWhenAlone) {
        ::usleep(static_cast<useconds_t>(std::min(10000 << std::min(pauses, 5), 250000)));
        ++pauses;
        continue;
      }
      starved = started == Start::Busy;
      results[static_cast<size_t>(next++)] = JobResult{false, why};
    }
    if (running.empty()) continue;
    // Read every child's answer as it comes; at its end of file the child is done.
    std::vector<pollfd> polls;
    for (const Running& r : running) polls.push_back({r.fd, POLLIN, 0});
    if (::poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      // Nothing more can be heard from the children: they are ended, and the
      // jobs not done by now have no result.
      run.stopped = std::string("cannot wait for the jobs: ") + std::strerror(errno);
      for (const Running& r : running) ::kill(r.pid, SIGKILL);
      for (const Running& r : running) {
        while (::waitpid(r.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        ::close(r.fd);
      }
      return run;
    }
    for (size_t i = running.size(); i-- > 0;) {
      if (polls[i].revents == 0 || ReadSome(running[i].fd, running[i].answer)) continue;
      int status = 0;
      while (::waitpid(running[i].pid, &status, 0) < 0 && errno == EINTR) {
      }
      ::close(running[i].fd);
      results[static_cast<size_t>(running[i].index)] = Ended(status, running[i].answer);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return run;
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}
#endif

}  // namespace app
