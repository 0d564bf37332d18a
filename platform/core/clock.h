#pragma once
// The game clock. Frames advance by a fixed frame time (1 / fps); scaled time is
// kept as an integer count of 1/65536 frames, so it never drifts: 120 frames at
// 60 fps and time scale 1 are exactly 2 seconds.
#include <cstdint>

namespace platform {

class GameClock {
 public:
  explicit GameClock(int fps = 60) { SetFps(fps); }
  void SetFps(int fps) { fps_ = fps > 0 ? fps : 60; }
  int Fps() const { return fps_; }

  /// Starts the next frame. The first frame runs at time 0; each later one one
  /// frame time further, scaled by the time scale in force when it begins.
  void BeginFrame();

  /// Scaled seconds at the start of the current frame.
  double TimeD() const { return static_cast<double>(scaledUnits_) / (kUnits * fps_); }
  float Time() const { return static_cast<float>(TimeD()); }
  /// Unscaled seconds at the start of the current frame.
  double UnscaledTime() const { return static_cast<double>(unscaledFrames_) / fps_; }
  /// Scaled seconds between the previous frame's start and this one's (0 while
  /// paused; fixed for the whole frame).
  float DeltaTime() const { return frameDelta_; }
  float UnscaledDeltaTime() const { return 1.0f / static_cast<float>(fps_); }
  /// Frames begun so far; the first frame is 1, 0 before any frame.
  std::uint64_t Frame() const { return frame_; }

  /// An exact point of scaled time: the start of a frame. What happened at
  /// one is timed with Since, never by comparing absolute times.
  using Stamp = std::int64_t;
  Stamp Now() const { return scaledUnits_; }
  /// Scaled seconds from `since` to the start of the current frame: exact for
  /// a whole number of frames, so the same wait ends on the same frame
  /// however long the clock has run.
  double Since(Stamp since) const { return static_cast<double>(scaledUnits_ - since) / (kUnits * fps_); }

  /// 0 freezes the clock, timed tasks and physics; 1 is normal speed. Kept
  /// within [0, kMaxTimeScale]; NaN counts as 0.
  void SetTimeScale(float s);
  float TimeScale() const { return timeScale_; }
  static constexpr float kMaxTimeScale = 100;

  /// A span of `seconds` in clock units (as Now counts them), read as the decimal the float was
  /// written as (14.8f is 14.8 s, exactly 888 frames at 60 fps); negative and
  /// NaN spans are 0, huge ones the longest span the clock can hold.
  std::int64_t UnitsOf(float seconds) const;

 private:
  static constexpr std::int64_t kUnits = 65536;
  int fps_ = 60;
  float timeScale_ = 1;
  float frameDelta_ = 0;
  std::uint64_t frame_ = 0;
  std::int64_t scaledUnits_ = 0;
  std::int64_t unscaledFrames_ = 0;
};

}  // namespace platform
