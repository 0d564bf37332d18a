// The outside services on the real scene: start-up from the loading screen,
// the ads facade and its back-off, progression events, the rating prompt with
// its connectivity check against a loopback server, and the local services
// and configuration on their own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/game.h"
#include "app/runner.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/services/ads_manager.h"
#include "platform/core/log.h"
#include "tests/loopback_http_server.h"

using namespace game;
using platform::LocalAdMediation;
using AdState = LocalAdMediation::AdState;
using testing_http::LoopbackHttpServer;

namespace {

// A fresh fixture is built for each test, with its members initialised in the order they are
// declared. `game` therefore has to come first: the references below it are taken from the live
// game and point into it for the whole test.
struct ServicesTest : ::testing::Test {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  GameStateManager& gsm = *game->Find<GameStateManager>();
  AdsManager& ads = *game->Find<AdsManager>();
  AllLevelsManager& levels = *game->Find<AllLevelsManager>();
  platform::LocalServices& services = game->services();
  // The handlers added here mostly capture locals of a test body by reference, and those are gone
  // once the body returns. TearDown drops the handlers while the game still exists, so nothing
  // raised later can reach them.
  platform::Subscriptions watch;  // test handlers on the facade's class-level events

  // Runs before the first frame is stepped, so the ids and the placeholder setting are in place
  // when the facade asks for its first ads. A test can still change the service's settings at the
  // top of its body, because start-up needs frames to proceed.
  void SetUp() override {
    // Distinct units, so the two full-screen kinds can be told apart.
    ads.bannerAdUnitId = "banner";
    ads.interstitialAdUnitId = "inter";
    ads.rewardAdUnitId = "reward";
    services.ads.settings().placeholders = true;  // ads to load and show
  }
  void TearDown() override { watch.Clear(); }

