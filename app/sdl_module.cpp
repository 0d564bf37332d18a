#include "app/sdl_module.h"

#include <filesystem>
#include <system_error>

#include "app/runner.h"
#include "app/window_runner.h"
#include "ballpit_build_id.h"
#include "platform/core/shared_library.h"

namespace app {
namespace {

struct ModuleFunctions {
  BALLPIT_LIBRARY_FUNCTIONS(BALLPIT_MODULE_FUNCTIONS)
};
using Module = platform::LoadedLibrary<ModuleFunctions>;

/// The module, or nullptr with the reason in `error`. Its build id is read
/// from the file first: the module uses the program's classes, so one built
/// from other sources or with other flags would misread every one of them.
Module* Load(std::string& error) {
#if defined(__EMSCRIPTEN__)
  // The web build links the module into the program: the same build by
  // construction, and nothing to read or load.
  static_cast<void>(error);
  return new Module(BALLPIT_SDL_MODULE);
#else
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  // Beside the program in the build tree; in the library folder once installed.
  const std::filesystem::path built = folder / BALLPIT_SDL_MODULE;
  const std::filesystem::path installed = folder / BALLPIT_SDL_MODULE_INSTALLED / BALLPIT_SDL_MODULE;
  const std::string module = (std::filesystem::exists(built, ec) ? built : installed).string();
  constexpr std::size_t kMaxIdBytes = 256;  // any other id, however long, is another build's
  std::string id, why;
  if (!platform::ReadElfSection(module, BALLPIT_BUILD_ID_SECTION, kMaxIdBytes, id, why)) {
    error = "cannot load the window module " + module + ": " + why;
    return nullptr;
  }
  // The id ends at its terminating zero: AddressSanitizer pads the section after it.
  const std::size_t end = id.find('\0');
  if (end == std::string::npos || id.substr(0, end) != BALLPIT_BUILD_ID) {
    error = "the window module " + module + " is from another build of ballpit";
    return nullptr;
  }
  auto* loaded = new Module(module);
  if (loaded->found()) return loaded;
  error = "cannot load the window module: " + loaded->error();
  delete loaded;
  return nullptr;
#endif
}

/// The module, loaded at the first call and kept for the rest of the process
/// (the game's objects use its code); nullptr with the reason in `error`.
const Module* Loaded(std::string& error) {
  static std::string why;
  static Module* const module = Load(why);
  error = why;
  return module;
}

}  // namespace

int RunWindowModule(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  std::string error;
  if (const Module* module = Loaded(error)) return module->ballpit_run_window(cl, out, err);
  err << "ballpit: " << error << "; running headless\n";
  return RunHeadless(cl, out, err);
}

int RunScreenshotModule(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  std::string error;
  if (const Module* module = Loaded(error)) return module->ballpit_run_screenshot(cl, out, err);
  err << "ballpit: " << error << "\n";
  return kExitGameFailed;
}

}  // namespace app
