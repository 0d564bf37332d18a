#pragma once
// A shared library loaded by name while the program runs (dlopen), for the
// libraries only some runs need: a run that never asks for one loads neither
// it nor what it depends on.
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

}  // namespace platform