  double Now() const { return game->engine().clock().TimeD(); }
  // 600 steps are about 10 s on the game clock, since a frame advances it by 1/60 s. The ASSERT
  // leaves only this helper when it fails; the calling test is marked as failed but goes on.
  void StartUp() {
    for (int i = 0; i < 600 && !gsm.IsSDKsInitialized; ++i) game->Step();
    ASSERT_TRUE(gsm.IsSDKsInitialized);
  }
  /// Steps until `done` holds; the wall-clock bound only stops a broken run.
  template <class Pred>
  void StepUntil(Pred done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Giving up is silent: the loop returns just as it does on success. Callers have to check the
    // awaited condition, or something that depends on it, with an expectation of their own.
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
      game->Step();
      // Replies from the loopback server take real time, while a step costs almost none. The short
      // sleep gives the exchange time to happen; without it the game clock would run far ahead of
      // the network.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
};

/// Records, when the loading screen closes, what the start-up had done by then.
struct CloseProbe : platform::Component {
  std::function<void()> onClose;
  // OnDisable is called from within the deactivation of the screen, so the callback sees the
  // start-up half done, which no check between two frames could. The guard matters because calling
  // an empty std::function throws.
  void OnDisable() override {
    if (onClose) onClose();
  }
};

}  // namespace

TEST_F(ServicesTest, LoadingStaysUntilTheAdServiceIsReadyThenLevelSelectInStartUpOrder) {
  services.ads.settings().initDelay = 2.0f;
  // Each variable starts with a value that differs from the expected one, so the expectations also
  // fail if the probe is never called.
  bool analyticsStarted = false, flagAtOpen = true;
  int socialInitsAtOpen = -1;
  GameState stateAtOpen = GameState::InGame;
  // Samples the start-up in the middle of the change to LevelSelect. The order it pins down is
  // analytics, social SDK, closing of the loading screen, stored state, and last the
  // IsSDKsInitialized flag. Code that reacts to the closing screen can rely on the first two but
  // not yet on the last two.
  gsm.LoadingUI->AddComponent<CloseProbe>().onClose = [&] {
    analyticsStarted = services.analytics.initialized();
    socialInitsAtOpen = services.social.initCalls();
    flagAtOpen = gsm.IsSDKsInitialized;
    stateAtOpen = gsm.CurGameState;
  };
  // Stops one frame short of the delay, at 119/60 = 1.983 s, so that the single Step after the
  // loop lands on 2.0 s. The 1e-9 absorbs the rounding of the summed frame times; one step too
  // many would run into the frame that opens the level select and fail the asserts inside.
  while (Now() + 1.0 / 60 < 2.0 - 1e-9) {
    game->Step();
    ASSERT_TRUE(gsm.LoadingUI->activeSelf()) << "at " << Now();
    ASSERT_EQ(gsm.GetGameState(), GameState::Unknown);
  }
  game->Step();
  EXPECT_NEAR(Now(), 2.0, 1e-9) << "answered in the frame the delay ends";
  EXPECT_EQ(gsm.GetGameState(), GameState::LevelSelect);
  EXPECT_FALSE(gsm.LoadingUI->activeSelf());
  EXPECT_TRUE(gsm.IsSDKsInitialized);
  EXPECT_TRUE(analyticsStarted) << "analytics first";
  EXPECT_EQ(socialInitsAtOpen, 1) << "then the social SDK";
  EXPECT_EQ(stateAtOpen, GameState::Unknown) << "then the state (stored last)";
  EXPECT_FALSE(flagAtOpen) << "and the flag only after the screen";
  EXPECT_EQ(services.ads.InterstitialState("inter"), AdState::Loading) << "the facade loads after start-up";
  EXPECT_EQ(services.ads.RewardedState("reward"), AdState::Loading);

  // The ads are still Loading in the frame that ends the start-up, because a load is answered
  // after a latency. One second covers that latency and the completion of the social SDK.
  game->RunSeconds(1);
  EXPECT_EQ(services.social.activations(), 1) << "activated once its initialisation completed";
  EXPECT_TRUE(services.ads.BannerShown("banner"));
  EXPECT_EQ(services.ads.BannerBackground("banner"), platform::Color::White());
  EXPECT_TRUE(services.ads.IsInterstitialReady("inter"));
  EXPECT_TRUE(ads.IsRewardedAdReady());
}

TEST_F(ServicesTest, AnAdServiceLatePastTheWaitStartsLateAndTheGameDoesNotWaitForIt) {
  // The delay has to be longer than kStartUpWaitSeconds, or the service would answer within the
  // wait and this would repeat the previous case.
  services.ads.settings().initDelay = 5.0f;
  const double wait = GameStateManager::kStartUpWaitSeconds;
  while (Now() + 1e-9 < wait - 1.0 / 60) {
    game->Step();
    ASSERT_EQ(gsm.GetGameState(), GameState::Unknown) << "at " << Now();
  }
  game->Step();
  EXPECT_NEAR(Now(), wait, 1e-6);
  EXPECT_EQ(gsm.GetGameState(), GameState::LevelSelect) << "the level select comes at the end of the wait";
  EXPECT_TRUE(gsm.IsSDKsInitialized);
  EXPECT_TRUE(services.analytics.initialized());
  EXPECT_FALSE(services.ads.initialized());
  EXPECT_EQ(services.ads.LoadRequests("inter"), 0) << "no ads before the service is ready";

  gsm.SetGameState(GameState::InGame);  // playing when the service comes
  // Brings the clock to 5.5 s whatever the length of the wait, which is half a second past the
  // moment the ad service becomes ready.
  game->RunSeconds(5.5 - wait);
  EXPECT_TRUE(services.ads.initialized());
  EXPECT_EQ(gsm.GetGameState(), GameState::InGame) << "the late service takes nobody out of a level";
  EXPECT_EQ(services.social.initCalls(), 1) << "the start-up ran once";
  // The one line is the level start logged by the switch to InGame above. Had the late service run
  // the start-up a second time, the counts here and for the social SDK would show it.
  EXPECT_EQ(services.analytics.lines().size(), 1u) << "one start event, nothing repeated";
  game->RunSeconds(1);
  EXPECT_TRUE(services.ads.BannerShown("banner")) << "the facade went on as it does after start-up";
  EXPECT_TRUE(services.ads.IsInterstitialReady("inter"));
}

TEST(AdDefaultsTest, WithoutPlaceholdersTheOfflineServiceHasNothingToShowAndStartsAtOnce) {
  // Builds its own game instead of using the fixture, since the fixture turns placeholders on and
  // replaces the ad unit ids. What is tested here is the behaviour with the defaults.
  auto game = app::Game::InMemory();
  platform::LocalAdMediation& local = game->services().ads;
  auto& gsm = *game->Find<GameStateManager>();
  auto& ads = *game->Find<AdsManager>();
  int opened = 0;
  platform::Subscriptions watch;
  watch.Add(AdsManager::OnInterstitialOpened(game->engine()), [&] { ++opened; });
  game->RunFrames(2);
  EXPECT_EQ(gsm.GetGameState(), GameState::LevelSelect) << "ready on the frame after it was asked";
  // The failed loads are repeated after 2, 4 and 8 s. With a latency below one second the third
  // failure comes before 6 + 3 = 9 s, so 20 s leaves ample room for the three requests and three
  // counted failures expected below.
  game->RunSeconds(20);
  EXPECT_FALSE(local.BannerShown(ads.bannerAdUnitId)) << "no banner";
  EXPECT_FALSE(local.IsInterstitialReady(ads.interstitialAdUnitId));
  EXPECT_GE(local.LoadRequests(ads.interstitialAdUnitId), 3) << "the facade keeps asking, with its back-off";
  EXPECT_GE(ads.interstitialRetryAttempt, 3);
  gsm.SetGameState(GameState::InGame);
  gsm.GotoLevelFailed();
  // Five seconds are well past the half second after which an interstitial would follow a loss, so
  // a count of 0 means that none came, not that it is still to come.
  game->RunSeconds(5);
  EXPECT_EQ(opened, 0) << "no interstitial after a loss";
  EXPECT_FALSE(ads.TryShowInterstitial());
  watch.Clear();
}

TEST_F(ServicesTest, SocialSdkAlreadyInitialisedIsOnlyActivated) {
  // This call is itself counted by initCalls(), so a count that stays at 1 shows that the start-up
  // made no call of its own.
  services.social.Init(nullptr, nullptr);  // initialised by someone else first
  StartUp();
  game->RunFrames(2);
  EXPECT_EQ(services.social.initCalls(), 1) << "not initialised again";
  EXPECT_EQ(services.social.activations(), 1);
}

TEST_F(ServicesTest, SocialSdkFailureIsOnlyLogged) {
  services.social.SetFailInit(true);
  // The capture belongs to the Log class and not to this test. It has to begin before the start-up
  // writes its line and end after the last count, or later tests would run with it still on.
  platform::Log::StartCapture();
  StartUp();
  game->RunFrames(2);
  EXPECT_EQ(platform::Log::CountContaining("social-network SDK failed to initialise"), 1);
  EXPECT_EQ(services.social.activations(), 0);
  EXPECT_EQ(services.social.initCalls(), 1) << "not retried";
  EXPECT_EQ(gsm.GetGameState(), GameState::LevelSelect) << "the failure stops nothing else";
  platform::Log::StopCapture();
}

TEST_F(ServicesTest, HideCallbackFreezesAndResumesTheGameClock) {
  StartUp();
  game->RunFrames(2);
  platform::GameClock& clock = game->engine().clock();
  services.social.SetGameShown(false);
  EXPECT_EQ(clock.TimeScale(), 0.0f);
  // Frames go on being stepped at time scale 0, but the scaled clock gains nothing, so the
  // comparison below can be exact rather than within a tolerance.
  const double frozen = Now();
  game->RunFrames(30);
  EXPECT_EQ(Now(), frozen);
  // Changes the scale while the game is hidden. A handler that merely undid a scale of 0 would
  // leave 0.25 in place, and the expectation of 1 would catch it.
  clock.SetTimeScale(0.25f);
  services.social.SetGameShown(true);
  EXPECT_EQ(clock.TimeScale(), 1.0f) << "shown again means 1, whatever it was";
}

TEST_F(ServicesTest, ProgressionEventsBeforeStartUpAreDroppedNotQueued) {
  levels.CurLevelIdx = 4;
  // One frame is too early for the start-up to have finished, even without a delay. The start and
  // the failure raised next therefore reach analytics before it is initialised and must leave no
  // trace after StartUp().
  game->Step();
  gsm.SetGameState(GameState::InGame);
  gsm.SetGameState(GameState::LevelFailed);
  StartUp();
  EXPECT_TRUE(services.analytics.lines().empty());

  gsm.SetGameState(GameState::InGame);
  gsm.OnRetryButtonPressed();             // restart in place: no new event
  gsm.SetGameState(GameState::InGame);    // already there: ignored
  gsm.RGOM->InGameMgr->TargetScore = 240;
  gsm.GotoLevelComplete();
  // The win has unlocked index 5 but has left CurLevelIdx at 4. Replaying from the level-complete
  // screen thus enters InGame with the same level and logs a second start for Level_0005.
  gsm.OnLCRetryButtonPressed();
  gsm.GotoLevelFailed();
  const auto& lines = services.analytics.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], R"({"status": "start", "progression": "Level_0005"})");
  EXPECT_EQ(lines[1], R"({"status": "complete", "progression": "Level_0005", "score": 240})");
  EXPECT_EQ(lines[2], R"({"status": "start", "progression": "Level_0005"})") << "the won level is still current";
  EXPECT_EQ(lines[3], R"({"status": "fail", "progression": "Level_0005"})");
  EXPECT_EQ(levels.MaxUnlockedLevelIdx, 5) << "the complete event went before the unlock";

  gsm.SetGameState(GameState::LevelSelect);
  // Entering a level this way reaches InGame without logging a start. The suppression must hold
  // for this one entry only, which is why the test leaves and enters again and expects the count
  // to go from 4 to 5.
  gsm.ContinueLevel(4, 0);  // a level left in play by the last run: started there, not again
  EXPECT_EQ(gsm.GetGameState(), GameState::InGame);
  EXPECT_EQ(services.analytics.lines().size(), 4u);
  gsm.SetGameState(GameState::LevelSelect);
  gsm.SetGameState(GameState::InGame);
  EXPECT_EQ(services.analytics.lines().size(), 5u) << "the next start is logged again";
}

