#include "app/sdl_module.h"

#include <filesystem>
#include <system_error>

#include "app/runner.h"
#include "app/window_runner.h"
#include "platform/core/shared_library.h"

namespace app {
namespace {

/// One of the module's runs, or nullptr with the reason in `error`.
ModuleRun FindRun(const char* name, std::string& error) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  // Beside the program in the build tree; in the library folder once installed.
  const std::filesystem::path built = folder / BALLPIT_SDL_MODULE;
  const std::filesystem::path installed = folder / BALLPIT_SDL_MODULE_INSTALLED / BALLPIT_SDL_MODULE;
  const std::filesystem::path& module = std::filesystem::exists(built, ec) ? built : installed;
  // Kept loaded for the rest of the process: the game's objects use its code.
  static platform::SharedLibrary* const library = new platform::SharedLibrary(module.string());
  ModuleRun run = nullptr;
  if (!library->loaded())
    error = "cannot load the window module: " + library->error();
  else if (!library->Find(run, name))
    error = std::string("the window module has no ") + name;
  return run;
}

}  // namespace

int RunWindowModule(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  std::string error;
  const ModuleRun run = FindRun(kRunWindowName, error);
  if (run) return run(cl, out, err);
  err << "ballpit: " << error << "; running headless\n";
  return RunHeadless(cl, out, err);
}

int RunScreenshotModule(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  std::string error;
  const ModuleRun run = FindRun(kRunScreenshotName, error);
  if (run) return run(cl, out, err);
  err << "ballpit: " << error << "\n";
  return kExitGameFailed;
}

}  // namespace app
