// The leaderboard sequence on the real level-complete screen: the lifetime
// total, the state timings on the game clock, the rank count with its
// reserved rank, the per-frame haptics, distinct nicknames, the second
// sequence's reset, and the grouped number formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "app/game.h"
#include "app/runner.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/goals/goal_manager.h"
#include "game/leaderboard/leaderboard_entry_manager.h"
#include "game/leaderboard/leaderboard_manager.h"
#include "game/util/number_format.h"
#include "platform/ui/ui.h"
#include "scene/screens.h"
#include "tests/harness.h"

using namespace game;
using platform::HapticPreset;
using platform::Vec2;
using S = LeaderboardState;

namespace {

// The step length that the frame counts below assume: 600 steps make 10 s. The timing test also
// uses it as the shortest stay in a state and as the slack above a state's length.
constexpr double kFrame = 1.0 / 60;

/// The user's locale groups by threes with commas, or not at all (then commas
/// are used): the grouped texts read as 12,345.
bool CommaLocale() {
  try {
    const std::locale user("");
    const auto& punct = std::use_facet<std::numpunct<char>>(user);
    // Only the first group size is checked, which is enough for the four- and five-digit numbers
    // compared with literals here: a locale grouping by three and then by twos also writes 12,345.
    return punct.grouping().empty() || punct.grouping()[0] <= 0 || (punct.thousands_sep() == ',' && punct.grouping()[0] == 3);
  } catch (const std::runtime_error&) {
    // The locale constructor throws when the environment names a locale the system lacks. The
    // literal comma texts are then still expected.
    return true;
  }
}

// Boots a headless game in memory for each test. The members initialize in declaration order and
// each reference is reached through an earlier one, so game must stay first; being first, it is
// also destroyed last.
struct LeaderboardTest : ::testing::Test {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  RefGOManager& rgom = *game->Find<RefGOManager>();
  GameStateManager& gsm = *rgom.GameStateMgr;
  LeaderboardManager& board = *rgom.LeaderboardMgr;
  platform::HeadlessHaptics& haptics = game->haptics();

  // An ASSERT returns from its function, which a constructor does not allow, so a failed boot is
  // recorded here and the test body still runs.
  LeaderboardTest() { EXPECT_TRUE(testing_harness::BootToLevelSelect(*game)); }
  double Now() const { return game->engine().clock().TimeD(); }
  /// The result screen shows, without a level played before it.
  void ShowPanel() { gsm.SetGameState(GameState::LevelComplete); }
  static Vec2 Pos(const LeaderboardEntryManager& row) {
    return const_cast<LeaderboardEntryManager&>(row).GetCurRectTransform()->anchoredPosition();
  }
  // Keyed by row rather than by index, so two snapshots are equal only if each row object stands
  // exactly where it stood, whatever order the list is in.
  std::map<const LeaderboardEntryManager*, Vec2> Positions() const {
    std::map<const LeaderboardEntryManager*, Vec2> at;
    for (const auto& row : board.OtherEntryMgrs) at[row.get()] = Pos(*row);
    return at;
  }
  // Names come in list order without the player's row, so two equal results mean that no row was
  // renamed in between.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& row : board.OtherEntryMgrs) names.push_back(row->PlayerNameText->text);
    return names;
  }
  // Takes a copy because it sorts; sorting brings equal names together, so comparing neighbours is
  // enough. An empty list counts as distinct.
  static bool Distinct(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return std::adjacent_find(v.begin(), v.end()) == v.end();
  }
  /// Steps until the sequence is in `state`; false after 10 s of game time.
  bool StepUntil(S state) {
    // The state is tested before each step, so a sequence already in the wanted state is not
    // advanced. A state that has already passed uses up all 600 steps and gives false.
    for (int i = 0; i < 600 && board.CurLeaderboardState != state; ++i) game->Step();
    return board.CurLeaderboardState == state;
  }
};

}  // namespace