TEST_F(ServicesTest, LevelStringHasAtLeastFourDigitsOfTheLevelNumber) {
  // The number is the index plus one, padded with zeros to four digits and never cut. Index 41
  // gives 42 and so 0042, and 9999 gives 10000 with five digits. A minus sign is not counted as a
  // digit: index -5 gives -4, written as -0004.
  const std::pair<int, const char*> cases[] = {
      {0, "Level_0001"}, {41, "Level_0042"}, {9998, "Level_9999"}, {9999, "Level_10000"},
      {-1, "Level_0000"}, {-5, "Level_-0004"}, {-10001, "Level_-10000"}};
  for (const auto& [idx, text] : cases) {
    levels.CurLevelIdx = idx;
    EXPECT_EQ(gsm.GetLevelString(), text) << idx;
  }
}

// ----------------------------------------------------------------- ads

TEST_F(ServicesTest, InterstitialBackOffDoublesToTheCapAndASuccessResetsIt) {
  // A reference to the live settings, so later changes act on the running service. The zero fill
  // rate has to be set before StartUp(), because the first load is requested as the start-up ends.
  auto& s = services.ads.settings();
  s.fillRate = 0;
  s.loadLatency = 0;
  std::vector<double> failedAt, requestedAt;
  // Registered before StartUp() so that the failure of the very first load is recorded as well.
  // Otherwise failedAt[i] and requestedAt[i] would no longer belong to the same round.
  watch.Add(services.ads.OnInterstitialLoadFailed, [&](const std::string&, const platform::AdError&) {
    failedAt.push_back(Now());
  });
  StartUp();
  auto loads = [&] { return services.ads.LoadRequests("inter"); };
  auto stepWatchingLoads = [&](std::size_t until) {
    // The baseline is read on entry, so the load requested by the start-up is not counted and
    // requestedAt[0] is the reload after the first failure. The limit of 1000 s on the game clock
    // ends a run in which reloads stop coming; the seven waits add up to only 190 s.
    for (int last = loads(); requestedAt.size() < until && Now() < 1000;) {
      game->Step();
      // Stores the time of the request and moves the baseline on, so one increase of the counter
      // is recorded once.
      if (loads() != last) requestedAt.push_back(Now()), last = loads();
    }
  };
  stepWatchingLoads(7);
  ASSERT_EQ(requestedAt.size(), 7u);
  // The wait is two to the power of the failure count, up to 64 s. The sixth failure reaches 64
  // exactly; the seventh would give 128 and is held at the cap.
  const double expected[] = {2, 4, 8, 16, 32, 64, 64};
  for (int i = 0; i < 7; ++i)
    EXPECT_NEAR(requestedAt[i] - failedAt[i], expected[i], 1e-6) << "reload after failure " << i + 1;
  // Seven failures have been counted although eight loads were requested: the last one has just
  // gone out, and its answer comes on a later frame.
  EXPECT_EQ(ads.interstitialRetryAttempt, 7);

  // The next load fills: the count resets, and after the shown ad the next
  // failure waits 2 s again.
  s.fillRate = 1;
  // 65 s is enough even if the load already in flight still fails, because the capped wait of 64 s
  // then passes and the following load is filled.
  game->RunSeconds(65);
  EXPECT_EQ(ads.interstitialRetryAttempt, 0);
  ASSERT_TRUE(ads.TryShowInterstitial());
  // Set while the ad is on screen, so that the reload made when it closes is the one that fails.
  // The old times are cleared for the same reason: index 0 below must mean this new round.
  s.fillRate = 0;
  failedAt.clear();
  requestedAt.clear();
  game->RunSeconds(s.shownDuration + 0.1);
  // Exactly one failure fits into the 0.1 s after the ad has closed, since the next attempt is 2 s
  // away. A back-off that had not been reset would show up as a longer gap below.
  ASSERT_EQ(failedAt.size(), 1u);
  stepWatchingLoads(1);
  ASSERT_EQ(requestedAt.size(), 1u);
  EXPECT_NEAR(requestedAt[0] - failedAt[0], 2, 1e-6);
}

TEST_F(ServicesTest, TryShowInterstitialWithNothingLoadedIsFalseAndSilent) {
  services.ads.settings().fillRate = 0;
  int events = 0;
  watch.Add(AdsManager::OnInterstitialOpened(game->engine()), [&] { ++events; });
  watch.Add(AdsManager::OnInterstitialClosed(game->engine()), [&] { ++events; });
  EXPECT_FALSE(ads.TryShowInterstitial()) << "before start-up";
  StartUp();
  game->RunFrames(2);
  // Taken after the start-up has made its own request. The two frames that follow are far shorter
  // than the 2 s back-off, so an increase could only come from the refused call.
  const int loads = services.ads.LoadRequests("inter");
  EXPECT_FALSE(ads.TryShowInterstitial());
  game->RunFrames(2);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(services.ads.LoadRequests("inter"), loads) << "a refusal requests no load";
}

TEST_F(ServicesTest, ShownInterstitialOpensBeforeTheShowAndReloadsBeforeClosed) {
  std::vector<std::string> seen;
  // The handler reads the state of the unit while the event is being raised. Ready means that the
  // facade has not yet called the show, so listeners can silence the game first. In the Closed
  // handler, Loading means that the next ad was requested before the event.
  watch.Add(AdsManager::OnInterstitialOpened(game->engine()), [&] {
    seen.push_back(services.ads.InterstitialState("inter") == AdState::Ready ? "opened before show" : "opened late");
  });
  watch.Add(AdsManager::OnInterstitialClosed(game->engine()), [&] {
    seen.push_back(services.ads.InterstitialState("inter") == AdState::Loading ? "closed after reload" : "closed");
  });
  StartUp();
  game->RunSeconds(1);
  ASSERT_TRUE(ads.TryShowInterstitial());
  EXPECT_EQ(services.ads.InterstitialState("inter"), AdState::Showing);
  game->RunSeconds(services.ads.settings().shownDuration + 0.1);
  EXPECT_EQ(seen, (std::vector<std::string>{"opened before show", "closed after reload"}));
}

