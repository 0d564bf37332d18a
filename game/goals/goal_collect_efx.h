#pragma once
// Fly-to-goal pictures: a burst ball that counted sends a picture of its colour
// from its place on screen to its slot of the goal display. Decoration only.
#include <vector>

#include "game/flow/ref_go_manager.h"
#include "platform/core/clock.h"

namespace platform {
class Camera;
class Image;
class RectTransform;
}  // namespace platform

namespace game {

class GoalUIEntryManager;

enum class GoalCollectImgState { Unknown = -1, Waiting = 0, PopOut = 1, PopIdle = 2, Collecting = 3, Collected = 4 };

/// One flying picture; runs its own state machine every frame while it flies.
class GoalCollectImgManager : public platform::Component {
 public:
  static constexpr platform::Vec2 PopOutRange{0.1f, 0.12f};
  static constexpr float PopOutDuration = 0.2f;
  static constexpr float PopIdleDuration = 0.2f;
  static constexpr float CollectDuration = 0.7f;

  Ref<platform::Image> GoalImg;
  platform::AnimationCurve PopOutPosCurve, PopOutScaleCurve;
  platform::AnimationCurve CollectPosCurve, CollectScaleCurve, XCollectPosCurve;
  GoalCollectImgState CurGoalCollectImgState = GoalCollectImgState::Unknown;
  platform::GameClock::Stamp StateStartTime = 0;
  float EfxDelay = 0;
  platform::Vec2 EfxStartPos, EfxPopOutPos, EfxEndPos;
  Ref<platform::RectTransform> CurRectTransform;
  /// The goal slot told when the picture lands, and the slot's round then.
  Ref<GoalUIEntryManager> ArrivalSlot;
  int ArrivalRound = 0;

  void TriggerEfx(float delay, platform::Vec2 startPos, platform::Vec2 endPos, float popOutDistScale, bool useOppDir);
  GoalCollectImgState GetCurGoalCollectUIState() const { return CurGoalCollectImgState; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  void SetCurGoalCollectImgState(GoalCollectImgState newState);
  void SetPlacement(platform::Vec2 anchored, float scale);
};

/// The pictures of one colour: cloned from the template on demand and reused.
class GoalCollectEfxManager : public platform::Component {
 public:
  static constexpr float CollectionEfxDelay = 0.02f;
  static constexpr float CollectionEfxDuration = 0.7f;

  const platform::Prefab* GoalCollectEfxPrefab = nullptr;
  std::vector<Ref<GoalCollectImgManager>> FreeGoalCollectEfxMgrs;
  std::vector<Ref<GoalCollectImgManager>> UsedGoalCollectEfxMgrs;

  void TriggerCollectEfx(int ct, platform::Vec2 startPos, platform::Vec2 endPos);
  void SetGoalCollectEfxPrefab(const platform::Prefab* prefab);

 protected:
  void Awake() override;
  /// Returns at most one landed picture to the free list per frame, while any fly.
  void Update() override;
};

/// Entry point: converts positions and hands each request to its colour's pool.
class AllGoalCollectEfxManager : public platform::Component {
 public:
  Ref<platform::GameObject> Ball1GoalImgGO, Ball2GoalImgGO, Ball3GoalImgGO, Ball4GoalImgGO;
  Ref<GoalCollectEfxManager> Ball1GoalCollectEfxMgr, Ball2GoalCollectEfxMgr, Ball3GoalCollectEfxMgr,
      Ball4GoalCollectEfxMgr;
  Ref<platform::Camera> MainCamera;
  Ref<platform::Canvas> InGameCanvas;

  /// Returns the picture that set off, or none when nothing is shown.
  GoalCollectImgManager* TriggerCollectEfx(BallType curType, platform::Vec3 fromPos);
  /// New templates for blue, green, orange and purple.
  void ReplaceCollectEfxPrefabs(const platform::Prefab* blue, const platform::Prefab* green,
                                const platform::Prefab* orange, const platform::Prefab* purple);

 protected:
  void Start() override;

 private:
  platform::Vec2 ToCanvas(platform::Vec3 world) const;
};

}  // namespace game
