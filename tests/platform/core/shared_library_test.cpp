// Libraries loaded by name: a list of functions fills its table from the
// library or names the function the library lacks.
#include "platform/core/shared_library.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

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

}  // namespace