TEST_F(ServicesTest, InterstitialThatFailsToDisplayStillRaisesClosed) {
  services.ads.settings().displayFailureRate = 1;
  std::vector<std::string> seen;
  watch.Add(AdsManager::OnInterstitialOpened(game->engine()), [&] { seen.push_back("opened"); });
  watch.Add(AdsManager::OnInterstitialClosed(game->engine()), [&] { seen.push_back("closed"); });
  StartUp();
  game->RunSeconds(1);
  // The attempt still counts as shown, because an ad was ready and Opened has been raised. The
  // display failure arrives a little later and has to raise Closed, or a listener that muted the
  // game on Opened would wait for ever.
  ASSERT_TRUE(ads.TryShowInterstitial());
  game->RunFrames(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"opened", "closed"})) << "what Opened silenced comes back";
  EXPECT_EQ(services.ads.InterstitialState("inter"), AdState::Loading) << "reloaded at once";
}

TEST_F(ServicesTest, RewardCarriesTheTagOfTheShowThatEarnedIt) {
  std::vector<int> rewards;
  watch.Add(AdsManager::OnRewardAdReceivedReward(game->engine()), [&](int tag) { rewards.push_back(tag); });
  // With nothing loaded the call must not store its tag: 3 appears neither in RewardVideoTag nor
  // in the rewards, where only the 7 of the successful show is expected.
  ads.ShowRewardedAd(3);
  EXPECT_EQ(ads.RewardVideoTag, -1) << "nothing loaded: nothing changes";
  StartUp();
  game->RunSeconds(1);
  ads.ShowRewardedAd(7);
  EXPECT_EQ(ads.RewardVideoTag, 7);
  game->RunSeconds(services.ads.settings().shownDuration + 0.1);
  EXPECT_EQ(rewards, (std::vector<int>{7}));
  EXPECT_EQ(services.ads.RewardedState("reward"), AdState::Loading) << "reloaded after it was hidden";
}

TEST_F(ServicesTest, InterstitialFollowsHalfASecondAfterALossAndAfterNextLevel) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"level failed", [this] { gsm.GotoLevelFailed(); }},
      {"next level", [this] { gsm.OnNextLevelButtonPressed(); }},
  };
  StartUp();
  for (const auto& [what, press] : cases) {
    game->RunSeconds(services.ads.settings().shownDuration + 1);  // a loaded interstitial, none on screen
    gsm.SetGameState(GameState::InGame);
    // Stays at -1 if no interstitial opens, which puts the difference below far from 0.5 and fails
    // the check.
    double openedAt = -1;
    watch.Add(AdsManager::OnInterstitialOpened(game->engine()), [&] { openedAt = Now(); });
    const double pressedAt = Now();
    press();
    game->RunSeconds(1);
    EXPECT_NEAR(openedAt - pressedAt, 0.5, 1e-6) << what;
    // The handler refers to `openedAt`, which lives for this pass of the loop only. It has to be
    // removed before the pass ends, or the next interstitial would write to a variable that no
    // longer exists.
    watch.Clear();
  }
}

TEST(LocalAdServiceTest, DrawsFromItsOwnSeededGeneratorNeverTheGames) {
  // Each call builds an engine and an ad service from scratch, so the outcome depends on the seed
  // alone. The result has one character per load, F for filled and a dash for failed, which lets
  // whole runs be compared as strings.
  auto fills = [](int seed) {
    platform::MemorySettingsStore store;
    platform::Engine engine(store);
    platform::DeferredCalls calls(engine.clock());
    engine.AddSystem(calls);
    platform::LocalAdSettings settings;
    settings.fillRate = 0.5f;
    settings.loadLatency = 0;
    settings.seed = seed;
    settings.placeholders = true;
    LocalAdMediation ads(calls, settings);
    std::string outcome;
    ads.OnInterstitialLoaded.Add([&](const std::string&) { outcome += 'F'; });
    ads.OnInterstitialLoadFailed.Add([&](const std::string&, const platform::AdError&) { outcome += '-'; });
    ads.Initialize();
    engine.Run(40);
    for (int i = 0; i < 32; ++i) {
      ads.LoadInterstitial("u");
      engine.Run(2);
      // A filled ad is shown and closed at once, so that the next round starts with the unit empty
      // again. The two frames afterwards let the answers to the closing come through.
      if (ads.IsInterstitialReady("u")) {
        ads.ShowInterstitial("u");
        ads.CloseShownAd();
        engine.Run(2);
      }
    }
    EXPECT_EQ(engine.random().Draws(), 0u) << "the game's shared generator is untouched";
    return outcome;
  };
  const std::string first = fills(1);
  // 32 loads must give 32 characters: each request is answered once, none is lost and none is
  // answered twice.
  EXPECT_EQ(first.size(), 32u);
  EXPECT_NE(first.find('F'), std::string::npos);
  EXPECT_NE(first.find('-'), std::string::npos);
  EXPECT_EQ(fills(1), first) << "same seed, same ads";
  EXPECT_NE(fills(2), first);
}

// ------------------------------------------------------- rating prompt

namespace {

struct RatingTest : ServicesTest {
  void SetUp() override {
    ServicesTest::SetUp();
    // The platform decides whether a win leads to a connectivity check at all, so it is set to one
    // with reviews before any level is won. Single cases override it later.
    game->engine().application().SetPlatform(platform::RuntimePlatform::Android);
    StartUp();
  }
  /// Wins level `idx`, which starts the connectivity check.
  void WinNoWait(int idx) {
    levels.CurLevelIdx = idx;
    gsm.SetGameState(GameState::InGame);
    gsm.GotoLevelComplete();
  }
  /// Waits until the check and any review flow after it are over.
  void AwaitAnswer() {
    // Nothing is pending either when the win started no check, so this returns at once in such
    // cases. The frames after it let a review request and its launch play out, since those follow
    // the answer over later frames.
    StepUntil([&] { return services.web.Pending() == 0; });
    game->RunFrames(4);
  }
  void Win(int idx) {
    WinNoWait(idx);
    AwaitAnswer();
  }
};

}  // namespace

