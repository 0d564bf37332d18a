#pragma once
// Child processes of the tests' own (the program, a virtual X server), and
// the game's window under Xvfb: how the window tests start and drive them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace testing_harness {

struct Outcome {
  int code = -1;
  std::string output;  // stdout and stderr together
  double cpuSeconds = 0;
  double wallSeconds = 0;
};

/// A child process with `args` and these environment changes ("NAME=value",
/// or "NAME=" to remove), its output in a file.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::filesystem::path& log) : log_(log) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      bool replaced = false;
      for (const std::string& change : env) replaced = replaced || v.substr(0, v.find('=') + 1) == change.substr(0, change.find('=') + 1);
      if (!replaced) vars.push_back(v);
    }
    for (const std::string& change : env)
      if (change.back() != '=') vars.push_back(change);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    started_ = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  /// CPU (all its threads) and wall seconds since it started, while it runs.
  std::pair<double, double> SecondsSoFar() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // after the name, which may hold spaces
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i >= 14) ticks += std::stod(field);  // utime and stime
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    return {ticks / static_cast<double>(sysconf(_SC_CLK_TCK)), wall};
  }
  /// Waits until `after` has passed since it started, then sends `signal`
  /// (0: none); false, sending nothing, if it ended before.
  bool SignalAt(std::chrono::microseconds after, int signal) const {
    const auto at = started_ + after;
    while (pid_ > 0) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
        return false;
      const auto now = std::chrono::steady_clock::now();
      if (now >= at) {
        if (signal != 0) kill(pid_, signal);
        return true;
      }
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(at - now, std::chrono::milliseconds(1)));
    }
    return false;
  }
  /// Asks it to end as closing its window would (SDL turns SIGTERM into a quit).
  void Terminate() const {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  /// Waits for the end (killing it after `timeout`); its exit code, CPU and wall time.
  Outcome Wait(std::chrono::seconds timeout = std::chrono::seconds(60)) {
    Outcome r;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    rusage usage{};
    while (pid_ > 0) {
      const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
      if (done == pid_) {
        pid_ = -1;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) kill(pid_, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::ifstream in(log_);
    std::stringstream ss;
    ss << in.rdbuf();
    r.output = ss.str();
    return r;
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
};

/// True when `tool` is on the PATH.
inline bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

/// The environment of a game window under Xvfb. Under the sanitizers, leak
/// checks are off for it: SDL's X11, D-Bus and Mesa stack leaves a few small
/// blocks at exit that no code of ours holds (a bare SDL_Init/SDL_Quit shows
/// the same); our own code is leak-checked by every in-process test.
inline std::vector<std::string> WindowEnv(const std::string& display) {
  return {display, "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=", "ASAN_OPTIONS=detect_leaks=0"};
}

/// A virtual X server on a display of its own choosing, for one test.
class VirtualDisplay {
 public:
  /// `screenFile`: its screen is also kept in the file `dir`/Xvfb_screen0 (XWD).
  explicit VirtualDisplay(const std::filesystem::path& dir, bool screenFile = false) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "720x1280x24", "-nolisten", "tcp"};
    if (screenFile) args.insert(args.end(), {"-fbdir", dir.string()});
    server_ = std::make_unique<Child>(args, std::vector<std::string>{}, dir / "xvfb.txt");
    close(fds[1]);
    std::string number;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  bool ok() const { return server_ && server_->started() && !name_.empty(); }
  const std::string& name() const { return name_; }

 private:
  std::unique_ptr<Child> server_;
  std::string name_;
};

/// Output of a shell command.
inline std::string Shell(const std::string& cmd) {
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return {};
  std::string out;
  std::array<char, 256> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  pclose(p);
  return out;
}

/// The id of the game's window once it shows (waiting up to 20 s), or empty.
inline std::string GameWindow(const std::string& env) {
  const std::string id = Shell(env + " timeout 20 xdotool search --sync --onlyvisible --name '^Ballpit$' | head -n 1");
  return id.substr(0, id.find('\n'));
}


}  // namespace testing_harness
