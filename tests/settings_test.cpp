// The settings on the real scene: first-launch defaults by platform, stored
// values clamped, the toggles clicked on the panel with what they store and
// apply (the colour symbols on every ball and picture), the Selection buzz,
// and the silence while an interstitial shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/runner.h"
#include "game/flow/game_state_manager.h"
#include "game/goals/goal_collect_efx.h"
#include "game/services/ads_manager.h"
#include "game/settings/ball_symbol_manager.h"
#include "game/settings/haptic_feedback_manager.h"
#include "game/settings/settings_manager.h"
#include "platform/core/render.h"
#include "platform/device/audio.h"
#include "platform/store/settings_store.h"
#include "platform/ui/ui.h"
#include "tests/flow_harness.h"
#include "tests/harness.h"
#include "tests/temp_dir.h"

using namespace game;
using platform::HapticPreset;
using platform::RuntimePlatform;

namespace {

/// A game whose settings start on the first frame, after the test has set
/// the platform and the stored values.
struct SettingsTest : ::testing::Test {
  // Declared first on purpose: the three references below are initialised from it in declaration
  // order, so moving this line down would leave them reading an unset pointer. Find is
  // dereferenced before any frame has run, so the scene must already hold its SettingsManager at
  // construction.
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  platform::SettingsStore& store = game->store();
  SettingsManager& settings = *game->Find<SettingsManager>();
  platform::HeadlessHaptics& haptics = game->haptics();

  // Looked up on each call with at(), which throws on an empty list instead of reading past its
  // end.
  platform::AudioSource& Music() { return *settings.Musics.at(0); }
  int Selections() const { return haptics.Count(HapticPreset::Selection); }
  /// Boots to the level select screen, starts a level and opens the settings panel.
  void OpenPanel() {
    // A fatal assertion returns from the function it stands in, so these helpers return void, and
    // a failure here ends the helper while the calling test runs on.
    ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
    game->Find<GameStateManager>()->SetGameState(GameState::InGame);
    ASSERT_TRUE(testing_harness::Press(*game, "SettingsBtn"));
  }
  /// Clicks a toggle, and waits out its 0.5 s block.
  void Toggle(const char* button) {
    ASSERT_TRUE(testing_harness::Press(*game, button)) << button;
    game->RunSeconds(0.5);
  }
};

}  // namespace

TEST(SettingsFirstLaunch, FullVolumesStoredVibrationOnExceptOnAndroidNotStored) {
  const std::pair<RuntimePlatform, bool> cases[] = {{RuntimePlatform::Android, false},
                                                    {RuntimePlatform::IPhonePlayer, true},
                                                    {RuntimePlatform::LinuxPlayer, true},
                                                    {RuntimePlatform::WindowsPlayer, true}};
  for (const auto& [platformKind, vibrate] : cases) {
    SCOPED_TRACE(static_cast<int>(platformKind));
    auto game = app::Game::InMemory();
    // Has to come before the first Step, since the settings start on that frame and take the
    // vibration default from the platform.
    game->engine().application().SetPlatform(platformKind);
    game->Step();
    const SettingsManager& s = *game->Find<SettingsManager>();
    EXPECT_FLOAT_EQ(s.MusicVolume, 1.0f);
    // The top of the sound-effects range is 0.8, not 1, so a first launch at full volume gives 0.8
    // here, in the store and on the listener.
    EXPECT_FLOAT_EQ(s.SFXVolume, 0.8f);
    EXPECT_EQ(s.Vibrate, vibrate);
    EXPECT_FLOAT_EQ(game->store().GetFloat("music_volume"), 1.0f);
    EXPECT_FLOAT_EQ(game->store().GetFloat("sfx_volume"), 0.8f);
    EXPECT_FALSE(game->store().HasKey("vibrate")) << "the default is not stored";
    EXPECT_EQ(game->haptics().enabled(), vibrate);
    // The listener volume carries the sound-effects setting. The music source opts out of it,
    // which is why the source can stay at 1.0 while the listener is at 0.8.
    EXPECT_FLOAT_EQ(game->audio().listenerVolume(), 0.8f);
    EXPECT_FLOAT_EQ(s.Musics[0]->volume, 1.0f);
    EXPECT_TRUE(s.Musics[0]->ignoreListenerVolume) << "sound effects never change the music";
    EXPECT_EQ(s.MusicToggleBtnImg->sprite, "music_on");
    EXPECT_EQ(s.SFXToggleBtnImg->sprite, "sfx_on");
    EXPECT_EQ(s.VibrateToggleBtnImg->sprite, vibrate ? "vibrate_on" : "vibrate_off");
    EXPECT_EQ(game->haptics().Total(), 0) << "start-up buzzes nothing";
    // A plain text search, so the key, its quotes and the single space after the colon must match
    // the dump exactly.
    EXPECT_NE(app::DumpState(*game).find(std::string(R"("vibrate": )") + (vibrate ? "true" : "false")), std::string::npos);
  }
}

