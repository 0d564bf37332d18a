// The window module's build id, in a section of its own (app/window_runner.h).
#include "app/window_runner.h"
#include "ballpit_build_id.h"

extern "C" {
__attribute__((used, section(BALLPIT_BUILD_ID_SECTION))) extern const char ballpit_build_id[] = BALLPIT_BUILD_ID;
}
