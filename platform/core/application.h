#pragma once
// The application facade: frame-rate and screen policy, the platform we run on.
#include <functional>
#include <utility>

namespace platform {

enum class RuntimePlatform { LinuxPlayer, WindowsPlayer, OSXPlayer, Android, IPhonePlayer };

class Application {
 public:
  /// Screen-sleep timeout value meaning "never dim the screen".
  static constexpr int kNeverSleep = -1;

  /// Frames per second the game asks for; -1 is the platform default. The
  /// window paces itself by it; headless runs use their fixed frame time.
  int targetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  /// Seconds of no input before the screen dims, or kNeverSleep.
  int sleepTimeout() const { return sleepTimeout_; }
  void SetSleepTimeout(int seconds) { sleepTimeout_ = seconds; }

  RuntimePlatform platform() const { return platform_; }
  void SetPlatform(RuntimePlatform p) { platform_ = p; }
  /// True only in a development editor; never for the shipped program.
  bool isEditor() const { return isEditor_; }
  void SetIsEditor(bool e) { isEditor_ = e; }
  /// Switches full screen on or off where the game offers it itself (a
  /// browser's, from the settings); empty where the window's own key does it.
  const std::function<void()>& fullscreenToggle() const { return fullscreenToggle_; }
  void SetFullscreenToggle(std::function<void()> toggle) { fullscreenToggle_ = std::move(toggle); }

  /// The system asks for less motion (an accessibility setting). A backend
  /// that can tell sets it before the scene starts: a browser by its
  /// `prefers-reduced-motion` media query. SDL 2.26 has no such query, so on
  /// the desktop it stays false.
  bool systemPrefersReducedMotion() const { return systemPrefersReducedMotion_; }
  void SetSystemPrefersReducedMotion(bool r) { systemPrefersReducedMotion_ = r; }
  /// Motion is reduced (the player's setting, applied): transitions show
  /// their end at once, and looping animations stand at their start.
  bool reduceMotion() const { return reduceMotion_; }
  void SetReduceMotion(bool r) { reduceMotion_ = r; }

 private:
  int targetFrameRate_ = -1;
  int sleepTimeout_ = 0;
  RuntimePlatform platform_ = RuntimePlatform::LinuxPlayer;
  bool isEditor_ = false;
  bool systemPrefersReducedMotion_ = false;
  bool reduceMotion_ = false;
  std::function<void()> fullscreenToggle_;
};

}  // namespace platform
