#pragma once
// The settings panel: music, sound effects, vibration, the colour symbols,
// the aim help and reduce motion, kept in the store, shown on the toggle
// buttons and applied to the platform (the symbols to every
// BallSymbolManager); silences music and haptics while an interstitial ad is up.
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "game/flow/ref_go_manager.h"
#include "platform/core/event.h"

namespace platform {
class AudioSource;
class Image;
}  // namespace platform

namespace game {

class SettingsManager : public platform::Component {
 public:
  static constexpr float MaxMusicVolume = 1.0f;
  static constexpr float MaxSFXVolume = 0.8f;

  Ref<RefGOManager> RGOM;
  std::vector<Ref<platform::AudioSource>> Musics;
  std::array<std::string, 2> MusicSprites, SFXSprites, VibrateSprites, SymbolsSprites, AimHelpSprites,
      ReduceMotionSprites;  // 0 off, 1 on
  Ref<platform::Image> MusicToggleBtnImg, SFXToggleBtnImg, VibrateToggleBtnImg, SymbolsToggleBtnImg,
      AimHelpToggleBtnImg, ReduceMotionToggleBtnImg;
  std::string MusicVolumeKey = "music_volume";
  std::string SFXVolumeKey = "sfx_volume";
  std::string VibrateKey = "vibrate";
  std::string SymbolsKey = "symbols";
  std::string AimHelpKey = "aim_help";
  std::string ReduceMotionKey = "reduce_motion";
  float MusicVolume = MaxMusicVolume;
  float SFXVolume = MaxSFXVolume;
  bool Vibrate = true;
  /// A white shape on each ball colour, for players who tell the colours apart badly.
  bool Symbols = false;
  /// While aiming, an outline around the balls the held ball would join
  /// where it would land; levels 1 to 3 show it whatever this says.
  bool AimHelp = false;
  static constexpr int AimHelpAlwaysLevels = 3;
  /// No transitions, shake or pulsing, for players whom motion troubles. Off
  /// unless the system asks for less motion; applied to the platform
  /// (platform::Application::reduceMotion), where every effect reads it.
  bool ReduceMotion = false;

  void ToggleMusic();
  void ToggleSFX();
  void ToggleVibrate();
  void ToggleSymbols();
  void ToggleAimHelp();
  void ToggleReduceMotion();
  void ApplyMusicVolume();
  void ApplySFXVolume();
  void ApplyVibrate(bool isStartUp);
  void ApplySymbols();
  void ApplyAimHelp();
  void ApplyReduceMotion();
  void SaveMusicVolume();
  void SaveSFXVolume();
  void SaveVibrate();
  void SaveSymbols();
  void SaveAimHelp();
  /// Whether the aim outline shows on the level of index `lvlIdx`.
  bool ShowsAimHelp(int lvlIdx) const { return lvlIdx < AimHelpAlwaysLevels || AimHelp; }
  void SaveReduceMotion();
  void MuteMusicVolume();
  void OnInterstitialOpened() { PrepareForADs(); }
  void OnInterstitialClosed() { ResumeFromADs(); }
  void PrepareForADs();
  void ResumeFromADs();

  /// A volume below the smallest positive float counts as off.
  static bool IsOn(float volume) { return volume >= std::numeric_limits<float>::denorm_min(); }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void SetButtonSprite(const Ref<platform::Image>& img, const std::array<std::string, 2>& sprites, bool on);
  platform::EventId openedId_ = 0, closedId_ = 0;
};

}  // namespace game
