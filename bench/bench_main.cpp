// ballpit_bench: the benchmarks, then a summary table of their figures and
// ratios. Two helper modes measure whole processes:
//   ballpit_bench --boot-only DIR       start up to the level select screen and exit
//   ballpit_bench --play-levels N DIR   start up, play N levels with the bot, exit
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/bot.h"
#include "app/game.h"
#include "app/run_apart.h"
#include "bench/grown_field.h"
#include "game/flow/game_state_manager.h"
#include "platform/core/log.h"

namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ helper modes

/// A data folder whose offline ad service is ready at once.
void PrepareDataDir(const fs::path& dir) {
  fs::create_directories(dir);
  std::ofstream(dir / "services.conf") << "local_ads_init_delay = 0\n";
}

// A null manager counts as not there yet, so this can be asked from the first frame on.
bool AtLevelSelect(app::Game& game) {
  const auto* gsm = game.Find<game::GameStateManager>();
  return gsm && gsm->GetGameState() == game::GameState::LevelSelect;
}


/// This process's own peak resident memory (VmHWM) in kB; the rusage figure of
/// a forked child includes the parent's memory at the fork.
long PeakResidentKb() {
  // The line reads like "VmHWM:   123456 kB": atol starts after the six characters of the label,
  // skips the blanks and stops at the unit, giving 123456. Without such a line the result is -1,
  // which Run ignores.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Steps at most 600 frames, so a game that never reaches the screen ends with exit code 1 instead
// of hanging the bench. The game lives in an inner block and is gone before the peak is written,
// so the figure covers its shutdown too.
int BootOnly(const fs::path& dir) {
  bool ok = false;
  {
    app::GameOptions options;
    options.dataDir = dir.string();
    app::Game game(options);
    for (int i = 0; i < 600 && !AtLevelSelect(game); ++i) game.Step();
    ok = AtLevelSelect(game);
  }
  // Run reads this file back in the parent and prefers it to the rusage figure.
  std::ofstream(dir / "peak_kb") << PeakResidentKb();
  return ok ? 0 : 1;
}

int PlayLevels(int levels, const fs::path& dir) {
  int code = 1;
  {
    app::GameOptions options;
    options.dataDir = dir.string();
    app::Game game(options);
    app::Bot bot(game);
    std::string error;
    code = bot.PlayLevels(levels, error) ? 0 : 1;
    if (code != 0) std::fprintf(stderr, "ballpit_bench: --play-levels: %s\n", error.c_str());
  }
  // Written whether or not the bot succeeded; the exit code alone carries the failure.
  std::ofstream(dir / "peak_kb") << PeakResidentKb();
  return code;
}

// If the program can't be spawned, all fields keep their defaults. One that exits with an error
// still has its time and memory filled in, so ok must be checked first.
struct ChildRun {
  bool ok = false;
  double seconds = 0;
  double maxRssMb = 0;
};

/// Runs `program` with `args` and then a fresh data folder (after `dirOption`
/// when one is given; none at all for `/bin/true`); its wall time and peak memory.
ChildRun Run(const std::string& program, const std::vector<std::string>& args, const char* dirOption = "") {
  // The process id keeps two benches running at once apart. Runs within one bench share the path
  // one after another, so the folder is removed before and after each.
  const fs::path dir = fs::temp_directory_path() / ("ballpit-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  PrepareDataDir(dir);
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  // The default "" adds the folder alone, "--data-dir" adds the option and the folder, and null
  // adds neither. RunSelf({"--play-levels", "10"}) thus passes three arguments after the program's
  // name, the count main checks for.
  if (dirOption) {
    if (*dirOption) all.push_back(dirOption);
    all.push_back(dir.string());
  }
  std::vector<char*> argv;
  // The pointers lead into the strings of `all`, so it must not be changed from here until the
  // spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Spawned, not forked: a fork copies this process's page tables first, which
  // for a bench that has grown large costs more than the program measured.
  const auto t0 = std::chrono::steady_clock::now();
  pid_t child = -1;
  int status = 0;
  struct rusage usage {};
  ChildRun run;
  if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0 &&
      ::wait4(child, &status, 0, &usage) == child) {
    // Taken once the child has been reaped, so the time covers spawning, running and exit.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Linux gives ru_maxrss in kB.
    run.maxRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    long peakKb = 0;
    // Only the helper modes write this file. For other programs the read fails, peakKb stays 0 and
    // the rusage figure stands.
    if (std::ifstream(dir / "peak_kb") >> peakKb; peakKb > 0) run.maxRssMb = static_cast<double>(peakKb) / 1024.0;
  }
  // Must come after peak_kb is read, as the file lies in this folder.
  fs::remove_all(dir);
  return run;
}

// The path names the running binary itself, so the helper modes are measured in this same build.
ChildRun RunSelf(const std::vector<std::string>& args) { return Run("/proc/self/exe", args); }

/// The least disturbed of `n` runs.
ChildRun Fastest(int n, const std::function<ChildRun()>& run) {
  // Starts as a failed run, so the first result is taken whatever it is. After one success only a
  // quicker success replaces it: a failure, then 52 ms, then 47 ms gives 47 ms. If every run
  // fails, ok stays false.
  ChildRun best;
  for (int i = 0; i < n; ++i) {
    const ChildRun r = run();
    if (!best.ok || (r.ok && r.seconds < best.seconds)) best = r;
  }
  return best;
}

/// The whole-process figures, each beside its floor.
struct Processes {
  ChildRun boot;        // the bench's own start to the level select, for memory
  ChildRun tenLevels;
  ChildRun headless;    // the game's program started headless to the level select
  ChildRun bare;        // a process that does nothing
  ChildRun reportOne, reportAll;  // --report 1-50 with one job and with one a core
  int cores = 1;
};

// ----------------------------------------------------------------- summary

/// Keeps each benchmark's time (seconds per iteration) and counters.
class Keeper : public benchmark::ConsoleReporter {
 public:
  struct Result {
    double seconds = 0;
    std::map<std::string, double> counters;
  };
  // Keyed by ShortName, the form in which PrintSummary asks for them.
  std::map<std::string, Result> results;

  /// The name without the run options: "BM_GrowthFrame/800".
  static std::string ShortName(const std::string& name) {
    // Splits at each slash and drops the parts that are run options: "BM_StartUp/min_time:1.000"
    // becomes "BM_StartUp", while "BM_GrowthFrame/balls:80/awake:0" stays as it is.
    std::string out;
    std::size_t from = 0;
    while (from <= name.size()) {
      std::size_t to = name.find('/', from);
      if (to == std::string::npos) to = name.size();
      const std::string part = name.substr(from, to - from);
      if (part.rfind("min_time:", 0) != 0 && part.rfind("iterations:", 0) != 0 && part != "manual_time")
        out += (out.empty() ? "" : "/") + part;
      // After the last part this lands one past the size, which ends the loop.
      from = to + 1;
    }
    return out;
  }

  // Prints the runs as usual, then keeps their figures. Failed runs and aggregates such as means
  // are passed over; with repetitions the last one stands.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      Result& out = results[ShortName(r.benchmark_name())];
      // The adjusted time is per iteration in the run's own unit, so 25 ms is divided by 1000 to
      // give 0.025 s.
      out.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      for (const auto& [name, c] : r.counters) out.counters[name] = c.value;
    }
  }
  // A benchmark that did not run, for instance one filtered out, gives 0 here and in Counter, so
  // the table can still be printed.
  double Us(const std::string& name) const {
    auto it = results.find(name);
    return it == results.end() ? 0 : it->second.seconds * 1e6;
  }
  double Counter(const std::string& name, const std::string& counter) const {
    auto it = results.find(name);
    if (it == results.end()) return 0;
    auto c = it->second.counters.find(counter);
    return c == it->second.counters.end() ? 0 : c->second;
  }
};