TEST_F(LeaderboardTest, FirstWinCountsTheTotalUpFromZeroAndStoresItBeforeTheAnimation) {
  ASSERT_FALSE(game->store().HasKey("pp_total_score"));
  InGameManager& inGame = *rgom.InGameMgr;
  gsm.SetGameState(GameState::InGame);
  game->RunSeconds(0.5);
  // Set by hand because nothing is played here. This value has to come back as the ball text, the
  // stored total and the end of the count.
  inGame.TargetScore = 1234;  // the level's score
  // With targets of zero the goals count as met, so the game reaches LevelComplete by its own path
  // instead of being put there as ShowPanel does.
  for (GoalEntry& e : rgom.GoalMgr->CurGoal->Entries) e.Target = 0;
  for (int i = 0; i < 300 && gsm.GetGameState() != GameState::LevelComplete; ++i) game->Step();
  ASSERT_EQ(gsm.GetGameState(), GameState::LevelComplete);
  EXPECT_EQ(board.CurLeaderboardState, S::BallsScoreReward);
  EXPECT_EQ(game->store().GetInt("pp_total_score"), 1234) << "written as the sequence starts";
  EXPECT_EQ(board.CurBallText->text, "1234") << "the level's score without grouping";
  EXPECT_EQ(board.CurTotalScoreText->text, "0") << "the scene's text until the balls fly";

  ASSERT_TRUE(StepUntil(S::CollectingBall));
  // Starts below any total that can be shown, so the first comparison in the loop passes with 0.
  int last = -1;
  auto shownTotal = [&] {
    std::string digits = board.CurTotalScoreText->text;
    // Dropping whatever is not a digit makes the number readable under any grouping: 1,234 and
    // 1.234 both give 1234.
    std::erase_if(digits, [](char ch) { return ch < '0' || ch > '9'; });
    return std::stoi(digits);
  };
  EXPECT_EQ(shownTotal(), 0) << "counting starts from 0";
  // Reads before stepping, so the first frame of the count is included and the final total is
  // checked after the state has been left.
  while (board.CurLeaderboardState == S::CollectingBall) {
    const int shown = shownTotal();
    EXPECT_GE(shown, last);
    last = shown;
    game->Step();
  }
  EXPECT_EQ(shownTotal(), 1234);
  EXPECT_NE(board.CurTotalScoreText->text, "1234") << "the total is grouped";
  if (CommaLocale()) {
    EXPECT_EQ(board.CurTotalScoreText->text, "1,234");
  }
  ASSERT_TRUE(StepUntil(S::AllDone));
  EXPECT_NE(app::DumpState(*game).find(R"("total_score": 1234)"), std::string::npos);
  EXPECT_NE(app::DumpState(*game).find(R"("leaderboard_state": "AllDone")"), std::string::npos);

  // The arguments are the level's score, the rank climbed from and the rank reached. The new total
  // continues from the stored one: 1234 + 100 = 1334.
  board.PrepareForLevelComplete(100, 5030, 5000);
  EXPECT_EQ(board.FromTotalScore, 1234);
  EXPECT_EQ(board.ToTotalScore, 1334);
  EXPECT_EQ(game->store().GetInt("pp_total_score"), 1334) << "every win adds to the total";
}

TEST_F(LeaderboardTest, TheTotalStopsAtTheIntMaximumInMemoryOnScreenAndInTheFile) {
  constexpr int kMax = std::numeric_limits<int>::max();
  // Leaves room for 10 more points, so the 100 added below would pass the int range by 90 if the
  // sum were not clamped.
  game->store().SetInt("pp_total_score", kMax - 10);
  ShowPanel();
  board.PrepareForLevelComplete(100, 5030, 5000);
  EXPECT_EQ(board.FromTotalScore, kMax - 10);
  EXPECT_EQ(board.TotalScore, kMax);
  EXPECT_EQ(board.ToTotalScore, kMax);
  EXPECT_EQ(game->store().GetInt("pp_total_score"), kMax);
  // The count up stays between the two totals on every frame.
  auto shownTotal = [&] {
    std::string digits = board.CurTotalScoreText->text;
    // The sign is kept, so a total that wrapped around would read as negative and fail the lower
    // bound. Parsing as long long also lets a value above the int range reach the upper check
    // instead of throwing.
    const bool negative = digits.find('-') != std::string::npos;
    std::erase_if(digits, [](char ch) { return ch < '0' || ch > '9'; });
    return negative ? -std::stoll(digits) : std::stoll(digits);
  };
  ASSERT_TRUE(StepUntil(S::CollectingBall));
  while (board.CurLeaderboardState == S::CollectingBall) {
    game->Step();
    EXPECT_GE(shownTotal(), kMax - 10) << board.CurTotalScoreText->text;
    EXPECT_LE(shownTotal(), kMax) << board.CurTotalScoreText->text;
  }
  EXPECT_EQ(shownTotal(), kMax);
  // Without the key in the store the total in memory goes on, and stays there.
  game->store().DeleteKey("pp_total_score");
  // The store has no total now, so FromTotalScore can only come from memory. The call also writes
  // the key again, still at the maximum.
  board.PrepareForLevelComplete(50, 5030, 5000);
  EXPECT_EQ(board.FromTotalScore, kMax);
  EXPECT_EQ(board.TotalScore, kMax);
  EXPECT_EQ(game->store().GetInt("pp_total_score"), kMax);
}