TEST(SettingsStoredValues, ClampedWhenReadAndLeftAsStored) {
  // Music is held to 0..1 and sound effects to 0..0.8. A stored music of 3.0 plays at 1.0, a
  // stored effect volume of 1.0 plays at 0.8, negatives become 0, and 0.3 passes unchanged. For
  // the vibration any number but 0 means on, so 7 reads as true.
  struct Case {
    float music, sfx;
    int vibrate;
    float wantMusic, wantSfx;
    bool wantVibrate;
    const char* musicSprite;
  } cases[] = {
      {0.5f, 1.0f, 1, 0.5f, 0.8f, true, "music_on"},  // in between shows as on
      {-0.5f, -1.0f, 0, 0.0f, 0.0f, false, "music_off"},
      {3.0f, 0.3f, 7, 1.0f, 0.3f, true, "music_on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.music) + "/" + std::to_string(c.sfx));
    auto g = app::Game::InMemory();
    g->store().SetFloat("music_volume", c.music);
    g->store().SetFloat("sfx_volume", c.sfx);
    g->store().SetInt("vibrate", c.vibrate);
    g->engine().application().SetPlatform(RuntimePlatform::Android);  // a stored switch wins over the default
    g->Step();
    const SettingsManager& s = *g->Find<SettingsManager>();
    EXPECT_FLOAT_EQ(s.MusicVolume, c.wantMusic);
    EXPECT_FLOAT_EQ(s.SFXVolume, c.wantSfx);
    EXPECT_EQ(s.Vibrate, c.wantVibrate);
    EXPECT_FLOAT_EQ(s.Musics[0]->volume, c.wantMusic);
    EXPECT_FLOAT_EQ(g->audio().listenerVolume(), c.wantSfx);
    EXPECT_EQ(g->haptics().enabled(), c.wantVibrate);
    EXPECT_EQ(s.MusicToggleBtnImg->sprite, c.musicSprite);
    // The clamp touches only the running values: in the third case the game plays music at 1.0
    // while the file still says 3.0. Only missing volume keys are filled in at launch, as the
    // first-launch test shows.
    EXPECT_FLOAT_EQ(g->store().GetFloat("music_volume"), c.music) << "reading does not rewrite";
    EXPECT_FLOAT_EQ(g->store().GetFloat("sfx_volume"), c.sfx);
  }
}

TEST_F(SettingsTest, VolumeTogglesGoFromAnyOnValueToOffThenToFullAndStoreEachAtOnce) {
  // Stored before OpenPanel, whose boot runs the first frame. Both values lie strictly between off
  // and full, so the second click shows that a toggle goes to the maximum and does not bring back
  // the earlier 0.5 or 0.4.
  store.SetFloat("music_volume", 0.5f);
  store.SetFloat("sfx_volume", 0.4f);
  OpenPanel();
  // The value column is a pointer to a member, so one loop body can read either volume as
  // settings.*c.value.
  struct Case {
    const char* button;
    const char* key;
    float max;
    float SettingsManager::*value;
    const char* offSprite;
    const char* onSprite;
  } cases[] = {{"MusicToggleBtn", "music_volume", 1.0f, &SettingsManager::MusicVolume, "music_off", "music_on"},
               {"SFXToggleBtn", "sfx_volume", 0.8f, &SettingsManager::SFXVolume, "sfx_off", "sfx_on"}};
  // The key is compared through std::string, because == on two const char pointers would compare
  // addresses and not text. The result is what is really applied: the source's own volume for
  // music, the listener's for sound effects.
  auto applied = [&](const Case& c) { return c.key == std::string("music_volume") ? Music().volume : game->audio().listenerVolume(); };
  auto picture = [&](const Case& c) {
    return (c.key == std::string("music_volume") ? settings.MusicToggleBtnImg : settings.SFXToggleBtnImg)->sprite;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Toggle(c.button);
    // Off is exactly zero, so this and the next two checks allow no rounding, unlike those against
    // the maximum.
    EXPECT_EQ(settings.*c.value, 0.0f);
    EXPECT_EQ(store.GetFloat(c.key), 0.0f);
    EXPECT_EQ(applied(c), 0.0f);
    EXPECT_EQ(picture(c), c.offSprite);
    Toggle(c.button);
    EXPECT_FLOAT_EQ(settings.*c.value, c.max);
    EXPECT_FLOAT_EQ(store.GetFloat(c.key), c.max);
    EXPECT_FLOAT_EQ(applied(c), c.max);
    EXPECT_EQ(picture(c), c.onSprite);
  }
  // The loop has left the listener at 0.8, so a source that followed it would give 0.8 here.
  EXPECT_FLOAT_EQ(Music().EffectiveVolume(), 1.0f) << "music ignores the sound-effects volume";
  EXPECT_EQ(haptics.Total(), 0);
}

TEST_F(SettingsTest, SwitchingVibrationOnBuzzesOnceWithTheSwitchOnAndOffBuzzesNothing) {
  OpenPanel();
  // The rest depends on this starting state: the first click has to be the one that switches off.
  // Nothing is stored yet, so it is the platform's default that is checked.
  ASSERT_TRUE(settings.Vibrate);
  Toggle("VibrateToggleBtn");
  EXPECT_FALSE(settings.Vibrate);
  EXPECT_EQ(store.GetInt("vibrate"), 0);
  EXPECT_FALSE(haptics.enabled());
  EXPECT_EQ(settings.VibrateToggleBtnImg->sprite, "vibrate_off");
  EXPECT_EQ(Selections(), 0);
  Toggle("VibrateToggleBtn");
  EXPECT_TRUE(settings.Vibrate);
  EXPECT_EQ(store.GetInt("vibrate"), 1);
  EXPECT_TRUE(haptics.enabled());
  EXPECT_EQ(settings.VibrateToggleBtnImg->sprite, "vibrate_on");
  EXPECT_EQ(Selections(), 1) << "counted only while the switch is on";
  // The total equals the Selection count, so neither opening the panel nor the click that switched
  // off played a haptic of another kind.
  EXPECT_EQ(haptics.Total(), 1);
}

TEST_F(SettingsTest, AnInterstitialSilencesMusicAndHapticsButNotSoundEffectsUntilItCloses) {
  struct Case {
    bool musicOn, vibrateOn;
  } cases[] = {{true, true}, {false, false}};
  game->services().ads.settings().placeholders = true;
  ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
  AdsManager& ads = *game->Find<AdsManager>();
  // Read from the ad settings, so that the wait for the close below follows the configured
  // duration.
  const float shown = game->services().ads.settings().shownDuration;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("music ") + (c.musicOn ? "on" : "off") + ", vibration " + (c.vibrateOn ? "on" : "off"));
    // Toggles only when the state differs from the wanted one, because the second case inherits
    // what the first left. The game starts with both on, so the first case toggles nothing and the
    // second switches both off.
    if (SettingsManager::IsOn(settings.MusicVolume) != c.musicOn) settings.ToggleMusic();
    if (settings.Vibrate != c.vibrateOn) settings.ToggleVibrate();
    game->RunSeconds(1);  // an interstitial loaded
    const float musicVolume = settings.MusicVolume;
    // Taken after the toggles, since switching vibration on plays a Selection that would otherwise
    // be counted against the ad.
    const int stops = haptics.Stops(), played = haptics.Total();
    ASSERT_TRUE(ads.TryShowInterstitial());
    EXPECT_EQ(Music().volume, 0.0f);
    EXPECT_EQ(settings.MusicVolume, musicVolume) << "the setting itself stays";
    EXPECT_FALSE(haptics.enabled());
    // The stop is sent even when vibration is already off, so the second case also counts one
    // more.
    EXPECT_EQ(haptics.Stops(), stops + 1);
    EXPECT_FLOAT_EQ(game->audio().listenerVolume(), 0.8f) << "sound effects keep their volume";
    HapticFeedbackManager::PlayHaptic_HeavyImpact(game->engine());
    EXPECT_EQ(haptics.Total(), played) << "no haptic while the ad shows";

    // The extra 0.1 s carries the clock past the end of the ad, so the checks below see the state
    // after closing.
    game->RunSeconds(shown + 0.1);  // closed
    // What comes back is the player's setting, not plain full volume: in the second case music
    // stays at 0 and haptics stay disabled.
    EXPECT_FLOAT_EQ(Music().volume, musicVolume);
    EXPECT_EQ(haptics.enabled(), c.vibrateOn);
    EXPECT_EQ(haptics.Total(), played) << "coming back buzzes nothing";
  }
}

