#pragma once
// Box2D's settings (read by its b2_settings.h under B2_USER_SETTINGS), the
// library's defaults but for two things:
// - every heap block it takes goes through the engine's kept blocks
//   (platform/physics/box2d_blocks.h);
// - its sinf, cosf and atan2f (b2Rot, the revolute joint, the rope) are the
//   engine's exact ones (platform/core/trig.h), so a world steps to the same
//   bits whatever C library the program runs on.
// C++11, as Box2D is built.
#include <math.h>  // declared before the names are taken over below
#include <stdarg.h>
#include <stdint.h>

#include "platform/core/trig.h"
#include "platform/physics/box2d_blocks.h"

#define sinf(x) ::platform::Sin(x)
#define cosf(x) ::platform::Cos(x)
#define atan2f(y, x) ::platform::Atan2(y, x)

#define b2_lengthUnitsPerMeter 1.0f
#define b2_maxPolygonVertices 8

struct b2BodyUserData {
  uintptr_t pointer = 0;
};
struct b2FixtureUserData {
  uintptr_t pointer = 0;
};
struct b2JointUserData {
  uintptr_t pointer = 0;
};

inline void* b2Alloc(int32 size) { return platform::box2d_blocks::Take(static_cast<size_t>(size)); }
inline void b2Free(void* mem) { platform::box2d_blocks::Give(mem); }

/// Box2D's own logging (its world dump), to standard output.
B2_API void b2Log_Default(const char* string, va_list args);
inline void b2Log(const char* string, ...) {
  va_list args;
  va_start(args, string);
  b2Log_Default(string, args);
  va_end(args);
}
