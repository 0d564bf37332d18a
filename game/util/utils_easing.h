/*
 * Gives polynomial curves of degree two to five as pure functions without state. The out forms are
 * the in forms mirrored through (0.5, 0.5), and the in-out forms join a half-scale copy of both at
 * that point.
 */
#pragma once
// Easing curves: each maps 0 to 0 and 1 to 1 and does not clamp t. The in-out
// forms take their first branch below t = 0.5.
namespace game {

class UtilsEasing {
 public:
  static float EaseInQuad(float t) { return t * t; }
  static float EaseOutQuad(float t) { return (2 - t) * t; }
  static float EaseInOutQuad(float t) { return t < 0.5f ? 2 * t * t : (4 - 2 * t) * t - 1; }
  static float EaseInCubic(float t) { return t * t * t; }
  static float EaseOutCubic(float t) {
    const float u = t - 1;
    return u * u * u + 1;
  }
  static float EaseInOutCubic(float t) {
    // The second product equals 4 * (t - 1)^3 + 1: at 0.75 it is -0.25 * 0.25 + 1 = 0.9375.
    return t < 0.5f ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
  }
  static float EaseInQuart(float t) { return t * t * t * t; }
  static float EaseOutQuart(float t) {
    const float u = t - 1;
    return 1 - u * u * u * u;
  }
  static float EaseInOutQuart(float t) {
    const float u = t - 1;
    return t < 0.5f ? 8 * t * t * t * t : 1 - 8 * u * u * u * u;
  }
  static float EaseInQuint(float t) { return t * t * t * t * t; }
  static float EaseOutQuint(float t) {
    // u is negative below t = 1 and an odd power keeps its sign, so the term is added here where
    // the quartic form subtracts it.
    const float u = t - 1;
    return 1 + u * u * u * u * u;
  }
  static float EaseInOutQuint(float t) {
    const float u = t - 1;
    return t < 0.5f ? 16 * t * t * t * t * t : 1 + 16 * u * u * u * u * u;
  }
};

}  // namespace game