TEST(SettingsLifetime, TheAdHandlersGoWithTheComponent) {
  auto game = app::Game::InMemory();
  game->Step();
  // The events are reached through the engine and not through the component, so these references
  // can still be read once the SettingsManager is gone.
  platform::Event<>& opened = AdsManager::OnInterstitialOpened(game->engine());
  platform::Event<>& closed = AdsManager::OnInterstitialClosed(game->engine());
  const std::size_t openedCt = opened.Count(), closedCt = closed.Count();
  // At least one handler must be there at first: the counts are unsigned, and one less than zero
  // would wrap round to a huge number.
  EXPECT_GT(openedCt, 0u);
  EXPECT_GT(closedCt, 0u);
  game->scene().Destroy(game->Find<SettingsManager>()->gameObject());
  game->Step();
  // Exactly one handler goes from each event; whatever else listens stays subscribed.
  EXPECT_EQ(opened.Count(), openedCt - 1);
  EXPECT_EQ(closed.Count(), closedCt - 1);
}

namespace {

/// Every colour shape of the scene, hidden objects' too, with whether it is
/// switched on and what it shows.
struct ShownSymbol {
  std::string where;  // the name of the object it marks
  std::string sprite;
  bool shown;
};
// Collects from each root in turn, inactive objects included, so symbols in closed panels are
// checked as well. The result is a copy of names and states, so a list taken before a click does
// not change with it.
std::vector<ShownSymbol> Symbols(app::Game& game) {
  std::vector<BallSymbolManager*> all;
  for (const auto& root : game.scene().roots()) root->GetComponentsInChildren<BallSymbolManager>(all, true);
  std::vector<ShownSymbol> out;
  for (const BallSymbolManager* s : all) {
    // The symbol sits on a child of the object it marks, so the parent's name tells what it
    // belongs to. The parent is dereferenced unchecked: a symbol on a root object would crash
    // here.
    const std::string where = s->gameObject().parent()->name();
    // A symbol may draw through a renderer, through a UI image, or both; each one that is set
    // gives its own entry. The flag is the component's own switch, not whether the object can be
    // seen.
    if (s->SymbolRenderer) out.push_back({where, s->SymbolRenderer->sprite, s->SymbolRenderer->enabled()});
    if (s->SymbolImg) out.push_back({where, s->SymbolImg->sprite, s->SymbolImg->enabled()});
  }
  return out;
}

// The prefix is case-sensitive and an empty one matches everything. "Ball" also takes in "BallImg"
// but not "PlayerBall_", whose name only contains it further on.
int CountShown(const std::vector<ShownSymbol>& symbols, std::string_view whereStarts, bool shown) {
  return static_cast<int>(std::count_if(symbols.begin(), symbols.end(), [&](const ShownSymbol& s) {
    return s.where.starts_with(whereStarts) && s.shown == shown;
  }));
}

}  // namespace

