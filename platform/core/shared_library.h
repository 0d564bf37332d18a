#pragma once
// A shared library loaded by name while the program runs (dlopen), for the
// libraries only some runs need: a run that never asks for one loads neither
// it nor what it depends on.
#include <cstddef>
#include <string>

namespace platform {

class SharedLibrary {
 public:
  /// Loads `file` (a library's name, found as the dynamic loader finds it, or
  /// a path), its symbols kept to itself; check `loaded()`.
  explicit SharedLibrary(const std::string& file);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  /// Why it could not be loaded, or why the last `Find` failed (the loader's words).
  const std::string& error() const { return error_; }

  /// Points `function` at the library's `name`; false (and `function` null) when it has none.
  template <typename F>
  bool Find(F& function, const char* name) {
    function = reinterpret_cast<F>(Address(name));
    return function != nullptr;
  }

 private:
  void* Address(const char* name);
  void* handle_ = nullptr;
  std::string error_;
};

/// Reads section `name` of the ELF file `file` (a library or program of this
/// machine's kind) into `contents`, without loading it: a stamp it carries is
/// read before any of its code runs, as loading runs its constructors. False,
/// with `why`, when the file cannot be read, is of no such kind, or has no
/// such section (or one larger than `maxBytes`).
bool ReadElfSection(const std::string& file, const std::string& name, std::size_t maxBytes, std::string& contents,
                    std::string& why);

// The functions the program takes from one library are listed once, each
// name written once, in a list macro of X(function) entries:
//
//   #define TTF_FUNCTIONS(X) X(TTF_Init) X(TTF_Quit)
//   struct TtfFunctions { BALLPIT_LIBRARY_FUNCTIONS(TTF_FUNCTIONS) };
//   LoadedLibrary<TtfFunctions> ttf{"libSDL2_ttf-2.0.so.0"};
//   if (ttf.found()) ttf.TTF_Init();
//
// The list makes the table (one pointer per function, typed by the
// function's declaration in the library's header and named as the function
// is, so that a call reads as the library's own), the loader that fills it,
// and the check that the library has every function.
//
// The web build has no dlopen: its libraries are linked in, and the same
// table points at their functions (the library counts as loaded).
#define BALLPIT_LIBRARY_POINTER(function) decltype(&::function) function = nullptr;
#if defined(__EMSCRIPTEN__)
#define BALLPIT_LIBRARY_FIND(function) &&(static_cast<void>(library), function = &::function, true)
#else
#define BALLPIT_LIBRARY_FIND(function) &&library.Find(function, #function)
#endif
#define BALLPIT_LIBRARY_FUNCTIONS(LIST)                                    \
  LIST(BALLPIT_LIBRARY_POINTER)                                            \
  /** Fills the table from `library`; false when a function is missing. */ \
  bool FindIn(::platform::SharedLibrary& library) { return true LIST(BALLPIT_LIBRARY_FIND); }

/// A library with the table `Functions` (made by BALLPIT_LIBRARY_FUNCTIONS)
/// filled from it; the functions may be called once `found()`.
template <typename Functions>
class LoadedLibrary : public Functions {
 public:
  explicit LoadedLibrary(const std::string& file) : library_(file), found_(Functions::FindIn(library_)) {}

  /// Loaded, with every function of the list.
  bool found() const { return found_; }
  bool loaded() const { return library_.loaded(); }
  /// Why it could not be loaded, or the function it lacks (the loader's words).
  const std::string& error() const { return library_.error(); }

 private:
  SharedLibrary library_;
  bool found_;
};

}  // namespace platform