TEST_F(RatingTest, ReviewIsRequestedAfterTheTenthAndTwentiethLevelsOnlyWhenOnline) {
  // The three pages answer with success, with a server error, and with success but content that
  // would not decode. The last one still counts as online, because the status alone decides.
  LoopbackHttpServer ok({200}), error({500}), unprocessable({200, true});
  struct Case {
    int lvlIdx;
    std::string page;
    platform::RuntimePlatform platform;
    int reviews;
  } cases[] = {
      {9, ok.url(), platform::RuntimePlatform::Android, 1},
      {19, ok.url(), platform::RuntimePlatform::Android, 1},
      {8, ok.url(), platform::RuntimePlatform::Android, 0},
      {10, ok.url(), platform::RuntimePlatform::Android, 0},
      {20, ok.url(), platform::RuntimePlatform::Android, 0},
      {9, error.url(), platform::RuntimePlatform::Android, 0},
      {9, LoopbackHttpServer::RefusedUrl(), platform::RuntimePlatform::Android, 0},
      {9, unprocessable.url(), platform::RuntimePlatform::Android, 1},
      {9, ok.url(), platform::RuntimePlatform::LinuxPlayer, 0},
      {9, "", platform::RuntimePlatform::Android, 0},  // no page named: offline, no request
  };
  for (const Case& c : cases) {
    services.config.connectivityCheckUrl = c.page;
    game->engine().application().SetPlatform(c.platform);
    // All cases share one game, and the counters of the services only grow. Each case therefore
    // remembers where they stood and compares differences.
    const int checks = services.web.started(), requests = services.review.requests();
    const int launches = services.review.launches();
    Win(c.lvlIdx);
    const std::string what = "level index " + std::to_string(c.lvlIdx) + " at " + c.page;
    // A check is expected for level index 8 as much as for 9: the level decides about the review
    // afterwards, not about the check. An empty page or a platform without reviews gives 0.
    const int expectedChecks = c.platform == platform::RuntimePlatform::Android && !c.page.empty() ? 1 : 0;
    EXPECT_EQ(services.web.started() - checks, expectedChecks)
        << what << ": every win checks the connection where a review could follow, and only there";
    EXPECT_EQ(services.review.requests() - requests, c.reviews) << what;
    EXPECT_EQ(services.review.launches() - launches, c.reviews) << what;
  }
  // The five are the wins at indices 9, 19, 8, 10 and 20 on Android. The LinuxPlayer case names
  // the same page and would have made it six.
  EXPECT_EQ(ok.received(), 5) << "none from the platform without reviews";
  EXPECT_EQ(error.received(), 1);
}

TEST_F(RatingTest, TheTenthLevelWonAgainAsksAgainAndAFailedRequestLaunchesNothing) {
  LoopbackHttpServer ok;
  services.config.connectivityCheckUrl = ok.url();
  Win(9);
  Win(9);
  EXPECT_EQ(services.review.requests(), 2);
  EXPECT_EQ(services.review.launches(), 2);
  // The third win still asks but gets no review to launch, so requests rise to 3 while launches
  // stay at 2. The two counts before it also show that an earlier prompt for the same level is not
  // remembered.
  services.review.SetFailRequests(true);
  Win(9);
  EXPECT_EQ(services.review.requests(), 3);
  EXPECT_EQ(services.review.launches(), 2);
}

TEST_F(RatingTest, TheLevelIsReadWhenTheAnswerArrives) {
  LoopbackHttpServer ok;
  ok.Hold();
  services.config.connectivityCheckUrl = ok.url();
  // Index 8 earns no review while index 9 does. If the level were read when the check is started,
  // the count at the end would be 0.
  WinNoWait(8);
  // Waits until the request has reached the server, which holds its answer back. Only then is the
  // level change certain to fall between question and answer.
  StepUntil([&] { return ok.received() == 1; });
  gsm.OnNextLevelButtonPressed();  // on to index 9 before the answer
  ASSERT_EQ(levels.CurLevelIdx, 9);
  ok.Release();
  AwaitAnswer();
  EXPECT_EQ(services.review.requests(), 1);
}

TEST_F(RatingTest, WinsWhileAPageStallsMakeOneRequestAndKeepOneSocket) {
  LoopbackHttpServer silent;
  silent.Hold();
  services.config.connectivityCheckUrl = silent.url();
  // The indices 0 to 7 stay clear of 9 and 19. The eight wins each ask for a check, and all but
  // the first find one still in flight.
  for (int i = 0; i < 8; ++i) {
    WinNoWait(i);
    game->RunFrames(10);
  }
  StepUntil([&] { return silent.accepted() >= 1; });
  // More frames after the first connection, so that a second one opened by mistake has a chance to
  // show up before the counts are taken.
  game->RunFrames(10);
  EXPECT_EQ(services.web.started(), 1) << "at most one check in flight";
  EXPECT_EQ(silent.accepted(), 1);
  EXPECT_LE(silent.open(), 1);
}

TEST_F(RatingTest, APageThatNeverAnswersNeverHoldsUpAFrame) {
  LoopbackHttpServer silent;
  silent.Hold();
  services.config.connectivityCheckUrl = silent.url();
  WinNoWait(9);
  const std::uint64_t frame = game->engine().clock().Frame();
  const double start = Now();
  // 600 frames of 1/60 s must advance the clock by exactly 10 s, with the request open all the
  // while. A frame that waited for the network would hang on the silent server.
  game->RunFrames(600);
  EXPECT_EQ(game->engine().clock().Frame(), frame + 600);
  EXPECT_NEAR(Now() - start, 10.0, 1e-9);
  EXPECT_EQ(services.web.Pending(), 1u) << "still waiting: no frame waited for it";
  EXPECT_EQ(services.review.requests(), 0);
}

// ------------------------------------------- local services on their own

extern "C" int ballpit_net_guard_check(const sockaddr* addr);

// EXPECT_DEATH runs its statement in a child process and matches what that writes to the error
// stream, so the guard can end the process without ending the test run. googletest runs suites
// whose names end in DeathTest before the others.
TEST(NetGuardDeathTest, ATestThatReachesBeyondLoopbackFails) {
  sockaddr_in loopback{}, outside{};
  loopback.sin_family = outside.sin_family = AF_INET;
  loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  loopback.sin_port = outside.sin_port = htons(80);
  ::inet_pton(AF_INET, "192.0.2.1", &outside.sin_addr);
  EXPECT_EQ(ballpit_net_guard_check(reinterpret_cast<sockaddr*>(&loopback)), 0);
  EXPECT_DEATH(ballpit_net_guard_check(reinterpret_cast<sockaddr*>(&outside)), "network guard: refused check 192.0.2.1");
  loopback.sin_port = htons(53);  // a name server, even on loopback, is the way out
  EXPECT_DEATH(ballpit_net_guard_check(reinterpret_cast<sockaddr*>(&loopback)), "refused check 127.0.0.1 port 53");
}

