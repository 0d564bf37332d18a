// Two games alive in one process, made and destroyed in either order: each
// boots and plays exactly as it would alone, frame for frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/autoplay.h"
#include "app/bot.h"
#include "app/game.h"
#include "game/flow/game_state_manager.h"
#include "tests/temp_dir.h"

namespace {

/// Everything a game's frames left in its scene, its clock and its
/// generator; two runs that differ anywhere differ here.
std::string Fingerprint(app::Game& g) {
  std::string out = "frame " + std::to_string(g.engine().clock().Frame()) + " draws " +
                    std::to_string(g.engine().random().Draws()) + "\n";
  char pos[96];
  auto walk = [&](auto& self, const platform::GameObject& o) -> void {
    const platform::Vec3 p = o.transform().position();
    std::snprintf(pos, sizeof pos, " %a %a %a %d\n", static_cast<double>(p.x), static_cast<double>(p.y),
                  static_cast<double>(p.z), o.activeInHierarchy() ? 1 : 0);
    out += o.name() + pos;
    for (std::size_t i = 0; i < o.childCount(); ++i) self(self, o.child(i));
  };
  for (const auto& root : g.scene().roots()) walk(walk, *root);
  return out;
}

/// One game, its bot, and the frames that game has run.
struct Player {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  app::Bot bot{*game};
  long long frames = 0;
  bool booted = false;

  void Step() {
    game->Step();
    ++frames;
  }
  /// Boots if need be and plays the current level; each of its frames also
  /// runs `alongside`. The play as the report writes it.
  std::string PlayLevel(const std::function<void()>& alongside = {}) {
    bot.SetFrameStep([this, &alongside] {
      Step();
      if (alongside) alongside();
    });
    std::string error;
    std::optional<app::LevelPlay> play;
    booted = booted || bot.Boot(error);
    if (booted && bot.StartPlay(error)) play = bot.Play(error);
    EXPECT_TRUE(play) << error;
    return play ? app::PlayJson(*play) : error;
  }
  void Idle(long long n) {
    for (long long i = 0; i < n; ++i) Step();
  }
};

/// What one game showed over the run.
struct Record {
  std::string play, afterBoth, playOn, afterPlayOn;
};

}  // namespace

TEST(TwoGamesTest, EachBootsAndPlaysAsIfAlone) {
  struct Case {
    const char* what;
    bool olderPlaysFirst;
    bool olderGoesFirst;
  } cases[] = {
      {"the older plays first and goes first", true, true},
      {"the newer plays first and goes first", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Side by side: the first plays a level while the second boots and waits
    // on its level select screen, then the second plays one while the first
    // waits on its result screen; then one goes and the other plays on.
    Record together[2];  // [0] the first to play, [1] the second
    long long firstFrames = 0, secondFrames = 0;
    bool survivorIsFirst = false;
    {
      auto older = std::make_unique<Player>();
      auto newer = std::make_unique<Player>();
      Player& first = c.olderPlaysFirst ? *older : *newer;
      Player& second = c.olderPlaysFirst ? *newer : *older;
      together[0].play = first.PlayLevel([&] { second.Step(); });
      firstFrames = first.frames;
      together[1].play = second.PlayLevel([&] { first.Step(); });
      secondFrames = second.frames - firstFrames;
      together[0].afterBoth = Fingerprint(*first.game);
      together[1].afterBoth = Fingerprint(*second.game);
      survivorIsFirst = (&first == newer.get()) == c.olderGoesFirst;
      (c.olderGoesFirst ? older : newer).reset();
      Player& survivor = c.olderGoesFirst ? *newer : *older;
      Record& r = together[survivorIsFirst ? 0 : 1];
      ASSERT_TRUE(platform::Engine::HasCurrent());
      EXPECT_EQ(&platform::Engine::Current(), &survivor.game->engine());
      r.playOn = survivor.PlayLevel();
      r.afterPlayOn = Fingerprint(*survivor.game);
    }
    ASSERT_FALSE(platform::Engine::HasCurrent());

    // Alone, each with the same frames of its own.
    for (int who = 0; who < 2; ++who) {
      SCOPED_TRACE(who == 0 ? "the first to play" : "the second to play");
      Player alone;
      Record r;
      if (who == 0) {
        r.play = alone.PlayLevel();
        EXPECT_EQ(alone.frames, firstFrames);
        alone.Idle(secondFrames);
      } else {
        alone.Idle(firstFrames);
        r.play = alone.PlayLevel();
        EXPECT_EQ(alone.frames, firstFrames + secondFrames);
      }
      r.afterBoth = Fingerprint(*alone.game);
      if (survivorIsFirst == (who == 0)) {
        r.playOn = alone.PlayLevel();
        r.afterPlayOn = Fingerprint(*alone.game);
      }
      EXPECT_EQ(together[who].play, r.play);
      EXPECT_TRUE(together[who].afterBoth == r.afterBoth) << "the scenes differ after both plays";
      EXPECT_EQ(together[who].playOn, r.playOn);
      EXPECT_TRUE(together[who].afterPlayOn == r.afterPlayOn) << "the scenes differ after the survivor's play";
    }
  }
}

// Each game's configuration reaches its own services only, whichever is made
// or set up first.
TEST(TwoGamesTest, EachStartsItsAdsWithItsOwnKey) {
  testing_harness::TempDir dirs[2];
  // Keys of the service's form: 86 letters, digits and two hyphens.
  const std::string keys[2] = {std::string(40, 'A') + "-" + std::string(40, 'a') + "-0123",
                               std::string(40, 'B') + "-" + std::string(40, 'b') + "-4567"};
  std::unique_ptr<app::Game> games[2];
  for (int i = 0; i < 2; ++i) {
    std::ofstream(dirs[i].path() / "services.conf") << "ad_sdk_key = " << keys[i] << "\nlocal_ads_init_delay = 0\n";
    app::GameOptions options;
    options.dataDir = dirs[i].path().string();
    games[i] = std::make_unique<app::Game>(options);
  }
  for (int i = 0; i < 2; ++i) games[i]->RunFrames(2);  // the first is set up after the second was made
  for (int i = 0; i < 2; ++i) EXPECT_EQ(games[i]->services().ads.sdkKey(), keys[i]) << "game " << i;
}
