// ballpit: the game, in its window by default; headless on request or when
// there is no display; or one offscreen frame written as a PNG.
#include <iostream>

#include "app/command_line.h"
#include "app/runner.h"
#include "app/sdl_module.h"
#include "platform/core/log.h"
#include "platform/store/settings_store.h"

int main(int argc, char** argv) {
  std::string error;
  const auto cl = app::ParseCommandLine(argc, argv, error);
  if (!cl) {
    std::cerr << "ballpit: " << error << "\n" << app::kTryHelp << "\n";
    return app::kExitBadCommandLine;
  }
  if (cl->help) {
    std::cout << app::kUsage << "\n";
    return app::kExitOk;
  }
  if (cl->version) {
    std::cout << app::VersionLine() << "\n";
    return app::kExitOk;
  }
  // A normal start prints nothing unless something is wrong.
  platform::Log::SetPrintLevel(cl->verbose ? platform::LogLevel::Info : platform::LogLevel::Warning);
  // A report plays in folders of its own, a replay in memory; every other run
  // holds its data folder.
  std::unique_ptr<platform::DataFolderLock> lock;
  if (cl->report.empty() && cl->replay.empty()) {
    lock = platform::DataFolderLock::Acquire(platform::DefaultDataDir(cl->dataDir), error);
    if (!lock) {
      std::cerr << "ballpit: " << error << "\n";
      return app::kExitGameFailed;
    }
  }
  if (cl->headless || !cl->report.empty()) return app::RunHeadless(*cl, std::cout, std::cerr);
  if (!cl->screenshot.empty()) return app::RunScreenshotModule(*cl, std::cout, std::cerr);
#if defined(__EMSCRIPTEN__)
  // Under node (the page has a main of its own) there is no display to open a window on.
  return app::RunHeadless(*cl, std::cout, std::cerr);
#else
  return app::RunWindowModule(*cl, std::cout, std::cerr);
#endif
}
