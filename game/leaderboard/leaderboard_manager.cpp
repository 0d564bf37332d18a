/*
 * Plays a timed sequence that starts when PrepareForLevelComplete fills the rows, stores the new
 * total and enters BallsScoreReward. From then on Update runs one state a frame, compares the time
 * since the state's stamp with that state's length, and hands over through SetCurLeaderboardState.
 * Several lengths are worked out just before the state that uses them, so the states must follow
 * in order. The row places in EntriesStartPoses are the shared base: scrolling moves the rows away
 * from them and later steps put the rows back.
 */
#include "game/leaderboard/leaderboard_manager.h"

#include <algorithm>
#include <limits>

#include "game/leaderboard/leaderboard_entry_manager.h"
#include "game/settings/audio_manager.h"
#include "game/settings/haptic_feedback_manager.h"
#include "game/util/number_format.h"
#include "platform/core/math.h"
#include "platform/store/settings_store.h"
#include "platform/ui/ui.h"

namespace game {
namespace {
// The reward's count of balls comes in this much larger than its size, and shrinks to it.
constexpr float kBallTextGrowth = 10;
}  // namespace

const char* ToString(LeaderboardState s) {
  switch (s) {
    case LeaderboardState::Idle: return "Idle";
    case LeaderboardState::BallsScoreReward: return "BallsScoreReward";
    case LeaderboardState::CollectingBall: return "CollectingBall";
    case LeaderboardState::ScaleOutPlayerRank: return "ScaleOutPlayerRank";
    case LeaderboardState::UpdatingRank: return "UpdatingRank";
    case LeaderboardState::MakePlaceForPlayerRank: return "MakePlaceForPlayerRank";
    case LeaderboardState::ScaleDownPlayerRank: return "ScaleDownPlayerRank";
    case LeaderboardState::AllDone: return "AllDone";
  }
  // Reached only by a value outside the enumerators, such as one cast from an int.
  return "Idle";
}

// A row without a rect transform reports a default position here and is left alone by Place, so
// callers need to check just the row pointer.
platform::Vec2 LeaderboardManager::PosOf(LeaderboardEntryManager& row) {
  platform::RectTransform* r = row.GetCurRectTransform();
  return r ? r->anchoredPosition() : platform::Vec2{};
}

void LeaderboardManager::Place(LeaderboardEntryManager& row, platform::Vec2 pos) {
  if (platform::RectTransform* r = row.GetCurRectTransform()) r->SetAnchoredPosition(pos);
}

int LeaderboardManager::Lerp(int from, int to, float t) {
  // The whole value in floating point, then truncated toward zero: a rank
  // counting down shows the next one as soon as it is passed. In double, which
  // holds every int: a float rounds a total near the int maximum up past it.
  const double a = from, b = to;
  // The subtraction is done in double as well, so two ints far apart can't overflow it. From 50 to
  // 40 at t = 0.01 gives 49.9, shown as 49.
  return static_cast<int>(a + (b - a) * static_cast<double>(platform::Clamp01(t)));
}

void LeaderboardManager::ScaleRow(LeaderboardEntryManager& row, float scale) { row.transform().SetLocalScale(scale); }

void LeaderboardManager::PrepareForLevelComplete(int score, int fromRank, int toRank) {
  ConsumedNames.clear();
  // Places are recorded on the first call that has rows and kept afterwards. A sequence cut short
  // may leave rows scrolled away, and recording again would make those places the new base.
  if (EntriesStartPoses.empty())
    for (const auto& row : OtherEntryMgrs)
      if (row) EntriesStartPoses[row.get()] = PosOf(*row);
  for (const auto& row : OtherEntryMgrs) {
    // A row added after the recording has no entry; the count check also keeps operator[] from
    // inserting a default place for it.
    if (!row || !EntriesStartPoses.count(row.get())) continue;
    Place(*row, EntriesStartPoses[row.get()]);
    row->SetRank(fromRank + row->RankOffsetFromPlayer);
    row->SetName(GetRandomName());
    row->SetFlagImg(GetRandFlagSprite());
  }
  if (PlayerEntryMgr) PlayerEntryMgr->SetRank(fromRank);
  FromRank = fromRank;
  ToRank = toRank;
  // The call returns the old total and updates TotalScore, so it must come before the next line
  // reads the new one.
  FromTotalScore = AddToTotalScore(score);
  ToTotalScore = TotalScore;
  // Undoes the enlargement left by a sequence stopped between ScaleOutPlayerRank and the end of
  // ScaleDownPlayerRank.
  if (PlayerEntryMgr) ScaleRow(*PlayerEntryMgr, 1);
  if (CurBallText) {
    // The difference is what was really added, which can be less than score: with a total 5 below
    // the int maximum, a score of 20 shows 5.
    CurBallText->text = std::to_string(ToTotalScore - FromTotalScore);
    // The reward's first look, whatever an earlier sequence cut short left.
    CurBallText->transform().SetLocalScale(1 + kBallTextGrowth);
    CurBallText->color = {1, 1, 1, 0};
  }
  // Needs the rows back on their recorded places, since it picks the highest by current position.
  CalcMaxRankPanel();
  SetCurLeaderboardState(LeaderboardState::BallsScoreReward);
}

int LeaderboardManager::AddToTotalScore(int score) {
  platform::SettingsStore& store = engine().settings();
  const int before = store.GetIntIn(PPTotalScoreStr, 0, std::numeric_limits<int>::max(), TotalScore);
  TotalScore = platform::AddSaturated(before, score);
  store.RaiseInt(PPTotalScoreStr, TotalScore);
  return before;
}

// Each change restamps the clock, and the effect's object is active in CollectingBall alone.
// Asking for the current state returns early and leaves the running time as it is.
void LeaderboardManager::SetCurLeaderboardState(LeaderboardState newState) {
  if (newState == CurLeaderboardState) return;
  if (LeaderboardCollectionEfxMgr)
    LeaderboardCollectionEfxMgr->gameObject().SetActive(newState == LeaderboardState::CollectingBall);
  CurStateDuration = engine().clock().Now();
  CurLeaderboardState = newState;
}

void LeaderboardManager::CalcMaxRankPanel() {
  MaxRankEntryMgr = nullptr;
  float best = 0;
  for (const auto& row : OtherEntryMgrs) {
    if (!row) continue;
    const float y = PosOf(*row).y;
    // The null test takes the first row whatever its height; without it, rows at -80 and -160
    // would never beat the starting 0. On equal heights the earlier row stays.
    if (!MaxRankEntryMgr || y > best) {
      MaxRankEntryMgr = row;
      best = y;
    }
  }
}

// Draws until a name not yet in ConsumedNames turns up, which keeps names distinct within one
// sequence. After 1000 failed draws it accepts a repeat, so a short list of names can't hang the
// game.
std::string LeaderboardManager::GetRandomName() {
  if (!NamesMgr) return {};
  for (int i = 0; i < 1000; ++i) {
    std::string name = NamesMgr->GetRandomName();
    if (std::find(ConsumedNames.begin(), ConsumedNames.end(), name) == ConsumedNames.end()) {
      ConsumedNames.push_back(name);
      return name;
    }
  }
  return NamesMgr->GetRandomName();
}

std::string LeaderboardManager::GetRandFlagSprite() {
  if (FlagSprites.empty()) return {};
  // The list's size is passed as the upper bound, so the index relies on Int leaving that bound
  // out.
  return FlagSprites[static_cast<std::size_t>(engine().random().Int(0, static_cast<int>(FlagSprites.size())))];
}

void LeaderboardManager::SetTotalBallCt(int totalBallCt) {
  if (CurTotalScoreText) CurTotalScoreText->text = FormatGrouped(totalBallCt);
}

// Works from the recorded places, not the current ones, so repeated calls don't add up. Those were
// recorded from OtherEntryMgrs, so a row listed in AfterEntryMgrs alone is skipped.
void LeaderboardManager::PlaceRowsBelowPlayer(float raise) {
  for (const auto& row : AfterEntryMgrs)
    if (row && EntriesStartPoses.count(row.get())) Place(*row, EntriesStartPoses[row.get()] + platform::Vec2{0, raise});
}

// Puts positions and ranks back around baseRank but leaves names and flags, so the rows keep the
// players last drawn for them.
void LeaderboardManager::ResetRowsToRecorded(int baseRank) {
  for (const auto& row : OtherEntryMgrs) {
    if (!row || !EntriesStartPoses.count(row.get())) continue;
    Place(*row, EntriesStartPoses[row.get()]);
    row->SetRank(baseRank + row->RankOffsetFromPlayer);
  }
}

void LeaderboardManager::Update() {
  using S = LeaderboardState;
  // Measured once, for the state the frame begins in; a state entered below gets its first turn on
  // the next frame.
  const float elapsed = static_cast<float>(engine().clock().Since(CurStateDuration));
  AudioManager* audio = RGOM && RGOM->AudioMgr ? RGOM->AudioMgr.get() : nullptr;
  switch (CurLeaderboardState) {
    case S::Idle:
    case S::AllDone:
      break;
    case S::BallsScoreReward:
      if (audio) audio->PlayScoreReveal();
      HapticFeedbackManager::PlayHaptic_HeavyImpact(engine());
      if (elapsed < BallsScoreRewardDuration) {
        const float t = elapsed / BallsScoreRewardDuration;
        if (CurBallText) {
          // Halfway, at 0.1 s, t is 0.5: the scale is 6 and the alpha 0.5.
          CurBallText->transform().SetLocalScale(1 + kBallTextGrowth * (1 - t));
          CurBallText->color = {1, 1, 1, t};
        }
      } else {
        if (CurBallText) {
          CurBallText->transform().SetLocalScale(1.0f);
          CurBallText->color = platform::Color::White();
        }
        // The last ball sets off after one delay fewer than there are balls, and then needs a full
        // flight. This must be set before CollectingBall begins, as that state divides by it.
        CollectingBallDuration = LeaderboardCollectionEfxManager::CollectionEfxDuration +
                                 LeaderboardCollectionEfxManager::CollectionEfxDelay *
                                     static_cast<float>(LeaderboardCollectionEfxManager::BallCollectEfxsCt - 1);
        SetTotalBallCt(FromTotalScore);
        // The state change makes the effect's object active, so it comes before the trigger.
        SetCurLeaderboardState(S::CollectingBall);
        if (LeaderboardCollectionEfxMgr) LeaderboardCollectionEfxMgr->TriggerCollectEfx();
      }
      break;
    case S::CollectingBall:
      if (audio) audio->PlayMultiply();
      HapticFeedbackManager::PlayHaptic_MediumImpact(engine());
      if (elapsed < CollectingBallDuration) {
        SetTotalBallCt(Lerp(FromTotalScore, ToTotalScore, elapsed / CollectingBallDuration));
      } else {
        SetTotalBallCt(ToTotalScore);
        SetCurLeaderboardState(S::ScaleOutPlayerRank);
      }
      break;
    case S::ScaleOutPlayerRank:
      if (elapsed < ScaleOutPlayerRankDuration) {
        // Grows toward 1.3 and stays there until ScaleDownPlayerRank shrinks it: at 0.05 s the
        // scale is 1.15.
        if (PlayerEntryMgr) ScaleRow(*PlayerEntryMgr, 1 + MaxScaleOutPlayerRank * elapsed / ScaleOutPlayerRankDuration);
      } else {
        // The scroll covers one gap less than the ranks gained, since MakePlaceForPlayerRank moves
        // the last one. From rank 50 to 40 that is 9 gaps: 80 * 9 / 1500 = 0.48 s. A gain of one
        // rank or none gives zero or less, so UpdatingRank goes straight to its end.
        UpdatingRankDuration = GapBetweenRankPanels * static_cast<float>(FromRank - ToRank - 1) / RankPanelsScrollSpeed;
        SetCurLeaderboardState(S::UpdatingRank);
      }
      break;
    case S::UpdatingRank:
      if (audio) audio->PlayLeaderboardChange();
      HapticFeedbackManager::PlayHaptic_MediumImpact(engine());
      if (elapsed < UpdatingRankDuration) {
        UpdateRankStep(elapsed);
      } else {
        if (PlayerEntryMgr) PlayerEntryMgr->SetRank(ToRank);
        // The reset comes first: it puts all recorded rows back, so it would undo a raise made
        // before it.
        ResetRowsToRecorded(ToRank);
        PlaceRowsBelowPlayer(GapBetweenRankPanels);
        MakePlaceForPlayerRankDuration = GapBetweenRankPanels / RankPanelsScrollSpeed;
        SetCurLeaderboardState(S::MakePlaceForPlayerRank);
      }
      break;
    case S::MakePlaceForPlayerRank:
      if (elapsed < MakePlaceForPlayerRankDuration) {
        const float f = platform::Clamp01(elapsed / MakePlaceForPlayerRankDuration);
        // The lower rows sink from one gap up to their recorded places: at 0.02 s of about 0.053
        // s, f is 0.375 and the raise is 50.
        PlaceRowsBelowPlayer(GapBetweenRankPanels * (1 - f));
      } else {
        PlaceRowsBelowPlayer(0);
        for (const auto& row : AfterEntryMgrs)
          if (row && EntriesStartPoses.count(row.get())) row->SetRank(ToRank + row->RankOffsetFromPlayer);
        SetCurLeaderboardState(S::ScaleDownPlayerRank);
      }
      break;
    case S::ScaleDownPlayerRank:
      if (audio) audio->PlayRankFinalize();
      HapticFeedbackManager::PlayHaptic_HeavyImpact(engine());
      if (elapsed < ScaleOutPlayerRankDuration) {
        if (PlayerEntryMgr) ScaleRow(*PlayerEntryMgr, 1 + MaxScaleOutPlayerRank * (1 - elapsed / ScaleOutPlayerRankDuration));
      } else {
        // Lands on exactly 1, whatever fraction the last frame reached.
        if (PlayerEntryMgr) ScaleRow(*PlayerEntryMgr, 1);
        SetCurLeaderboardState(S::AllDone);
      }
      break;
  }
}

void LeaderboardManager::UpdateRankStep(float elapsed) {
  // The step follows the frame time: 0.016 s moves the rows 24 units.
  const float drop = engine().clock().DeltaTime() * RankPanelsScrollSpeed;
  for (const auto& row : OtherEntryMgrs)
    if (row) Place(*row, PosOf(*row) - platform::Vec2{0, drop});
  // Recycle the lowest row that left the panel to one gap above the highest.
  LeaderboardEntryManager* lowest = nullptr;
  // The starting value is also the limit: a row at -290 stays, and of rows at -310 and -350 the
  // second is taken. One call moves at most one row.
  float lowestY = -300;
  for (const auto& row : OtherEntryMgrs)
    if (row && PosOf(*row).y < lowestY) {
      lowest = row.get();
      lowestY = PosOf(*row).y;
    }
  if (lowest && MaxRankEntryMgr) {
    LeaderboardEntryManager& top = *MaxRankEntryMgr;
    Place(*lowest, {PosOf(*lowest).x, PosOf(top).y + GapBetweenRankPanels});
    // Ranks go down by one toward the top, but ToRank is kept free for the player: with ToRank 40
    // and a top row at 41, the new row gets 39.
    int rank = top.CurRank - 1;
    if (rank == ToRank) rank = top.CurRank - 2;
    lowest->SetRank(rank);
    lowest->SetName(GetRandomName());
    lowest->SetFlagImg(GetRandFlagSprite());
    // The moved row is now the highest, so the next one is stacked on it and numbered from it.
    MaxRankEntryMgr = lowest;
  }
  // Update calls this only while elapsed is under the duration, so the divisor is above zero. From
  // 50 to 40 in 0.48 s, the row shows 45 at 0.24 s.
  if (PlayerEntryMgr) PlayerEntryMgr->SetRank(Lerp(FromRank, ToRank, elapsed / UpdatingRankDuration));
}

}  // namespace game
