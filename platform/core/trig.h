#pragma once
// Trigonometry in single precision by the engine's own arithmetic, for the
// physics and everything that decides a play: the same bits from every
// compiler, C library and platform (C libraries differ by a unit in the last
// place on some inputs), within a unit in the last place of the true value.
// Box2D calls these too (physics/box2d_settings/b2_user_settings.h), so this
// header stays C++11.
namespace platform {

float Sin(float radians);
float Cos(float radians);
/// The angle of (x, y) from the x axis, in [-pi, pi], with the C library's
/// signs of zero and infinities.
float Atan2(float y, float x);
/// The angle in [-pi/2, pi/2] whose sine is `s`; not a number outside [-1, 1].
float Asin(float s);

}  // namespace platform
