// Private folders in a shared one, and removing a tree without following links.
#include "platform/core/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Both calls run against real files in a temporary shared folder that each test makes for itself.
// One test makes two folders with the same prefix and reads back their names, kind and mode. The
// other sets a victim folder beside the tree and links to it from several depths, so a removal
// that followed a link would show as a missing victim file.
TEST(PrivateFolderTest, EachIsFreshAndItsOwnersAlone) {
  testing_harness::TempDir shared;
  std::string why;
  const fs::path a = platform::MakePrivateFolder(shared.path(), "ballpit-report-", why);
  const fs::path b = platform::MakePrivateFolder(shared.path(), "ballpit-report-", why);
  ASSERT_FALSE(a.empty()) << why;
  ASSERT_FALSE(b.empty()) << why;
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), shared.path());
  EXPECT_EQ(a.filename().string().rfind("ballpit-report-", 0), 0u) << a;
  struct stat st {};
  ASSERT_EQ(::lstat(a.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // st_mode also holds the file type, so the mask keeps just the permission bits: a folder's
  // 040700 compares as 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(platform::MakePrivateFolder(shared.path() / "none", "x-", why).empty());
  EXPECT_FALSE(why.empty());
}

TEST(PrivateFolderTest, RemovingATreeRemovesItsLinksAndNothingTheyLeadTo) {
  testing_harness::TempDir shared;
  const fs::path victim = shared.path() / "victim", tree = shared.path() / "tree";
  fs::create_directories(victim / "1");
  std::ofstream(victim / "1" / "important.txt") << "keep\n";
  std::ofstream(victim / "notes.txt") << "keep\n";
  fs::create_directories(tree / "level" / "deeper");
  std::ofstream(tree / "level" / "settings.sqlite3") << "x";
  fs::create_directory_symlink(victim, tree / "level" / "1");
  fs::create_directory_symlink(victim / "1", tree / "level" / "deeper" / "to-folder");
  fs::create_symlink(victim / "notes.txt", tree / "to-file");
  // Opening a FIFO to read can block until a writer comes, so a removal that opened its entries
  // might hang here.
  ASSERT_EQ(::mkfifo((tree / "fifo").c_str(), 0600), 0);

  EXPECT_TRUE(platform::RemoveTree(tree));
  // symlink_status looks at the name itself; plain exists would miss a link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::exists(victim / "1" / "important.txt"));
  EXPECT_TRUE(fs::exists(victim / "notes.txt"));

  // A link given as the tree itself is removed, not what it leads to.
  fs::create_directory_symlink(victim, shared.path() / "link");
  EXPECT_TRUE(platform::RemoveTree(shared.path() / "link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(shared.path() / "link")));
  EXPECT_TRUE(fs::exists(victim / "1" / "important.txt"));
  // A tree that is already absent counts as removed.
  EXPECT_TRUE(platform::RemoveTree(shared.path() / "never-there"));
}

}  // namespace
