/*
 * Holds the player's settings and carries them to the buttons, audio, haptics, ball symbols and
 * motion preference. Start loads every value before applying any; after that each toggle changes
 * its field, saves it and applies it, in that order. The fields stay the truth while an ad plays:
 * preparing for one silences the outputs only, and resuming applies the fields again.
 */
#include "game/settings/settings_manager.h"

#include <algorithm>

#include "game/services/ads_manager.h"
#include "game/settings/ball_symbol_manager.h"
#include "game/settings/haptic_feedback_manager.h"
#include "platform/device/audio.h"
#include "platform/device/haptics.h"
#include "platform/store/settings_store.h"
#include "platform/ui/ui.h"

namespace game {

void SettingsManager::Start() {
  // Sound effects are switched through the listener's volume, so the music must ignore it or
  // muting the effects would silence both.
  for (const auto& music : Musics)
    if (music) music->ignoreListenerVolume = true;
  platform::SettingsStore& store = engine().settings();
  std::vector<std::pair<std::string_view, float>> missing;  // written together: one commit
  // A stored volume is clamped to 0..max for use, without rewriting the store. A missing one
  // starts at max and is queued for the single write below.
  auto loadVolume = [&](const std::string& key, float max) {
    if (store.HasKey(key)) return std::clamp(store.GetFloat(key), 0.0f, max);
    missing.emplace_back(key, max);
    return max;
  };
  MusicVolume = loadVolume(MusicVolumeKey, MaxMusicVolume);
  SFXVolume = loadVolume(SFXVolumeKey, MaxSFXVolume);
  store.SetFloats(missing);
  // With nothing stored, vibration starts off on Android and on elsewhere. The default is not
  // written; only a toggle stores it.
  Vibrate = store.HasKey(VibrateKey) ? store.GetInt(VibrateKey) != 0
                                     : engine().application().platform() != platform::RuntimePlatform::Android;
  Symbols = store.HasKey(SymbolsKey) && store.GetInt(SymbolsKey) != 0;
  AimHelp = store.HasKey(AimHelpKey) && store.GetInt(AimHelpKey) != 0;
  // The system's wish is the default and is not stored: it may change.
  ReduceMotion = store.HasKey(ReduceMotionKey) ? store.GetInt(ReduceMotionKey) != 0
                                               : engine().application().systemPrefersReducedMotion();
  ApplyMusicVolume();
  ApplySFXVolume();
  ApplyVibrate(true);
  ApplySymbols();
  ApplyAimHelp();
  ApplyReduceMotion();
  // The handlers capture this, so the ids are kept for OnDestroy to remove them before the object
  // goes.
  openedId_ = AdsManager::OnInterstitialOpened(engine()).Add([this] { OnInterstitialOpened(); });
  closedId_ = AdsManager::OnInterstitialClosed(engine()).Add([this] { OnInterstitialClosed(); });
}

void SettingsManager::OnDestroy() {
  AdsManager::OnInterstitialOpened(engine()).Remove(openedId_);
  AdsManager::OnInterstitialClosed(engine()).Remove(closedId_);
}

void SettingsManager::ToggleMusic() {
  // A toggle knows only silence and full: a stored level in between that counts as on goes to 0,
  // and the next toggle brings back the maximum, not the old level.
  MusicVolume = IsOn(MusicVolume) ? 0 : MaxMusicVolume;
  SaveMusicVolume();
  ApplyMusicVolume();
}

void SettingsManager::ToggleSFX() {
  SFXVolume = IsOn(SFXVolume) ? 0 : MaxSFXVolume;
  SaveSFXVolume();
  ApplySFXVolume();
}

void SettingsManager::ToggleVibrate() {
  Vibrate = !Vibrate;
  SaveVibrate();
  ApplyVibrate(false);
}

void SettingsManager::ToggleSymbols() {
  Symbols = !Symbols;
  SaveSymbols();
  ApplySymbols();
}

void SettingsManager::ToggleAimHelp() {
  AimHelp = !AimHelp;
  SaveAimHelp();
  ApplyAimHelp();
}

void SettingsManager::ToggleReduceMotion() {
  ReduceMotion = !ReduceMotion;
  SaveReduceMotion();
  ApplyReduceMotion();
}

// Index 0 of the pair is the off picture, index 1 the on picture. A button without an image is
// skipped, so the setting still works without it.
void SettingsManager::SetButtonSprite(const Ref<platform::Image>& img, const std::array<std::string, 2>& sprites, bool on) {
  if (img) img->sprite = sprites[on ? 1 : 0];
}

void SettingsManager::ApplyMusicVolume() {
  SetButtonSprite(MusicToggleBtnImg, MusicSprites, IsOn(MusicVolume));
  for (const auto& music : Musics)
    if (music) music->volume = MusicVolume;
}

void SettingsManager::ApplySFXVolume() {
  SetButtonSprite(SFXToggleBtnImg, SFXSprites, IsOn(SFXVolume));
  if (auto* audio = engine().Service<platform::AudioDevice>()) audio->SetListenerVolume(SFXVolume);
}

// The library is switched on before the cue is played, as its switch silences cues. The cue
// confirms a player's own toggle; isStartUp holds it back whenever the setting is merely restored.
void SettingsManager::ApplyVibrate(bool isStartUp) {
  if (auto* haptics = engine().Service<platform::Haptics>()) haptics->SetEnabled(Vibrate);
  SetButtonSprite(VibrateToggleBtnImg, VibrateSprites, Vibrate);
  if (Vibrate && !isStartUp) HapticFeedbackManager::PlayHaptic_Selection(engine());
}

void SettingsManager::ApplySymbols() {
  SetButtonSprite(SymbolsToggleBtnImg, SymbolsSprites, Symbols);
  // Every shape there is, pooled and hidden ones included: those follow again when shown.
  std::vector<BallSymbolManager*> symbols;
  for (const auto& root : scene().roots()) root->GetComponentsInChildren<BallSymbolManager>(symbols, true);
  for (BallSymbolManager* s : symbols) s->ApplySymbols();
}

void SettingsManager::ApplyAimHelp() { SetButtonSprite(AimHelpToggleBtnImg, AimHelpSprites, AimHelp); }

void SettingsManager::ApplyReduceMotion() {
  SetButtonSprite(ReduceMotionToggleBtnImg, ReduceMotionSprites, ReduceMotion);
  // Also passes on the system's preference when the player has stored no choice, since the field
  // already holds it.
  engine().application().SetReduceMotion(ReduceMotion);
}

void SettingsManager::SaveMusicVolume() { engine().settings().SetFloat(MusicVolumeKey, MusicVolume); }
void SettingsManager::SaveSFXVolume() { engine().settings().SetFloat(SFXVolumeKey, SFXVolume); }
void SettingsManager::SaveVibrate() { engine().settings().SetInt(VibrateKey, Vibrate ? 1 : 0); }
void SettingsManager::SaveSymbols() { engine().settings().SetInt(SymbolsKey, Symbols ? 1 : 0); }
void SettingsManager::SaveAimHelp() { engine().settings().SetInt(AimHelpKey, AimHelp ? 1 : 0); }
void SettingsManager::SaveReduceMotion() { engine().settings().SetInt(ReduceMotionKey, ReduceMotion ? 1 : 0); }

// Touches the sources alone: MusicVolume and the store keep the player's level, which
// ApplyMusicVolume later puts back.
void SettingsManager::MuteMusicVolume() {
  for (const auto& music : Musics)
    if (music) music->volume = 0;
}

void SettingsManager::PrepareForADs() {
  MuteMusicVolume();
  if (auto* haptics = engine().Service<platform::Haptics>()) {
    // Ends a vibration already running; the switch then holds off new ones. Vibrate itself stays
    // unchanged for the return.
    haptics->Stop();
    haptics->SetEnabled(false);
  }
}

void SettingsManager::ResumeFromADs() {
  ApplyMusicVolume();
  // True here means no confirming buzz when the ad closes, though this is not start-up.
  ApplyVibrate(true);
}

}  // namespace game
