/*
 * Builds the level-complete screen under a given root: result panel and stars, leaderboard, score
 * explanation and the two buttons. BuildLevelComplete is the entry; it lays down the backdrop and
 * result panel, then passes the root to BuildLeaderboard, which makes its rows through Row and
 * takes its name pool from Nicknames. Objects are created once here and stored as references in
 * the managers that drive them. The shared `rgom` supplies the level-complete manager, state
 * manager and main canvas, and receives the leaderboard manager.
 */
#include <string>

#include "game/flow/level_complete_manager.h"
#include "game/flow/play_feedback.h"
#include "game/leaderboard/leaderboard_entry_manager.h"
#include "game/leaderboard/leaderboard_manager.h"
#include "scene/screens.h"
#include "scene/ui_kit.h"

namespace scene {

using platform::Color;
using platform::GameObject;
using platform::Ref;
using platform::Vec2;
using namespace ui;

namespace {

constexpr Color kRow{0.20f, 0.23f, 0.34f, 1};
constexpr Color kPlayerRow{0.95f, 0.62f, 0.18f, 1};
// Sprite names run from flag_0 to flag_11, so raising this needs matching sprites.
constexpr int kFlags = 12;

/// One leaderboard row: flag, nickname, rank.
game::LeaderboardEntryManager& Row(GameObject& panel, const std::string& name, float y, Color face, int offset) {
  platform::Image& back = ui::Picture(panel, name, At(kCentre, {0, y}, {820, 70}), "panel", face);
  auto& row = back.gameObject().AddComponent<game::LeaderboardEntryManager>();
  row.RankOffsetFromPlayer = offset;
  row.FlagImg = ui::Picture(back.gameObject(), "Flag", At({0, 0.5f}, {60, 0}, {70, 46}), "flag_0");
  row.PlayerNameText = ui::Label(back.gameObject(), "Name", At(kCentre, {-40, 0}, {460, 60}), "", 38);
  row.PlayerNameText->alignment = platform::TextAnchor::MiddleLeft;
  row.RankText = ui::Label(back.gameObject(), "Rank", At({1, 0.5f}, {-120, 0}, {220, 60}), "#0", 38, kAccent);
  return row;
}

void BuildLeaderboard(GameObject& root, Content& content, game::RefGOManager& rgom) {
  auto& board = root.AddComponent<game::LeaderboardManager>();
  board.RGOM = rgom;
  rgom.LeaderboardMgr = board;

  // The level's score and the lifetime total it flies into.
  board.CurBallText = ui::Label(root, "CurBallText", At(kTop, {-220, -560}, {300, 110}), "0", 80, kAccent);
  ui::Label(root, "CurBallCaption", At(kTop, {-220, -640}, {300, 50}), "this level", 34, kMuted);
  board.CurTotalScoreText = ui::Label(root, "TotalScoreText", At(kTop, {220, -560}, {360, 110}), "0", 80);
  ui::Label(root, "TotalCaption", At(kTop, {220, -640}, {360, 50}), "total", 34, kMuted);

  // The panel: the player's row in the middle, other rows above and below.
  platform::Image& panel = ui::Picture(root, "LeaderboardPanel", At(kCentre, {0, -180}, {880, 560}), "panel", kPanel);
  // Taken from the manager so that the layout and the manager work with the same row distance.
  constexpr float kGap = game::LeaderboardManager::GapBetweenRankPanels;
  for (int offset = -3; offset <= 3; ++offset) {
    if (offset == 0) continue;
    // y grows upwards, so the offset is negated: -3 lands three gaps above the player's row and 3
    // lands three gaps below it.
    game::LeaderboardEntryManager& row =
        Row(panel.gameObject(), "Row" + std::to_string(offset), -kGap * static_cast<float>(offset), kRow, offset);
    board.OtherEntryMgrs.emplace_back(row);
    // Both lists keep loop order: OtherEntryMgrs runs from top to bottom (-3 to 3, without 0),
    // AfterEntryMgrs from the row nearest the player downwards (1, 2, 3).
    if (offset > 0) board.AfterEntryMgrs.emplace_back(row);
  }
  game::LeaderboardEntryManager& player = Row(panel.gameObject(), "PlayerRow", 0, kPlayerRow, 0);
  player.PlayerNameText->text = "You";
  player.PlayerNameText->color = ui::kInk;  // dark on the orange row
  player.RankText->color = ui::kInk;
  player.FlagImg->sprite = "flag_0";
  board.PlayerEntryMgr = player;

  auto& names = ui::Rect(root, "Names", ui::Fill()).AddComponent<game::NamesManager>();
  names.NamesList = Nicknames();
  board.NamesMgr = names;
  for (int i = 0; i < kFlags; ++i) board.FlagSprites.push_back("flag_" + std::to_string(i));

  // Ten balls that fly from the level's score into the total.
  GameObject& from = ui::Rect(root, "BallStart", At(kTop, {-220, -560}, {10, 10}));
  // The two markers repeat the positions of CurBallText and TotalScoreText; move a text and its
  // marker together, or the flight no longer meets the number.
  GameObject& to = ui::Rect(root, "BallEnd", At(kTop, {220, -560}, {10, 10}));
  platform::Prefab& ball = content.AddPrefab("BallCollectEfx", [](GameObject& o) {
    o.AddComponent<platform::RectTransform>().SetLayout(kCentre, kCentre, kCentre, {50, 50});
    auto& efx = o.AddComponent<game::BallCollectEfxManager>();
    efx.BallImg = ui::Picture(o, "BallImg", ui::Fill(), "ball", kAccent);
    efx.BallImg->gameObject().SetActive(false);
    efx.ScaleCurve = platform::AnimationCurve{{0, 0.6f, 0, 0}, {0.5f, 1.4f, 0, 0}, {1, 1, 0, 0}};
    // Keys are time then value: the sideways offset swings to -1 halfway and is 0 at both ends, so
    // it shifts neither the start nor the landing.
    efx.XPosCurve = platform::AnimationCurve{{0, 0, 0, 0}, {0.5f, -1, 0, 0}, {1, 0, 0, 0}};
  });
  auto& burst = ui::Rect(root, "LeaderboardCollectionEfx", ui::Fill()).AddComponent<game::LeaderboardCollectionEfxManager>();
  burst.LevelCompleteCanvas = rgom.MainCanvas;
  // Keeps only the template's address, so `content` must hold the prefab in place for as long as
  // this manager uses it.
  burst.BallCollectEfxPrefab = &ball;
  burst.BallStartGO = from;
  burst.BallEndGO = to;
  burst.gameObject().SetActive(false);
  board.LeaderboardCollectionEfxMgr = burst;
}

}  // namespace

void BuildLevelComplete(GameObject& root, Content& content, game::RefGOManager& rgom) {
  // The field stays in view around the panels, dimmed; the panels are opaque.
  ui::Backdrop(root, "Backdrop", Color{0.05f, 0.06f, 0.10f, 0.75f});
  // Spans -40 to -700 from the top. The stars and the score texts at -560 lie inside it, so it is
  // made before them to stay behind.
  ui::Picture(root, "ResultPanel", At(kTop, {0, -370}, {960, 660}), "panel", ui::kPanel);
  ui::Label(root, "Title", At(kTop, {0, -150}, {900, 140}), "Level complete!", 96, kAccent);
  // Dereferenced without a check: `rgom.LevelCompleteMgr` must be set before this function runs.
  game::LevelCompleteManager& result = *rgom.LevelCompleteMgr;
  // Centres are at x = -210, 0 and 210, with the middle star 20 higher than its neighbours (-330
  // against -350).
  for (int i = 0; i < 3; ++i) {
    platform::Image& star = ui::Picture(root, "Star" + std::to_string(i + 1),
                                        At(kTop, {static_cast<float>(i - 1) * 210, i == 1 ? -330.0f : -350.0f}, {190, 190}),
                                        "star_gray");
    (i == 0 ? result.Star1Img : i == 1 ? result.Star2Img : result.Star3Img) = star;
  }
  result.StarYellow = "star_yellow";
  result.StarGray = "star_gray";
  BuildLeaderboard(root, content, rgom);
  // Why the score is higher than the play screen last showed, where it is.
  auto& explain = root.AddComponent<game::ScoreExplanationManager>();
  explain.RGOM = rgom;
  // The line's top edge is at -742 + 30 = -712, just under the result panel's bottom at -700.
  explain.ExplanationText = ui::Label(root, "ScoreExplanation", At(kTop, {0, -742}, {900, 60}), "", 40, kMuted);
  explain.ExplanationText->gameObject().SetActive(false);
  Ref<game::GameStateManager> flow(rgom.GameStateMgr.get());
  game::AnimatedButton& next = ui::Button(root, "NextLevelBtn", At(kBottom, {190, 300}, {380, 170}), "btn", "Next",
                                          [flow] { if (flow) flow->OnNextLevelButtonPressed(); }, kGo);
  // Keyboard focus starts on Next, not on Retry.
  root.AddComponent<platform::FocusScope>().firstFocus = next.gameObject();
  // The level-failed screen's Retry calls the same handler, so changing it affects both screens.
  ui::Button(root, "LCRetryBtn", At(kBottom, {-230, 300}, {300, 170}), "btn", "Retry",
             [flow] { if (flow) flow->OnLCRetryButtonPressed(); }, kButton);
}

// Returns one comma-separated string of 24 x 24 = 576 names, the form NamesList is given; a word
// containing a comma would split a name in two.
std::string Nicknames() {
  // Made-up, friendly nicknames: every pairing of the two word lists.
  static const char* const kFirst[] = {"Sunny", "Bouncy", "Pixel", "Misty", "Lucky", "Cosmic", "Fuzzy", "Jolly",
                                       "Swift", "Quiet", "Brave", "Mellow", "Zesty", "Breezy", "Cheery", "Nimble",
                                       "Dapper", "Snappy", "Glossy", "Witty", "Plucky", "Frosty", "Rusty", "Velvet"};
  static const char* const kSecond[] = {"Otter", "Maple", "Comet", "Pebble", "Falcon", "Muffin", "Walrus", "Badger",
                                        "Kiwi", "Pretzel", "Lantern", "Panda", "Rocket", "Sparrow", "Noodle", "Tulip",
                                        "Yeti", "Acorn", "Marble", "Puffin", "Wombat", "Biscuit", "Gecko", "Meadow"};
  std::string list;
  int n = 0;
  for (const char* a : kFirst)
    for (const char* b : kSecond) {
      // The comma goes before each name but the first, which leaves no empty entry at either end.
      if (!list.empty()) list += ',';
      list += std::string(a) + " " + b;
      // Every seventh name gets its running count modulo 100, with no space: the 7th is "Sunny
      // Walrus7", and the 105th is "Lucky Kiwi5".
      if (++n % 7 == 0) list += std::to_string(n % 100);
    }
  return list;
}

}  // namespace scene
