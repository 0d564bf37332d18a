// Libraries loaded by name: a list of functions fills its table from the
// library or names the function the library lacks; a section of a file is
// read without loading it, and a file that is no library says so.
#include "platform/core/shared_library.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "app/window_runner.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

// Declared, and defined by no library.
extern "C" int ballpit_function_no_library_has(int);

namespace {

#define PRESENT_FUNCTIONS(X) X(TTF_Linked_Version) X(TTF_WasInit)
struct Present {
  BALLPIT_LIBRARY_FUNCTIONS(PRESENT_FUNCTIONS)
};
#define LACKING_FUNCTIONS(X) X(TTF_Linked_Version) X(ballpit_function_no_library_has) X(TTF_WasInit)
struct Lacking {
  BALLPIT_LIBRARY_FUNCTIONS(LACKING_FUNCTIONS)
};

TEST(SharedLibraryTest, AListFillsItsTableFromTheLibraryOrNamesTheFunctionItLacks) {
  const platform::LoadedLibrary<Present> ttf("libSDL2_ttf-2.0.so.0");
  ASSERT_TRUE(ttf.found()) << ttf.error();
  EXPECT_EQ(ttf.TTF_Linked_Version()->major, SDL_TTF_MAJOR_VERSION);
  EXPECT_EQ(ttf.TTF_WasInit(), ::TTF_WasInit());  // the library the program links, loaded once

  const platform::LoadedLibrary<Lacking> lacking("libSDL2_ttf-2.0.so.0");
  EXPECT_TRUE(lacking.loaded());
  EXPECT_FALSE(lacking.found());
  EXPECT_NE(lacking.error().find("ballpit_function_no_library_has"), std::string::npos) << lacking.error();

  const platform::LoadedLibrary<Present> none("libballpit-no-such-library.so");
  EXPECT_FALSE(none.loaded());
  EXPECT_FALSE(none.found());
  EXPECT_NE(none.error().find("libballpit-no-such-library.so"), std::string::npos) << none.error();
}

TEST(SharedLibraryTest, ASectionIsReadFromTheFileAndAFileThatIsNoLibrarySaysSo) {
  const fs::path module = fs::path(BALLPIT_BUILD_DIR) / "libballpit_sdl.so";
  std::string id, why;
  ASSERT_TRUE(platform::ReadElfSection(module.string(), BALLPIT_BUILD_ID_SECTION, 256, id, why)) << why;
  // 32 hex digits and their terminating zero (AddressSanitizer pads the section with more zeros).
  ASSERT_GE(id.size(), 33u) << id;
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), 32u) << id;
  EXPECT_EQ(id.find_first_not_of('\0', 32), std::string::npos) << id;

  testing_harness::TempDir dir;
  std::ifstream in(module, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 8192u);
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    const char* contents;  // written to the file first, unless null
    std::string path;
    std::size_t maxBytes;
    const char* says;
  } cases[] = {
      {"none", nullptr, (dir.path() / "none").string(), 64, "No such file or directory"},
      {"a folder", nullptr, dir.path().string(), 64, "it is a folder"},
      {"a FIFO", nullptr, fifo.string(), 64, "it is not a regular file"},
      {"empty", "", "", 64, "it is no library of this machine"},
      {"text", "not a library at all, only words in a file of some length\n", "", 64,
       "it is no library of this machine"},
      {"cut short", "head", "", 64, "its section table is cut short"},
      {"no such section", nullptr, module.string(), 256, "it has no readable section .no_such"},
      {"too large", nullptr, module.string(), 32, "it has no readable section .ballpit_build_id"},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    if (c.contents) {
      path = (dir.path() / c.name).string();
      // "head": the module's first 4 KiB, its headers without the sections at its end.
      std::ofstream(path, std::ios::binary) << (std::string(c.contents) == "head" ? bytes.substr(0, 4096) : c.contents);
    }
    const char* section = std::string(c.name) == "no such section" ? ".no_such" : BALLPIT_BUILD_ID_SECTION;
    std::string contents = "left over";
    EXPECT_FALSE(platform::ReadElfSection(path, section, c.maxBytes, contents, why)) << c.name;
    EXPECT_EQ(why, c.says) << c.name;
    EXPECT_EQ(contents, "") << c.name;
  }
}

}  // namespace