TEST(DeferredCallsTest, RunOnALaterFrameByDueTimeOnTheUnscaledClock) {
  platform::MemorySettingsStore store;
  platform::Engine engine(store);
  platform::DeferredCalls calls(engine.clock());
  engine.AddSystem(calls);
  engine.Step();
  // At scale 0 the scaled clock stands still. Calls measured by it would never fall due, and an ad
  // shown over a paused game could not finish.
  engine.clock().SetTimeScale(0);  // a covered game: outside services go on
  std::string order;
  // 0.01 s is shorter than a frame of about 0.0167 s, so this call and the next one are both due
  // at the next step. It is posted first but due later, which shows that the due time and not the
  // order of posting decides.
  calls.Post(0.01f, [&] { order += 'A'; });
  calls.Post(0, [&] {
    order += 'B';
    // Posted with no delay while the queue is being run. It has to wait for another frame;
    // otherwise a call that posts itself again would keep a single frame going for ever.
    calls.Post(0, [&] { order += 'D'; });
  });
  calls.Post(0.5f, [&] { order += 'C'; });
  EXPECT_EQ(order, "") << "never inside the posting call";
  engine.Step();
  EXPECT_EQ(order, "BA") << "both due by the next frame: earlier due time first";
  engine.Step();
  EXPECT_EQ(order, "BAD") << "posted while running: the frame after";
  // Steps frames 4 to 30. The call was posted at frame 1, so only 29/60 = 0.483 s have passed by
  // then, and C must still be missing.
  engine.Run(27);
  EXPECT_EQ(order, "BAD");
  engine.Step();  // frame 31: 0.5 s unscaled after the posting frame
  EXPECT_EQ(order, "BADC");
}

namespace {

/// Steps `engine` until `done` holds; the wall-clock bound only stops a broken run.
template <class Pred>
void StepUntil(platform::Engine& engine, Pred done, int seconds = 15) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < giveUp) {
    engine.Step();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Tests the requests without a game. `web` is added to the engine as a system, so stepping the
// engine is what delivers the answers; a test that never steps would not see one arrive.
struct WebRequestTest : ::testing::Test {
  platform::MemorySettingsStore store;
  platform::Engine engine{store};
  platform::CurlWebRequests web;
  void SetUp() override { engine.AddSystem(web); }
};

}  // namespace

TEST_F(WebRequestTest, ResultsSayWhetherAndHowTheServerAnsweredReadingNoMoreThanTheStatusNeeds) {
  using Kind = testing_http::Reply::Kind;
  LoopbackHttpServer ok({200}), missing({404}), broken({503}), badGzip({200, true});
  // The endless replies can finish only because the client stops reading at a limit. With a body
  // cut there the status is already known and decides, whereas a header cut there leaves no usable
  // answer and gives DataProcessingError.
  LoopbackHttpServer bomb({200, false, Kind::Page, 1 << 20}), endless({200, false, Kind::EndlessBody});
  LoopbackHttpServer endlessError({500, false, Kind::EndlessBody}), endlessHeader({200, false, Kind::EndlessHeader});
  struct Case {
    LoopbackHttpServer* server;
    std::string url;
    platform::WebResult expected;
  } cases[] = {
      {&ok, ok.url(), platform::WebResult::Success},
      {&missing, missing.url(), platform::WebResult::ProtocolError},
      {&broken, broken.url(), platform::WebResult::ProtocolError},
      // Nothing is decompressed: content that would not decode is not even looked at.
      {&badGzip, badGzip.url(), platform::WebResult::Success},
      {&bomb, bomb.url(), platform::WebResult::Success},
      // An answer that never ends is judged by its status once the limit is read.
      {&endless, endless.url(), platform::WebResult::Success},
      {&endlessError, endlessError.url(), platform::WebResult::ProtocolError},
      {&endlessHeader, endlessHeader.url(), platform::WebResult::DataProcessingError},
      {nullptr, LoopbackHttpServer::RefusedUrl(), platform::WebResult::ConnectionError},
      {nullptr, "ftp://127.0.0.1/", platform::WebResult::ConnectionError},
  };
  for (const Case& c : cases) {
    const auto response = web.Get(c.url);
    // Holds even for the refused port and the unsupported scheme: once a request has been started,
    // its failure too is reported from a later step and not from inside Get().
    EXPECT_FALSE(response->isDone()) << "answers come on the frame loop";
    StepUntil(engine, [&] { return response->isDone(); });
    EXPECT_EQ(ToString(response->result), std::string(ToString(c.expected))) << c.url;
    // The last two cases have no server behind them, so there are no counters to look at.
    if (!c.server) continue;
    EXPECT_EQ(c.server->lastRequest().find("Accept-Encoding"), std::string::npos) << "asks for nothing compressed";
    // The server notices the closed connection a moment after the client has its result, so this
    // needs a wait of its own.
    StepUntil(engine, [&] { return c.server->open() == 0; }, 5);
    EXPECT_EQ(c.server->open(), 0) << c.url << ": no socket is kept once the answer is in";
    EXPECT_EQ(c.server->accepted(), 1) << c.url;
  }
}

TEST_F(WebRequestTest, AStallingOrDrippingServerIsLeftAtTheTimeOutWithOneSocketAtMost) {
  LoopbackHttpServer stalling, dripping({200, false, testing_http::Reply::Kind::Drip});
  stalling.Hold();
  // A limit on the whole exchange. The dripping server keeps sending, so a limit on silence alone
  // would never end it; the stalling one sends nothing at all.
  web.limits().totalTimeoutMs = 300;
  for (LoopbackHttpServer* server : {&stalling, &dripping}) {
    const int started = web.started();
    const auto response = web.Get(server->url());
    StepUntil(engine, [&] { return server->received() == 1 || server->accepted() == 1; });
    // More checks while one is in flight: one request, one socket.
    for (int i = 0; i < 5; ++i) {
      // The same response object comes back for the same page while its request is in flight. A
      // different page, as on the next line, is turned down at once with ConnectionError and
      // without a step, so `started` rises by only one per server.
      EXPECT_EQ(web.Get(server->url()), response) << "the same question shares the answer in flight";
      EXPECT_EQ(ToString(web.Get(LoopbackHttpServer::RefusedUrl())->result), std::string("ConnectionError"));
      engine.Run(3);
    }
    EXPECT_EQ(web.Pending(), 1u);
    StepUntil(engine, [&] { return response->isDone(); });
    EXPECT_EQ(ToString(response->result), std::string("ConnectionError")) << server->url() << ": timed out";
    EXPECT_EQ(web.started() - started, 1);
    EXPECT_EQ(server->accepted(), 1);
    StepUntil(engine, [&] { return server->open() == 0; }, 5);
    EXPECT_EQ(server->open(), 0) << "its socket is closed";
  }
}