// The widths are minimums: longer text is not cut but pushes the rest of its row to the right.
void Row(const char* what, const std::string& value, const std::string& peer, const std::string& ratio) {
  std::printf("| %-44s | %-16s | %-26s | %-14s |\n", what, value.c_str(), peer.c_str(), ratio.c_str());
}

// The format must hold exactly one conversion for a double; plain text may surround it. Results
// longer than 63 characters are cut.
std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// A missing peer counts as 0 and shows as a dash, which avoids dividing by zero.
std::string Ratio(double a, double b) { return b > 0 ? Fmt("%.2f", a / b) : "-"; }

void PrintSummary(const Keeper& k, const Processes& p) {
  const ChildRun& boot = p.boot;
  const ChildRun& tenLevels = p.tenLevels;
  std::printf("\nSummary (%u cores)\n", std::thread::hardware_concurrency());
  std::printf("| %-44s | %-16s | %-26s | %-14s |\n", "figure", "value", "peer", "ratio");
  // Each rule is two dashes wider than its column, for the blanks beside the bars: 44 + 2 = 46.
  std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(18, '-').c_str(),
              std::string(28, '-').c_str(), std::string(16, '-').c_str());
  const std::string frame = "BM_LevelFrame";
  // The replayed time, the awake balls and the ratio are all counters of this one benchmark, not
  // results of a second one.
  Row(Fmt("frame of a played level (bot, %.0f balls)", k.Counter(frame, "balls")).c_str(), Fmt("%.1f us", k.Us(frame)),
      "replayed " + Fmt("%.1f us", k.Counter(frame, "floor_us")) + Fmt(", awake %.1f", k.Counter(frame, "awake")) +
          Fmt(" / %.1f", k.Counter(frame, "floor_awake")),
      Fmt("%.2f", k.Counter(frame, "ratio")) + " (<= 1.05); own step " + Fmt("%.2f", k.Counter(frame, "own")));
  const std::string allocs = "BM_SteadyPlayAllocations";
  Row("heap allocations per frame, levels 2-10", Fmt("%.3f", k.Counter(allocs, "allocs_per_frame")),
      Fmt("%.0f frames, ", k.Counter(allocs, "frames")) + Fmt("%.0f allocating", k.Counter(allocs, "frames_allocating")),
      Fmt("%.0f at starts", k.Counter(allocs, "at_level_starts")));
  // Builds names like "BM_GrowthFrame/balls:800/awake:1". They must match the registered names to
  // the letter, or the lookups find nothing and the row shows zeros.
  auto grown = [](const char* what, int n, bool awake) {
    return std::string(what) + "/balls:" + std::to_string(n) + "/awake:" + (awake ? "1" : "0");
  };
  // The base of the growth figures below: if 80 balls take 40 us and 800 take 120 us, the second
  // row ends in "x3.00".
  const double frame80 = k.Us(grown("BM_GrowthFrame", 80, false));
  // The first pair spells out its type, and the bare braces after it take theirs from it.
  for (const auto& [n, awake] : {std::pair{80, false}, {800, false}, {800, true}, {8000, true}}) {
    const double f = k.Us(grown("BM_GrowthFrame", n, awake)), bare = k.Us(grown("BM_GrowthPhysicsFloor", n, awake));
    const double sleeping = k.Counter(grown("BM_GrowthFrame", n, awake), "asleep");
    const std::string state = awake ? " balls, no sleep" : " balls, " + Fmt("%.0f", sleeping) + " asleep";
    Row(("frame, " + std::to_string(n) + state).c_str(), Fmt("%.1f us", f),
        "same pile bare " + Fmt("%.1f us", bare), Ratio(f, bare) + ", x" + Ratio(f, frame80));
  }
  for (int n : {80, 800, 8000}) {
    const std::string name = grown("BM_GroupSearch", n, false);
    // The peer column gives the mean work behind the time, and the ratio is again taken against
    // the 80-ball case.
    Row(("group search, " + std::to_string(n) + " balls").c_str(), Fmt("%.2f us", k.Us(name)),
        Fmt("%.1f balls a group", k.Counter(name, "group")),
        "x" + Ratio(k.Us(name), k.Us(grown("BM_GroupSearch", 80, false))));
  }
  for (int n : {80, 800, 8000}) {
    const std::string name = grown("BM_HintPass", n, false);
    Row(("hint pass, " + std::to_string(n) + " balls").c_str(), Fmt("%.3f ms", k.Us(name) / 1000),
        Fmt("%.0f groups", k.Counter(name, "groups")),
        "x" + Ratio(k.Us(name), k.Us(grown("BM_HintPass", 80, false))));
  }
  // Us gives microseconds, so this is in milliseconds.
  const double inProcess = k.Us("BM_StartUp") / 1000;
  Row("start-up to level select, in process", Fmt("%.1f ms", inProcess),
      Fmt("%.0f frames", k.Counter("BM_StartUp", "frames")), "-");
  Row("headless start to level select, whole process", p.headless.ok ? Fmt("%.1f ms", p.headless.seconds * 1000) : "failed",
      "/bin/true " + Fmt("%.1f ms", p.bare.seconds * 1000), Ratio(p.headless.seconds, p.bare.seconds));
  // The ratio is all cores over one job, so lower is better: 2 s against 8 s shows 0.25.
  Row(("--report 1-50, --jobs " + std::to_string(p.cores)).c_str(),
      p.reportAll.ok ? Fmt("%.2f s", p.reportAll.seconds) : "failed",
      "--jobs 1 " + (p.reportOne.ok ? Fmt("%.2f s", p.reportOne.seconds) : "failed"),
      Ratio(p.reportAll.seconds, p.reportOne.seconds));
  Row("peak memory, headless run of ten levels", tenLevels.ok ? Fmt("%.1f MB", tenLevels.maxRssMb) : "failed",
      "boot only " + Fmt("%.1f MB", boot.maxRssMb), Ratio(tenLevels.maxRssMb, boot.maxRssMb));
  const double render = k.Us("BM_RenderPlayFrame");
  Row("offscreen render of a play frame, 1080x1920", Fmt("%.2f ms", render / 1000), "level frame " + Fmt("%.1f us", k.Us(frame)),
      Ratio(render, k.Us(frame)));
  // The row shows the worst of the five cases, each figure on its own, so the slowest frame and
  // the highest frame count may come from different ones.
  double worstWeb = 0, mostFrames = 0;
  for (int kind = 0; kind <= 4; ++kind) {
    const std::string name = "BM_WebCheckFrame/" + std::to_string(kind);
    worstWeb = std::max(worstWeb, k.Counter(name, "worst_frame_us"));
    mostFrames = std::max(mostFrames, k.Counter(name, "frames"));
  }
  Row("web check, worst frame of 5 hostile servers", Fmt("%.0f us", worstWeb), Fmt("%.0f frames at most", mostFrames),
      "<= 1000 us");
}

}  // namespace