TEST_F(LeaderboardTest, StatesLastTheirLengthsOnTheGameClockPlusAFrameForEachChange) {
  // Lengths per state for a rank climb d: the count takes 80 (d - 1) / 1500 s.
  for (int d : {20, 45, 1, 0}) {
    SCOPED_TRACE("d = " + std::to_string(d));
    ShowPanel();
    board.PrepareForLevelComplete(50, 5000 + d, 5000);
    // Holds the game time at which each state was entered. The first is filled in by hand because
    // the sequence is already in it before the loop starts.
    std::map<S, double> entered{{S::BallsScoreReward, Now()}};
    const auto namesAtStart = Names();
    auto namesAtCount = namesAtStart;
    while (board.CurLeaderboardState != S::AllDone && Now() < entered[S::BallsScoreReward] + 10) {
      const S before = board.CurLeaderboardState;
      game->Step();
      // Compares once per step, so it relies on at most one state change per frame. A state passed
      // within a single frame would have no entry time, and the bounds below would fail.
      if (board.CurLeaderboardState != before) {
        entered[board.CurLeaderboardState] = Now();
        // Despite its name, CurStateDuration holds the clock stamp of the moment the state was
        // entered, not a length.
        EXPECT_EQ(board.CurStateDuration, game->engine().clock().Now());
        if (board.CurLeaderboardState == S::MakePlaceForPlayerRank) namesAtCount = Names();
      }
    }
    ASSERT_EQ(board.CurLeaderboardState, S::AllDone);
    // For d = 20 this is 80 * 19 / 1500, about 1.013 s, and for d = 45 about 2.347 s. It is 0 for
    // d = 1 and negative for d = 0, which the bounds below allow for.
    const double count = 80.0 * (d - 1) / 1500;
    const std::pair<S, double> lengths[] = {{S::BallsScoreReward, 0.2}, {S::CollectingBall, 0.6},
                                            {S::ScaleOutPlayerRank, 0.1}, {S::UpdatingRank, count},
                                            {S::MakePlaceForPlayerRank, 80.0 / 1500}, {S::ScaleDownPlayerRank, 0.1}};
    for (const auto& [state, length] : lengths) {
      // Finds the next state by adding one, so the enumerators must stay in playing order, with
      // AllDone right after ScaleDownPlayerRank.
      const double took = entered[static_cast<S>(static_cast<int>(state) + 1)] - entered[state];
      // A state is left on a step, so even one of zero or negative length takes a frame. A length
      // of 0.2 s may take from 0.2 s to about 0.217 s; the 1e-4 absorbs rounding.
      EXPECT_GE(took, std::max(length, kFrame) - 1e-4) << ToString(state);
      EXPECT_LE(took, std::max(length, 0.0) + kFrame + 1e-4) << ToString(state);
    }
    EXPECT_EQ(board.PlayerEntryMgr->CurRank, 5000);
    if (d <= 1) {
      EXPECT_EQ(namesAtCount, namesAtStart) << "a count of no time recycles no row";
    }
  }
  EXPECT_NEAR(80.0 * 19 / 1500, 1.01, 0.01);
}

