#pragma once
// The game clock. Frames advance by a fixed frame time (1 / fps); time is kept
// as an integer count of a fixed fraction of a second, of which a frame at
// every common rate (24 to 360 fps) is a whole number, so it never drifts: 120
// frames at 60 fps and time scale 1 are exactly 2 seconds. The frame rate may
// change at any time: waits and stamps already taken keep their length.
#include <cstdint>

namespace platform {

class GameClock {
 public:
  explicit GameClock(int fps = 60) { SetFps(fps); }
  /// From the next frame on.
  void SetFps(int fps) { fps_ = fps > 0 ? fps : 60; }
  int Fps() const { return fps_; }

  /// Starts the next frame. The first frame runs at time 0; each later one one
  /// frame time further, scaled by the time scale in force when it begins.
  void BeginFrame();

  /// Scaled seconds at the start of the current frame.
  double TimeD() const { return static_cast<double>(scaledUnits_) / kUnitsPerSecond; }
  float Time() const { return static_cast<float>(TimeD()); }
  /// Unscaled seconds at the start of the current frame.
  double UnscaledTime() const { return static_cast<double>(unscaledUnits_) / kUnitsPerSecond; }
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
  double Since(Stamp since) const { return static_cast<double>(scaledUnits_ - since) / kUnitsPerSecond; }

  /// 0 freezes the clock, timed tasks and physics; 1 is normal speed. Kept
  /// within [0, kMaxTimeScale]; NaN counts as 0.
  void SetTimeScale(float s);
  float TimeScale() const { return timeScale_; }
  static constexpr float kMaxTimeScale = 100;

  /// A span of `seconds` in clock units (as Now counts them), read as the decimal the float was
  /// written as (14.8f is 14.8 s, exactly 888 frames at 60 fps) and kept to
  /// 1/65536 of a 60 fps frame; negative and NaN spans are 0, huge ones the
  /// longest span the clock can hold.
  std::int64_t UnitsOf(float seconds) const;

 private:
  // A frame is kFrameParts parts (time scales are kept to one part), and a
  // second kRates parts at every rate dividing it: 39,600 is the least
  // multiple of 24, 25, 30, 48, 50, 60, 72, 75, 90, 100, 120, 144, 165, 240
  // and 360. At other rates each frame is rounded up to a unit, so a span of
  // whole frames still ends on its frame (62 frames at 62 fps reach 1 s).
  static constexpr std::int64_t kFrameParts = 65536;
  static constexpr std::int64_t kRates = 39600;
  static constexpr std::int64_t kUnitsPerSecond = kFrameParts * kRates;
  // Spans are kept to a part of a 60 fps frame, as waits always were.
  static constexpr std::int64_t kSpanGrain = kRates / 60;
  /// Units of one frame at the current rate, scaled by `parts` of kFrameParts.
  std::int64_t FrameUnits(std::int64_t parts) const { return (parts * kRates + fps_ - 1) / fps_; }
  int fps_ = 60;
  float timeScale_ = 1;
  float frameDelta_ = 0;
  std::uint64_t frame_ = 0;
  std::int64_t scaledUnits_ = 0;
  std::int64_t unscaledUnits_ = 0;
};

}  // namespace platform
