// Jobs run in child processes of their own: results come back by index
// however many run at once, and a job that fails or crashes is reported
// without losing the others.
#include "app/run_apart.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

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