TEST_F(LeaderboardTest, TheClockStandingStillHoldsTheSequence) {
  ShowPanel();
  board.PrepareForLevelComplete(50, 5020, 5000);
  game->engine().clock().SetTimeScale(0);
  // 120 frames would be 2 s at normal speed, ten times the length of the first state, so a
  // sequence that counted frames instead of reading the game clock would have moved on.
  game->RunFrames(120);
  EXPECT_EQ(board.CurLeaderboardState, S::BallsScoreReward);
  game->engine().clock().SetTimeScale(1);
  EXPECT_TRUE(StepUntil(S::AllDone));
}

TEST_F(LeaderboardTest, TheRankCountsDownOnTimeAndNoRecycledRowTakesTheReservedRank) {
  ShowPanel();
  const int from = 12020, to = 12000;
  board.PrepareForLevelComplete(50, from, to);
  // Taken after the prepare call, before any scrolling, as the reference for where the rows must
  // rest at the end.
  const auto authored = Positions();
  ASSERT_TRUE(StepUntil(S::UpdatingRank));
  std::set<int> rowRanks;
  int frames = 0;
  while (board.CurLeaderboardState == S::UpdatingRank) {
    game->Step();
    // The step that ends the count has already put the final ranks in place, and CurStateDuration
    // then belongs to the next state, so the checks below would measure from the wrong moment.
    if (board.CurLeaderboardState != S::UpdatingRank) break;
    ++frames;
    const float elapsed = static_cast<float>(game->engine().clock().Since(board.CurStateDuration));
    // A straight line from the old rank to the new one, held at the end by the min: halfway
    // through the duration it gives 12010.
    const float exact = static_cast<float>(from) + static_cast<float>(to - from) * std::min(1.0f, elapsed / board.UpdatingRankDuration);
    const int shown = board.PlayerEntryMgr->CurRank;
    EXPECT_LE(static_cast<float>(shown), exact) << "at " << elapsed << " s";
    // Together with the check above, this says the shown rank is the exact value rounded down:
    // 12007.4 must show as 12007, not 12008 or 12006.
    EXPECT_GT(static_cast<float>(shown), exact - 1) << "at " << elapsed << " s";
    for (const auto& row : board.OtherEntryMgrs) {
      rowRanks.insert(row->CurRank);
      EXPECT_EQ(row->RankText->text, "#" + FormatGrouped(row->CurRank));
    }
    // The best rank is the smallest number. Recycling changes which row holds it, so
    // MaxRankEntryMgr is compared with a fresh search on each frame.
    EXPECT_EQ(board.MaxRankEntryMgr->CurRank, std::min_element(board.OtherEntryMgrs.begin(), board.OtherEntryMgrs.end(),
                                                               [](const auto& a, const auto& b) { return a->CurRank < b->CurRank; })
                                                  ->get()
                                                  ->CurRank)
        << "the highest row holds the best rank";
  }
  EXPECT_GE(frames, 60) << "1.01 s at 60 frames a second";
  EXPECT_EQ(rowRanks.count(to), 0u) << "the player's rank is never on another row";
  // Recycled rows step over the player's final rank: 12001 is followed by 11999, with 12000 left
  // out.
  EXPECT_EQ(rowRanks.count(to - 1), 1u) << "the recycled rows went past it";
  EXPECT_EQ(rowRanks.count(to + 1), 1u);
  EXPECT_EQ(board.PlayerEntryMgr->CurRank, to);
  if (CommaLocale()) {
    EXPECT_EQ(board.PlayerEntryMgr->RankText->text, "#12,000");
  }
  for (const auto& row : board.OtherEntryMgrs) {
    // The offsets are relative to the player, so the top row at offset -3 ends on 11997.
    EXPECT_EQ(row->CurRank, to + row->RankOffsetFromPlayer);
    const Vec2 rest = authored.at(row.get());
    // Rows with a positive offset stand below the player. They stay 80 units up, closing the
    // player's slot, until MakePlaceForPlayerRank moves them down to their authored places.
    const bool after = row->RankOffsetFromPlayer > 0;
    EXPECT_EQ(Pos(*row), (after ? rest + Vec2{0, 80} : rest)) << "the rows below wait one gap higher";
  }
  ASSERT_TRUE(StepUntil(S::AllDone));
  EXPECT_EQ(Positions(), authored);
}