TEST_F(SettingsTest, SymbolsAreOffByDefaultAndTheToggleShowsAShapePerColourEverywhereAndStoresIt) {
  ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
  game->Find<GameStateManager>()->SetGameState(GameState::InGame);
  game->RunSeconds(1);  // the field fills
  ASSERT_TRUE(testing_harness::Press(*game, "SettingsBtn"));
  EXPECT_FALSE(settings.Symbols);
  EXPECT_FALSE(store.HasKey("symbols")) << "the default is not stored";
  EXPECT_EQ(settings.SymbolsToggleBtnImg->sprite, "symbols_off");
  EXPECT_GT(CountShown(Symbols(*game), "", false), 80) << "the balls and the goal slots carry hidden shapes";
  EXPECT_EQ(CountShown(Symbols(*game), "", true), 0);

  Toggle("SymbolsToggleBtn");
  EXPECT_TRUE(settings.Symbols);
  EXPECT_EQ(store.GetInt("symbols"), 1);
  EXPECT_EQ(settings.SymbolsToggleBtnImg->sprite, "symbols_on");
  EXPECT_NE(app::DumpState(*game).find(R"("symbols": true)"), std::string::npos);
  std::vector<ShownSymbol> on = Symbols(*game);
  EXPECT_EQ(CountShown(on, "", false), 0) << "every ball, the held one, the goal and the preview slots";
  EXPECT_GE(CountShown(on, "Ball", true), 80) << "the field balls";
  EXPECT_EQ(CountShown(on, "PlayerBall_", true), 1) << "the held ball";
  EXPECT_EQ(CountShown(on, "BallImg", true), 12)
      << "four slots of the goal display, four of the preview and four of the failed screen's goal";
  // One shape per colour, four different ones.
  std::map<std::string, std::set<std::string>> shapes;  // ball template name -> sprites
  // The BallImg slots are left out because they share one name whatever colour they show, which
  // would gather several sprites under one key.
  for (const ShownSymbol& s : on)
    if (s.where.starts_with("Ball") && s.where != "BallImg") shapes[s.where].insert(s.sprite);
  std::set<std::string> distinct;
  for (const auto& [ball, sprites] : shapes) {
    EXPECT_EQ(sprites.size(), 1u) << ball;
    // Dereferencing begin() is sound, since a key enters the map only together with its first
    // sprite.
    distinct.insert(*sprites.begin());
  }
  // Two colours sharing a shape would leave three here, even though each colour alone passed the
  // check above.
  EXPECT_EQ(distinct.size(), 4u);

  // Pictures that start flying now, and the next held ball from the pool, show theirs too.
  ASSERT_TRUE(testing_harness::Press(*game, "CloseSettingsBtn"));
  auto& flights = *game->Find<AllGoalCollectEfxManager>();
  for (int t = 0; t < 4; ++t) flights.TriggerCollectEfx(static_cast<BallType>(t), {0, 0, 0});
  // Kept short, because the count below needs all four pictures still in flight.
  game->RunSeconds(0.1);
  EXPECT_EQ(CountShown(Symbols(*game), "GoalImg", true), 4) << "a flying picture of each colour";
  EXPECT_EQ(CountShown(Symbols(*game), "GoalImg", false), 0);

  // The panel was closed for the flights, so it has to be opened again before its toggle can be
  // pressed.
  ASSERT_TRUE(testing_harness::Press(*game, "SettingsBtn"));
  Toggle("SymbolsToggleBtn");
  EXPECT_EQ(store.GetInt("symbols"), 0);
  EXPECT_EQ(CountShown(Symbols(*game), "", true), 0) << "off again everywhere";
}

