// Jobs run in child processes of their own: results come back by index
// however many run at once, and a job that fails or crashes is reported
// without losing the others.
#include "app/run_apart.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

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
    const std::vector<app::JobResult> results = app::RunApart(6, jobs, Job);
    ASSERT_EQ(results.size(), 6u);
    for (int i : {0, 1, 5}) {
      EXPECT_TRUE(results[static_cast<size_t>(i)].ok) << jobs << " at once, job " << i;
      EXPECT_EQ(results[static_cast<size_t>(i)].text, std::string(static_cast<size_t>(i) * 30000, 'x') + std::to_string(i));
    }
    EXPECT_FALSE(results[2].ok);
    EXPECT_EQ(results[2].text, "no level here");
    EXPECT_FALSE(results[3].ok);
    EXPECT_EQ(results[3].text, "crashed: signal 9 (Killed)");
    EXPECT_FALSE(results[4].ok);
    EXPECT_EQ(results[4].text, "ended with code 7 and no result");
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
  const std::vector<app::JobResult> results = app::RunApart(4, 4, [&](int, std::string& text) {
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
  for (const app::JobResult& r : results) EXPECT_TRUE(r.ok) << r.text;
}