TEST_F(LeaderboardTest, HapticsPlayOnEveryFrameOfTheirStates) {
  ShowPanel();
  board.PrepareForLevelComplete(50, 5020, 5000);
  std::map<S, int> frames, heavy, medium;
  while (board.CurLeaderboardState != S::AllDone) {
    // The state is read before the step, so the frame that changes state is credited to the state
    // being left, as are its haptics.
    const S s = board.CurLeaderboardState;
    const int h = haptics.Count(HapticPreset::HeavyImpact), m = haptics.Count(HapticPreset::MediumImpact);
    game->Step();
    ++frames[s];
    heavy[s] += haptics.Count(HapticPreset::HeavyImpact) - h;
    medium[s] += haptics.Count(HapticPreset::MediumImpact) - m;
  }
  struct Case {
    S state;
    bool heavyEachFrame, mediumEachFrame;
  } cases[] = {{S::BallsScoreReward, true, false},     {S::CollectingBall, false, true},
               {S::ScaleOutPlayerRank, false, false},  {S::UpdatingRank, false, true},
               {S::MakePlaceForPlayerRank, false, false}, {S::ScaleDownPlayerRank, true, false}};
  for (const Case& c : cases) {
    // Without this, a state that never ran would pass the two checks below with zero against zero.
    EXPECT_GT(frames[c.state], 0) << ToString(c.state);
    EXPECT_EQ(heavy[c.state], c.heavyEachFrame ? frames[c.state] : 0) << ToString(c.state);
    EXPECT_EQ(medium[c.state], c.mediumEachFrame ? frames[c.state] : 0) << ToString(c.state);
  }
  EXPECT_GE(frames[S::BallsScoreReward], 12) << "0.2 s at 60 frames a second";
  EXPECT_LE(frames[S::BallsScoreReward], 13);
}

TEST_F(LeaderboardTest, NicknamesAreDistinctWithinASequenceAndFreeAgainAtTheNext) {
  ShowPanel();
  board.PrepareForLevelComplete(50, 5045, 5000);
  EXPECT_TRUE(Distinct(Names()));
  while (board.CurLeaderboardState != S::AllDone) {
    game->Step();
    ASSERT_TRUE(Distinct(Names())) << ToString(board.CurLeaderboardState);
  }
  EXPECT_TRUE(Distinct(board.ConsumedNames));
  // ConsumedNames keeps the names already handed out in this sequence, including those a recycled
  // row has since given up, so it grows past the number of rows.
  EXPECT_GT(board.ConsumedNames.size(), board.OtherEntryMgrs.size()) << "recycled rows took new names";

  // Exactly as many nicknames as rows: every sequence hands out each once.
  const std::vector<std::string> six{"Ann", "Bo", "Cy", "Di", "Ed", "Flo"};
  ASSERT_EQ(board.OtherEntryMgrs.size(), six.size());
  board.NamesMgr->Names = six;
  // The sequences are prepared but not stepped, so no row is recycled and six names suffice. If
  // one run did not release its names, the next would have none left to hand out.
  for (int run = 0; run < 3; ++run) {
    board.PrepareForLevelComplete(50, 5045, 5000);
    auto names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, six) << "sequence " << run;
    EXPECT_EQ(board.ConsumedNames.size(), six.size());
  }
}

