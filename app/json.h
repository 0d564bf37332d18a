#pragma once
// The runner's JSON writer is the engine's (the analytics file uses it too).
#include "platform/json.h"

namespace app {
using platform::JsonObject;
}  // namespace app
