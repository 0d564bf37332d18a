// Jobs run in child processes of their own: results come back by index
// however many run at once, and a job that fails or crashes is reported
// without losing the others.
#include "app/run_apart.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/temp_dir.h"

namespace {

bool Job(int index, std::string& text) {
  switch (index) {
    case 2:
      text = "no level here";
      return false;
    case 3:
      std::raise(SIGKILL);  // dies at once, as a crash does, whatever a sanitizer catches
      return true;
    case 4:
      std::_Exit(7);
    default:
      text = std::string(static_cast<size_t>(index) * 30000, 'x') + std::to_string(index);  // more than a pipe holds
      return true;
  }
}

}  // namespace

TEST(RunApartTest, EachJobReportedByIndexWhateverBecameOfTheOthers) {
  for (int jobs : {1, 3, 8}) {
    const app::ApartRun run = app::RunApart(6, jobs, Job);
    EXPECT_EQ(run.stopped, "");
    ASSERT_EQ(run.results.size(), 6u);
    for (const std::optional<app::JobResult>& result : run.results) ASSERT_TRUE(result.has_value());
    for (int i : {0, 1, 5}) {
      EXPECT_TRUE(run.results[static_cast<size_t>(i)]->ok) << jobs << " at once, job " << i;
      EXPECT_EQ(run.results[static_cast<size_t>(i)]->text,
                std::string(static_cast<size_t>(i) * 30000, 'x') + std::to_string(i));
    }
    EXPECT_FALSE(run.results[2]->ok);
    EXPECT_EQ(run.results[2]->text, "no level here");
    EXPECT_FALSE(run.results[3]->ok);
    EXPECT_EQ(run.results[3]->text, "crashed: signal 9 (Killed)");
    EXPECT_FALSE(run.results[4]->ok);
    EXPECT_EQ(run.results[4]->text, "ended with code 7 and no result");
  }
}

// More jobs at once than the cores the process may use are not started: on
// one core the jobs run one after the other, however many are asked for.
TEST(RunApartTest, NoMoreAtOnceThanTheUsableCores) {
  cpu_set_t all, one;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(app::UsableCores(), 1);
  testing_harness::TempDir dir;
  const std::string running = (dir.path() / "running").string();
  // Each job holds a file only one may hold, for long enough that jobs
  // started together would meet there.
  const app::ApartRun run = app::RunApart(4, 4, [&](int, std::string& text) {
    const int fd = ::open(running.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (fd < 0) {
      text = "another job was running";
      return false;
    }
    ::usleep(50000);
    ::close(fd);
    ::unlink(running.c_str());
    return true;
  });
  ::sched_setaffinity(0, sizeof all, &all);
  for (const std::optional<app::JobResult>& r : run.results) {
    ASSERT_TRUE(r.has_value()) << run.stopped;
    EXPECT_TRUE(r->ok) << r->text;
  }
}

// A child forked from a process of many threads has only the forking one, and
// a lock another held stays locked in it for good: nothing is forked then.
TEST(RunApartTest, NothingIsForkedFromAProcessOfManyThreads) {
  testing_harness::TempDir dir;
  int release[2];
  ASSERT_EQ(::pipe(release), 0);
  std::thread other([&] {
    char c;
    while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
    }
  });
  const app::ApartRun run = app::RunApart(3, 3, [&](int index, std::string&) {
    ::close(::open((dir.path() / std::to_string(index)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    return true;
  });
  ::close(release[1]);
  other.join();
  ::close(release[0]);
  // Two threads, or more where a sanitizer keeps one of its own.
  EXPECT_EQ(run.stopped.rfind("cannot run the jobs apart: this process runs ", 0), 0u) << run.stopped;
  EXPECT_NE(run.stopped.find(" threads, and a child forked from it would have only one"), std::string::npos)
      << run.stopped;
  ASSERT_EQ(run.results.size(), 3u);
  for (const std::optional<app::JobResult>& r : run.results) EXPECT_FALSE(r.has_value());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// When waiting for the children fails (here: a child lowers this process's
// limit on open files below the children it polls), the run stops with the
// reason, ends the children still running and leaves none behind.
TEST(RunApartTest, AFailedWaitStopsTheRunAndEndsTheChildren) {
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  ::alarm(60);  // a run that never stops fails here, not at the suite's time limit
  const app::ApartRun run = app::RunApart(2, 2, [&files](int index, std::string& text) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
    if (index == 1) ::pause();           // ended by the run, or by the test's end
    const rlimit none{0, files.rlim_max};
    if (::prlimit(::getppid(), RLIMIT_NOFILE, &none, nullptr) != 0) {
      text = std::string("cannot lower the limit: ") + std::strerror(errno);
      return false;
    }
    text = "lowered";  // wakes the parent, whose next poll fails
    return true;
  });
  ::alarm(0);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
  EXPECT_EQ(run.stopped, "cannot wait for the jobs: Invalid argument");
  for (const std::optional<app::JobResult>& r : run.results)
    EXPECT_FALSE(r.has_value()) << (r ? r->text : "");
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}