TEST_F(LeaderboardTest, ASecondSequencePutsEveryRowBackWhereTheFirstFoundIt) {
  ShowPanel();
  const auto authored = Positions();
  board.PrepareForLevelComplete(50, 5045, 5000);
  ASSERT_TRUE(StepUntil(S::UpdatingRank));
  // A climb of 45 counts for about 2.35 s, so half a second in, the rows are mid-scroll and the
  // next call interrupts a running sequence.
  game->RunSeconds(0.5);
  ASSERT_EQ(board.CurLeaderboardState, S::UpdatingRank);
  EXPECT_NE(Positions(), authored) << "the rows have scrolled";

  board.PrepareForLevelComplete(70, 8030, 8000);
  EXPECT_EQ(board.CurLeaderboardState, S::BallsScoreReward);
  EXPECT_EQ(Positions(), authored);
  for (const auto& row : board.OtherEntryMgrs) EXPECT_EQ(row->CurRank, 8030 + row->RankOffsetFromPlayer);
  EXPECT_EQ(board.PlayerEntryMgr->CurRank, 8030);
  EXPECT_FLOAT_EQ(board.PlayerEntryMgr->transform().localScale().x, 1.0f);
  // Scrolling hands this role from row to row, so the reset must return it to the row at the top
  // offset as well as restoring the positions.
  EXPECT_EQ(board.MaxRankEntryMgr->RankOffsetFromPlayer, -3) << "the top row";
  ASSERT_TRUE(StepUntil(S::AllDone));
  EXPECT_EQ(Positions(), authored);
  EXPECT_EQ(board.PlayerEntryMgr->CurRank, 8000);
}

TEST_F(LeaderboardTest, TheBurstFliesTenBallsFromTheLevelScoreToTheTotalAndReusesThem) {
  ShowPanel();
  LeaderboardCollectionEfxManager& burst = *board.LeaderboardCollectionEfxMgr;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("burst " + std::to_string(run + 1));
    board.PrepareForLevelComplete(50, 5020, 5000);
    // On the second run this shows that preparing hides the burst that the first run had switched
    // on.
    EXPECT_FALSE(burst.gameObject().activeSelf());
    ASSERT_TRUE(StepUntil(S::CollectingBall));
    EXPECT_TRUE(burst.gameObject().activeSelf());
    ASSERT_EQ(burst.BallCollectEfxMgrs.size(), 10u);
    // On the second run a count still at 10 means the balls were taken from the existing children;
    // making new ones would give 20.
    EXPECT_EQ(burst.gameObject().childCount(), 10u) << "made once, then reused";
    for (std::size_t i = 0; i < 10; ++i) {
      const BallCollectEfxManager& ball = *burst.BallCollectEfxMgrs[i];
      // Ball 9 leaves at 0.45 s and flies for 0.15 s, so the last one lands at 0.6 s, the length
      // of the CollectingBall state.
      EXPECT_FLOAT_EQ(ball.EfxDelay, 0.05f * static_cast<float>(i));
      EXPECT_FLOAT_EQ(ball.EfxDuration, 0.15f);
      if (i == 0) continue;  // no wait: reused, it may already fly on this frame
      EXPECT_EQ(ball.CurBallCollectEfxState, BallCollectEfxState::Waiting) << i;
      EXPECT_FALSE(ball.BallImg->gameObject().activeSelf());
    }
    // From the level's score to the total, in the canvas's space (both 560 below its top).
    const BallCollectEfxManager& first = *burst.BallCollectEfxMgrs[0];
    EXPECT_NEAR(first.EfxStartPos.x, -220, 0.5f);
    EXPECT_NEAR(first.EfxStartPos.y, 960 - 560, 0.5f);
    EXPECT_NEAR(first.EfxEndPos.x, 220, 0.5f);
    EXPECT_NEAR(first.EfxEndPos.y, 960 - 560, 0.5f);

    BallCollectEfxManager& last = *burst.BallCollectEfxMgrs[9];
    // The clock has to move before re-arming. Otherwise a restarted wait could carry the same
    // stamp as the old one and the comparison would prove nothing.
    game->Step();
    const platform::GameClock::Stamp waitingSince = last.StateStartTime;
    last.TriggerEfx(last.EfxDelay, last.EfxDuration, last.EfxStartPos, last.EfxEndPos);
    EXPECT_EQ(last.StateStartTime, waitingSince) << "re-arming a waiting ball keeps its wait";
    // Just over 0.3 s into the burst, the first ball has landed at 0.15 s while the last is still
    // waiting.
    game->RunSeconds(0.3);
    EXPECT_EQ(first.CurBallCollectEfxState, BallCollectEfxState::Collected);
    EXPECT_EQ(first.CurRectTransform->anchoredPosition(), first.EfxEndPos);
    EXPECT_FLOAT_EQ(first.transform().localScale().x, 1.0f);
    EXPECT_EQ(last.CurBallCollectEfxState, BallCollectEfxState::Waiting) << "the last leaves at 0.45 s";
    ASSERT_TRUE(StepUntil(S::AllDone));
  }
}