// The in-process start-up: the game made on a fresh persistent store, frames
// until the level select screen shows.
static void BM_StartUp(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("ballpit-bench-start-" + std::to_string(::getpid()));
  double frames = 0;
  bench::ReleaseGrownField();
  for (auto _ : state) {
    // Wiping and refilling the folder is kept out of the measured time, yet happens on each
    // iteration so that no start finds the store of the one before.
    state.PauseTiming();
    fs::remove_all(dir);
    PrepareDataDir(dir);
    state.ResumeTiming();
    app::GameOptions options;
    options.dataDir = dir.string();
    // Destroyed at the end of the loop body while the clock runs, so the figure includes the
    // game's shutdown.
    app::Game game(options);
    int n = 0;
    for (; n < 600 && !AtLevelSelect(game); ++n) game.Step();
    // Overwritten on each iteration, so the counter reports the last start. 600 means the frame
    // limit was reached.
    frames = n;
  }
  fs::remove_all(dir);
  state.counters["frames"] = frames;
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
  platform::Log::SetPrintLevel(platform::LogLevel::Error);
  // The helper modes are handled before the benchmark library sees the arguments, since it would
  // report their options as unrecognized.
  if (argc == 3 && std::strcmp(argv[1], "--boot-only") == 0) return BootOnly(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--play-levels") == 0) return PlayLevels(std::atoi(argv[2]), argv[3]);

  // Removes the flags the library knows from argv; whatever is left over ends the run with code 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Keeper keeper;
  // The keeper stands in for the console reporter, so results are printed as they arrive and kept
  // for the summary.
  benchmark::RunSpecifiedBenchmarks(&keeper);
  benchmark::Shutdown();
  // Nothing ran (a listing, a filter that matches nothing): no whole-process runs and no table.
  if (keeper.results.empty()) return 0;
  // A count of the level row's frames (bench/count_level_frame.sh): its lines alone.
  if (std::getenv("BALLPIT_LEVEL_FRAMES")) return 0;
  bench::ReleaseGrownField();
  Processes p;
  // The quickest of five by time; its memory figure is the one the summary uses.
  p.boot = Fastest(5, [] { return RunSelf({"--boot-only"}); });
  p.tenLevels = RunSelf({"--play-levels", "10"});
  // The headless program runs as many frames as the in-process start needed to reach the level
  // select, so both measure the same stretch.
  const std::string frames = std::to_string(static_cast<int>(keeper.Counter("BM_StartUp", "frames")));
  p.headless = Fastest(5, [&] { return Run(BALLPIT_BINARY, {"--headless", "--frames", frames}, "--data-dir"); });
  // Null means no folder argument. This is the bare cost of starting a process, the floor for the
  // headless start.
  p.bare = Fastest(5, [] { return Run("/bin/true", {}, nullptr); });
  p.cores = app::UsableCores();
  // The two reports differ only in their number of jobs, so their ratio shows what the extra cores
  // bring.
  p.reportOne = Run(BALLPIT_BINARY, {"--headless", "--report", "1-50", "--jobs", "1"}, nullptr);
  p.reportAll = Run(BALLPIT_BINARY, {"--headless", "--report", "1-50", "--jobs", std::to_string(p.cores)}, nullptr);
  PrintSummary(keeper, p);
  return 0;
}
