// ballpit: the game. Without a window backend or a display it runs headless.
#include <iostream>

#include "app/autoplay.h"
#include "app/command_line.h"
#include "app/runner.h"

int main(int argc, char** argv) {
  std::string error;
  const auto cl = app::ParseCommandLine(argc, argv, error);
  if (!cl) {
    std::cerr << "ballpit: " << error << "\n" << app::kUsage << "\n";
    return app::kExitBadCommandLine;
  }
  if (cl->help) {
    std::cout << app::kUsage << "\n";
    return app::kExitOk;
  }
  if (cl->autoplay > 0 || !cl->report.empty()) return app::RunBot(*cl, std::cout, std::cerr);
  if (!cl->headless) std::cerr << "ballpit: this build has no window yet; running headless\n";
  return app::RunHeadless(*cl, std::cout, std::cerr);
}