TEST(SettingsSymbols, TheSettingSurvivesARestart) {
  testing_harness::TempDir dir;
  app::GameOptions options;
  options.dataDir = dir.path().string();
  {
    // The inner scope destroys the first game before the second opens the same folder, so what the
    // second reads can only have come through the file.
    app::Game first(options);
    ASSERT_TRUE(testing_harness::BootToLevelSelect(first));
    first.Find<SettingsManager>()->ToggleSymbols();
  }
  app::Game second(options);
  ASSERT_TRUE(testing_harness::BootToLevelSelect(second));
  EXPECT_TRUE(second.Find<SettingsManager>()->Symbols);
  // Checked before any level starts, so the stored setting has reached the slots during the boot
  // alone, with no toggle clicked.
  EXPECT_EQ(CountShown(Symbols(second), "BallImg", true), 12) << "the goal slots show their shapes";
}

// Where the game switches full screen itself (in a browser) the settings have
// a button for it; a desktop window has its key instead, and no button.
TEST(SettingsFullscreen, TheButtonShowsOnlyWhereTheGameSwitchesFullScreenAndPressingItSwitches) {
  for (const bool offered : {false, true}) {
    SCOPED_TRACE(offered ? "offered" : "not offered");
    // Declared before the game, which holds a callback that refers to it, so the counter outlives
    // its user.
    int switches = 0;
    app::GameOptions options;
    options.persistent = false;
    if (offered)
      options.attach = [&switches](platform::Engine& e) { e.application().SetFullscreenToggle([&switches] { ++switches; }); };
    app::Game game(options);
    ASSERT_TRUE(testing_harness::BootToLevelSelect(game));
    game.Find<GameStateManager>()->SetGameState(GameState::InGame);
    game.RunSeconds(1);
    ASSERT_TRUE(testing_harness::Press(game, "SettingsBtn"));
    // Press reports whether the button could be pressed, so without a switch installed it must
    // return false, and the counter below must stay at 0.
    EXPECT_EQ(testing_harness::Press(game, "FullscreenBtn"), offered);
    EXPECT_EQ(switches, offered ? 1 : 0);
    ASSERT_TRUE(testing_harness::Press(game, "CloseSettingsBtn")) << "the panel's own buttons stay";
  }
}

// Where the store's file lives in memory until copied out (in a browser),
// every change that reaches it is told, from the game's own start on.
TEST(GameStoreWritten, TheLaunchWrittenAtTheStartIsToldAndSoIsEachLaterChange) {
  testing_harness::TempDir dir;
  app::GameOptions options;
  options.dataDir = dir.path().string();
  int told = 0;
  options.storeWritten = [&told] { ++told; };
  app::Game game(options);
  // No frame has run yet, so the write happened while the game was being constructed and the
  // callback was already in place.
  EXPECT_GE(told, 1) << "the launch counted as the game started";
  const int before = told;
  ASSERT_TRUE(testing_harness::BootToLevelSelect(game));
  game.Find<SettingsManager>()->ToggleSymbols();
  // Asks only for more, not for exactly one more, since the boot between the two readings may
  // write to the store too.
  EXPECT_GT(told, before);
}