TEST(WebRequestLibraryTest, WithoutTheLibraryEveryRequestFailsAtOnceAndTheLogSaysWhyOnce) {
  LoopbackHttpServer ok;
  platform::Log::StartCapture();
  // A library name that cannot be found forces the loading to fail. No engine is stepped here, so
  // the results must be set by the time Get() returns. Both requests fail, yet each log text may
  // appear only once.
  platform::CurlWebRequests web("libcurl-not-installed.so.4");
  for (int i = 0; i < 2; ++i) {
    const auto response = web.Get(ok.url());
    EXPECT_EQ(ToString(response->result), std::string("ConnectionError"));
  }
  EXPECT_EQ(web.Pending(), 0u);
  EXPECT_EQ(platform::Log::CountContaining("cannot load libcurl-not-installed.so.4"), 1);
  EXPECT_EQ(platform::Log::CountContaining("web requests fail as connection errors"), 1);
  platform::Log::StopCapture();
  EXPECT_EQ(ok.received(), 0);
}

TEST(LocalAnalyticsTest, AppendsOneJsonObjectPerLine) {
  // The process id keeps test processes that run side by side from sharing a file. Any leftover is
  // removed first, because the class appends and old lines would be counted.
  const auto file = std::filesystem::temp_directory_path() / ("ballpit-analytics-" + std::to_string(::getpid()) + ".jsonl");
  std::filesystem::remove(file);
  {
    // The first object is destroyed at the end of its block, before the second opens the same
    // file. Its line must still be there afterwards, which shows that a new run adds to the file
    // and does not empty it.
    platform::LocalAnalytics first(file);
    first.ProgressionEvent(platform::ProgressionStatus::Start, "Level_0001");
  }
  platform::LocalAnalytics second(file);
  second.ProgressionEvent(platform::ProgressionStatus::Complete, "Level_0001", 240);
  // Quotation marks in the name have to be escaped in the output, or the line would not be valid
  // JSON.
  second.ProgressionEvent(platform::ProgressionStatus::Fail, "Level_\"0002\"");
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::filesystem::remove(file);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"status": "start", "progression": "Level_0001"})",
                       R"({"status": "complete", "progression": "Level_0001", "score": 240})",
                       R"({"status": "fail", "progression": "Level_\"0002\""})",
                   }));
  // The file holds three lines by now, but this object keeps only the two it wrote itself.
  EXPECT_EQ(second.lines().size(), 2u) << "kept in memory for this run";
}

namespace {
// Made up for these tests in the shape the parser accepts. Dropping the first character leaves 85,
// with 39 before the first dash, and that is refused as malformed.
const std::string kKey = std::string(40, 'A') + "-" + std::string(40, 'b') + "-" + "0123";  // 86 characters
}  // namespace

TEST(ServiceConfigTest, ValuesAreCheckedAndOnlyTheirNamesEverReachTheLog) {
  struct Case {
    const char* what;
    std::string text;
    // The number of lines must match and each text must occur once, so an unexpected extra warning
    // fails the case too.
    std::vector<std::string> logged;  // one entry per expected line
    std::string key, interstitial;
    // A refused value leaves the default in place: a fill rate of 2 is out of range and the
    // setting stays at 1. In the same way a malformed key or a missing id stays empty.
    float fillRate;
  } cases[] = {
      {"complete", "ad_sdk_key = " + kKey + "\nad_unit_banner=0123456789abcdef\n# comment\n"
                   "ad_unit_interstitial = 00000000000000ff  # trailing comment\nad_unit_rewarded = abcdefabcdefabcd\n"
                   "local_ads_fill_rate = 0.25\n",
       {}, kKey, "00000000000000ff", 0.25f},
      {"malformed key", "ad_sdk_key = " + kKey.substr(1) + "\nad_unit_banner=0123456789abcdef\n"
                        "ad_unit_interstitial=00000000000000ff\nad_unit_rewarded=abcdefabcdefabcd\n",
       {":1: ad_sdk_key is malformed"}, "", "00000000000000ff", 1},
      {"missing ids, bad rate, unknown name", "ad_sdk_key=" + kKey + "\nlocal_ads_fill_rate = 2\nsecret_thing = x\n",
       {"local_ads_fill_rate is malformed", "unknown setting \"secret_thing\"", "no ad_unit_banner",
        "no ad_unit_interstitial", "no ad_unit_rewarded"},
       kKey, "", 1},
      {"upper-case unit id", "ad_sdk_key=" + kKey + "\nad_unit_banner=0123456789ABCDEF\n"
                             "ad_unit_interstitial=00000000000000ff\nad_unit_rewarded=abcdefabcdefabcd\n",
       {"ad_unit_banner is malformed"}, kKey, "00000000000000ff", 1},
  };
  for (const Case& c : cases) {
    platform::Log::StartCapture();
    std::istringstream in(c.text);
    const platform::ServiceConfig config = platform::ParseServiceConfig(in, "services.conf");
    EXPECT_EQ(platform::Log::Lines().size(), c.logged.size()) << c.what;
    for (const std::string& line : c.logged) EXPECT_EQ(platform::Log::CountContaining(line), 1) << c.what << ": " << line;
    // Looks for 30 characters from inside the key and not for the whole of it. That also catches a
    // shortened echo, and the malformed case, where the text in the file lacks the first
    // character.
    for (const platform::LogLine& line : platform::Log::Lines())
      EXPECT_EQ(line.text.find(kKey.substr(1, 30)), std::string::npos) << c.what << ": the key leaked: " << line.text;
    EXPECT_EQ(config.adSdkKey, c.key) << c.what;
    EXPECT_EQ(config.interstitialAdUnitId, c.interstitial) << c.what;
    EXPECT_EQ(config.localAds.fillRate, c.fillRate) << c.what;
    EXPECT_EQ(config.connectivityCheckUrl, "") << c.what << ": no page unless one is named";
    platform::Log::StopCapture();
  }
}

