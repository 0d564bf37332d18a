/*
 * Plays the game one frame at a time: Feed looks at the state and gives at most one click or one
 * touch phase, the game steps, and Observe counts a result when the state has changed. Feed goes
 * to FeedPlay while a level runs and to FeedScreen otherwise. A drop is spread over three frames,
 * press, slide and release, with `touchStep_` and `slidePixels_` carrying it from one to the next.
 * A caller that does not use Step must keep the order Feed, frame, Observe.
 */
#include "app/drive.h"

#include <algorithm>
#include <string>

#include "game/field/all_balls_manager.h"
#include "game/field/ball_manager.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/player/player_ctrl_manager.h"

namespace app {
namespace {

// Where a drop's finger goes down: over the play area, clear of the buttons.
constexpr platform::Vec2 kTouchAt{540, 1500};
// Frames between two clicks on the screens, so each lands on a settled screen.
constexpr int kClickGapFrames = 6;
// Slides for a held colour that is not on the field: left, centre, right.
constexpr float kFallbackX[] = {-3.5f, 0.0f, 3.5f};

}  // namespace

// ---------------------------------------------------------------- DropPlayer

DropPlayer::DropPlayer(Game& game) : game_(game), rgom_(game.Find<game::RefGOManager>()) {}

bool DropPlayer::InPlay() const { return rgom_ && rgom_->InGameMgr && rgom_->InGameMgr->IsPlaying(); }

// Only a click that was fed starts the gap: after one on frame 100 the next can come on frame 106.
// A button that is not there yet is tried again on the next call.
bool DropPlayer::Click(std::string_view name) {
  if (game_.engine().clock().Frame() < nextClickFrame_) return false;
  platform::PointerClickHandler* target = FindClickTarget(game_.scene(), name);
  if (!target || !FeedClick(game_.engine().input(), *target)) return false;
  nextClickFrame_ = game_.engine().clock().Frame() + kClickGapFrames;
  return true;
}

void DropPlayer::FeedPlay() {
  platform::Input& input = game_.engine().input();
  // A drag under way comes before any look at the game, so a finger that went down is lifted again
  // even if the level ends in between.
  if (touchStep_ == 1) {
    input.FeedTouch(0, platform::TouchPhase::Moved, {kTouchAt.x + slidePixels_, kTouchAt.y});
    touchStep_ = 2;
    return;
  }
  if (touchStep_ == 2) {
    input.FeedTouch(0, platform::TouchPhase::Ended, {kTouchAt.x + slidePixels_, kTouchAt.y});
    touchStep_ = 0;
    return;
  }
  // `rgom_` needs no null test: with no drag under way, Feed comes here only when InPlay has
  // already found it.
  const game::InGameManager* inGame = rgom_->InGameMgr.get();
  const game::PlayerCtrlManager* ctrl = inGame ? inGame->GetPlayerCtrlMgr() : nullptr;
  const game::BallManager* held = ctrl ? ctrl->PlayerBallMgr.get() : nullptr;
  if (!held || held->CurPlayerState != game::PlayerState::PlayerBallIdle || inGame->IsSettingsOpen) return;

  // The highest resting ball of the held colour: dropped on, it joins its group.
  float targetX = kFallbackX[static_cast<std::size_t>(ctrl->SpawnIdx) % std::size(kFallbackX)];
  // Lower than the balls' heights, so the first match replaces it. With no match `targetX` stays
  // at the fallback: a `SpawnIdx` of 4 gives 4 % 3 = 1, the centre.
  float bestY = -1e9f;
  if (const game::AllBallsManager* field = rgom_->AllBallsMgr.get())
    for (const auto& ref : field->AllBallMgrs) {
      const game::BallManager* b = ref.get();
      if (!b || b->CurBallType != held->CurBallType || b->CurPlayerState != game::PlayerState::Idle) continue;
      const platform::Vec3 p = b->transform().position();
      if (p.y > bestY) {
        bestY = p.y;
        targetX = p.x;
      }
    }
  // Clamped before the change to pixels, so the finger never asks for a slide beyond the player's
  // range.
  targetX = std::clamp(targetX, -game::Constants::PlayerMaxSlide, game::Constants::PlayerMaxSlide);
  // The finger's way counts from where the held ball is now, not from the middle. If
  // InputSmoothness were 0.01, a slide of 1.5 units would take 150 pixels.
  slidePixels_ = (targetX - ctrl->transform().localPosition().x) / game::Constants::InputSmoothness;
  input.FeedTouch(0, platform::TouchPhase::Began, kTouchAt);
  touchStep_ = 1;
}

void DropPlayer::FeedScreen() {
  const game::GameStateManager* gsm = rgom_ ? rgom_->GameStateMgr.get() : nullptr;
  if (!gsm) return;
  switch (gsm->GetGameState()) {
    case game::GameState::LevelSelect: {
      const game::LevelSelectManager* select = rgom_->LevelSelectMgr.get();
      const game::AllLevelsManager* levels = rgom_->AllLevelsMgr.get();
      if (!select || !levels) return;
      // An open pop-up is dealt with before the level buttons: Go starts the level, and the one
      // for a locked level is closed.
      if (select->CurLevelSelectPopUp == game::LevelSelectPopUp::StartGame) {
        Click("GoBtn");
      } else if (select->CurLevelSelectPopUp == game::LevelSelectPopUp::Locked) {
        Click("ClosePopUpBtn");
      } else {
        const int perPage = game::LevelSelectManager::BtnsPerPage;
        const int level = std::max(levels->MaxUnlockedLevelIdx, 0);
        // Turns one page per click until the level's page is up. With 20 buttons a page, level
        // index 43 is on page 2 (from 0), button 43 % 20 + 1 = 4.
        if (select->CurPageIdx != level / perPage)
          Click(select->CurPageIdx < level / perPage ? "NextPageBtn" : "PrevPageBtn");
        else
          Click("LevelBtn_" + std::to_string(level % perPage + 1));
      }
      break;
    }
    case game::GameState::LevelComplete: Click("NextLevelBtn"); break;
    case game::GameState::LevelFailed: Click("LFRetryBtn"); break;
    default: break;
  }
}

void DropPlayer::Feed() {
  if (InPlay() || touchStep_ != 0)
    FeedPlay();
  else
    FeedScreen();
}

void DropPlayer::Observe() {
  const game::GameStateManager* gsm = rgom_ ? rgom_->GameStateMgr.get() : nullptr;
  const int state = gsm ? static_cast<int>(gsm->GetGameState()) : -1;
  // A result screen stays up for many frames; counting on the change alone counts it once.
  if (state != lastState_) {
    if (state == static_cast<int>(game::GameState::LevelComplete)) ++won_;
    if (state == static_cast<int>(game::GameState::LevelFailed)) ++lost_;
    lastState_ = state;
  }
}

bool DropPlayer::PlayLevels(int levels, int maxFrames) {
  // Counts from the results already seen, so the method can be called again on the same player.
  const int goal = levelsPlayed() + levels;
  for (int i = 0; i < maxFrames && levelsPlayed() < goal; ++i) Step();
  // Asks the count, not the frames used: a result on the last allowed frame is still a success.
  return levelsPlayed() >= goal;
}

}  // namespace app