TEST_F(LeaderboardTest, NicknamesSplitAtEveryCommaKeepingEmptyAndBlankPieces) {
  NamesManager& names = *board.NamesMgr;
  // Each comma ends a piece and nothing is trimmed: "Ann, ,Bo," has three commas and so gives four
  // pieces, the third comma leaving an empty one at the end.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"", {""}}, {"Ann, ,Bo,", {"Ann", " ", "Bo", ""}}, {" Cy", {" Cy"}}};
  for (const auto& [list, pieces] : cases) {
    // GetRandomName splits NamesList when Names is empty, so the pieces of the previous case must
    // be cleared or the new list would not be read.
    names.Names.clear();
    names.NamesList = list;
    const std::string name = names.GetRandomName();
    EXPECT_EQ(names.Names, pieces) << '"' << list << '"';
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), name), pieces.end());
  }
  names.Names.clear();
  names.NamesList = scene::Nicknames();
  // Called for its side effect of filling Names; the name it returns is not needed.
  names.GetRandomName();
  EXPECT_GE(names.Names.size(), 100u) << "the built-in list";
  EXPECT_TRUE(Distinct(names.Names));
}

TEST(NumberFormatTest, GroupsByTheLocaleWithCommasByThreesWhenItHasNone) {
  // A numpunct facet with a chosen separator and group sizes, so the formats can be tested without
  // depending on the locales installed on the machine.
  struct Punct : std::numpunct<char> {
    char sep;
    std::string sizes;
    Punct(char s, std::string g) : sep(s), sizes(std::move(g)) {}
    char do_thousands_sep() const override { return sep; }
    std::string do_grouping() const override { return sizes; }
  };
  const std::locale classic = std::locale::classic();
  // The locale takes ownership of the facet and deletes it with its last user, so the plain new
  // needs no matching delete.
  const std::locale dots(classic, new Punct('.', "\3"));
  // Group sizes are read from the right and the last one repeats: three digits, then twos, giving
  // 12,34,56,789.
  const std::locale indian(classic, new Punct(',', "\3\2"));
  // The byte 0x7f is CHAR_MAX where char is signed, which ends the grouping: one group of three is
  // split off and the rest stays whole, as in 123456 789.
  const std::locale once(classic, new Punct(' ', "\3\x7f"));
  struct Case {
    long long value;
    const std::locale* locale;
    const char* want;
  } cases[] = {{12345, &classic, "12,345"},        {0, &classic, "0"},
               {999, &classic, "999"},             {1000, &classic, "1,000"},
               {-1234567, &classic, "-1,234,567"}, {12345, &dots, "12.345"},
               {123456789, &indian, "12,34,56,789"}, {123456789, &once, "123456 789"},
               {std::numeric_limits<long long>::min(), &classic, "-9,223,372,036,854,775,808"}};
  // The smallest long long has no positive counterpart in its type, so this row fails if the
  // formatter simply negates the value before grouping it.
  for (const Case& c : cases) EXPECT_EQ(FormatGrouped(c.value, *c.locale), c.want) << c.value;
}

TEST_F(LeaderboardTest, RanksReadWithANumberSignAndGrouping) {
  LeaderboardEntryManager& row = *board.PlayerEntryMgr;
  // SetRank has to update the number and the text together, and the lines below read both back.
  // The comparison through FormatGrouped holds in any locale, while the literal one needs commas.
  row.SetRank(12345);
  EXPECT_EQ(row.GetRank(), 12345);
  EXPECT_EQ(row.RankText->text, "#" + FormatGrouped(12345));
  if (CommaLocale()) {
    EXPECT_EQ(row.RankText->text, "#12,345");
  }
}