TEST(ServiceConfigTest, PlaceholdersAreOffAndTheStartUpDelayIsCappedUnlessTheFileSaysOtherwise) {
  struct Case {
    const char* text;
    bool placeholders;
    float initDelay;
    // A delay above the limit is not clipped to it but refused with a warning, so 10.5 gives 0
    // while 10 is still accepted. Likewise `yes` is neither on nor off and leaves placeholders
    // off.
    int warnings;
  } cases[] = {
      {"", false, 0, 0},
      {"local_ads_placeholders = on\nlocal_ads_init_delay = 0.5\n", true, 0.5f, 0},
      {"local_ads_placeholders = off\n", false, 0, 0},
      {"local_ads_placeholders = yes\n", false, 0, 1},
      {"local_ads_init_delay = 10\n", false, platform::kMaxLocalAdsInitDelay, 0},
      {"local_ads_init_delay = 10.5\n", false, 0, 1},
      {"local_ads_init_delay = 1000000\n", false, 0, 1},
  };
  for (const Case& c : cases) {
    platform::Log::StartCapture();
    std::istringstream in(c.text);
    const platform::LocalAdSettings ads = platform::ParseServiceConfig(in, "services.conf").localAds;
    EXPECT_EQ(ads.placeholders, c.placeholders) << c.text;
    EXPECT_EQ(ads.initDelay, c.initDelay) << c.text;
    EXPECT_EQ(platform::Log::CountContaining("is malformed"), c.warnings) << c.text;
    platform::Log::StopCapture();
  }
}

TEST(ServiceConfigTest, TheDataFoldersFileReachesTheAdsFacade) {
  const auto dir = std::filesystem::temp_directory_path() / ("ballpit-services-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the game reads the file.
  std::ofstream(dir / "services.conf") << "ad_sdk_key = " << kKey
                                       << "\nad_unit_banner = 0123456789abcdef\nad_unit_interstitial = 00000000000000ff\n"
                                          "ad_unit_rewarded = abcdefabcdefabcd\nlocal_ads_init_delay = 0\n";
  {
    app::GameOptions options;
    options.dataDir = dir.string();
    // Built in a block of its own, so that the game is gone before its data folder is deleted.
    app::Game game(options);
    const auto& ads = *game.Find<AdsManager>();
    EXPECT_EQ(ads.AdSDKKey, kKey);
    EXPECT_EQ(ads.bannerAdUnitId, "0123456789abcdef");
    EXPECT_EQ(ads.interstitialAdUnitId, "00000000000000ff");
    EXPECT_EQ(ads.rewardAdUnitId, "abcdefabcdefabcd");
    game.RunFrames(2);
    EXPECT_TRUE(game.services().ads.hasSdkKey());
    EXPECT_EQ(game.Find<GameStateManager>()->GetGameState(), GameState::LevelSelect) << "no delay configured";
  }
  std::filesystem::remove_all(dir);
}

TEST(ServiceConfigTest, OnlyASmallRegularFileIsReadAndNothingElseHoldsUpTheStart) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("ballpit-services-" + std::to_string(::getpid()));
  const fs::path file = dir / "services.conf";
  struct Case {
    const char* what;
    std::function<void()> make;
    // The type has to be checked before the file is opened or read: opening a FIFO waits for a
    // writer, and a device such as /dev/zero has no end, so either could keep the game from
    // starting.
    const char* logged;  // why the file is not read; null: it is
    // The default is 1, and a file that sets 7 shows whether it was read. The one that is too
    // large begins with that line and is 19 + 65536 bytes long, so a seed of 1 proves that not
    // even its beginning was used.
    int seed;
  } cases[] = {
      {"a FIFO", [&] { ::mkfifo(file.c_str(), 0644); }, "(it is not a regular file)", 1},
      {"a link to /dev/urandom", [&] { fs::create_symlink("/dev/urandom", file); }, "(it is not a regular file)", 1},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, "(it is not a regular file)", 1},
      {"a folder", [&] { fs::create_directory(file); }, "(it is a folder)", 1},
      {"too large", [&] { std::ofstream(file) << "local_ads_seed = 7\n" << std::string(64 * 1024, '#'); },
       "(it is larger than 65536 bytes)", 1},
      {"a byte-order mark", [&] { std::ofstream(file) << "\xEF\xBB\xBFlocal_ads_seed = 7\n"; }, nullptr, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case puts something of a different kind at the same path, so the folder is emptied
    // first; creating a link or a FIFO fails where something already exists.
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.make();
    platform::Log::StartCapture();
    {
      app::GameOptions options;
      options.dataDir = dir.string();
      app::Game game(options);
      EXPECT_EQ(game.services().config.localAds.seed, c.seed);
      EXPECT_EQ(game.services().config.connectivityCheckUrl, "");
      EXPECT_EQ(platform::Log::CountContaining("Not reading " + file.string()), c.logged ? 1 : 0);
      // A byte-order mark that was not skipped would become part of the first name and be reported
      // as an unknown setting.
      EXPECT_EQ(platform::Log::CountContaining("unknown setting"), 0);
      if (c.logged) {
        EXPECT_EQ(platform::Log::CountContaining(c.logged), 1);
      }
      game.RunSeconds(1);
      EXPECT_EQ(game.Find<GameStateManager>()->GetGameState(), GameState::LevelSelect) << "started with the defaults";
    }
    platform::Log::StopCapture();
  }
  fs::remove_all(dir);
}

TEST(HeadlessServicesTest, TheDumpShowsLoadingUntilTheAdServiceIsReady) {
  const auto dir = std::filesystem::temp_directory_path() / ("ballpit-headless-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The service is asked on the first frame and answers 0.5 s, or 30 frames, later. A run of 30
  // frames therefore still ends on the loading screen and one of 31 on the level select; by 90
  // frames the interstitial has loaded as well.
  std::ofstream(dir / "services.conf") << "local_ads_init_delay = 0.5\nlocal_ads_placeholders = on\n";
  const std::pair<int, std::vector<std::string>> cases[] = {
      {30, {R"("screen": "LoadingUI")", R"("sdks_initialized": false)", R"("interstitial_ready": false)"}},
      {31, {R"("screen": "LevelSelectUI")", R"("sdks_initialized": true)", R"("cur_level": 0)"}},
      {90, {R"("game_state": "LevelSelect")", R"("interstitial_ready": true)", R"("levels_cleared": 0)"}},
  };
  for (const auto& [frames, expected] : cases) {
    // Each pass is a complete headless run from the start with its own number of frames, not a
    // continuation of the one before.
    app::CommandLine cl;
    cl.headless = true;
    cl.dataDir = dir.string();
    cl.frames = frames;
    cl.dumpState = true;
    std::ostringstream out, err;
    ASSERT_EQ(app::RunHeadless(cl, out, err), app::kExitOk) << err.str();
    for (const std::string& part : expected) EXPECT_NE(out.str().find(part), std::string::npos) << frames << ": " << out.str();
  }
  std::filesystem::remove_all(dir);
}
