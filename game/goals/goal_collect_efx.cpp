/*
 * Sends pictures flying from burst balls to their goal slots and reuses them afterwards. The
 * dispatcher turns world positions into canvas positions and passes each request to its colour's
 * pool, which takes a free picture, or clones one, and starts it. The picture waits hidden, flies
 * along authored curves and, on landing, tells the slot attached to it. The pool then finds it in
 * the Collected state and moves it back to the free list. Pictures and pools switch their own
 * updates off while they have nothing to do.
 */
#include "game/goals/goal_collect_efx.h"

#include <cmath>

#include "game/goals/goal_manager.h"
#include "game/goals/goal_ui_manager.h"
#include "game/settings/haptic_feedback_manager.h"
#include "game/util/utils_scene.h"
#include "platform/ui/camera.h"
#include "platform/ui/ui.h"

namespace game {

using platform::Vec2;

// ------------------------------------------------------------ one picture

void GoalCollectImgManager::TriggerEfx(float delay, Vec2 startPos, Vec2 endPos, float popOutDistScale, bool useOppDir) {
  // Both random offsets draw from the engine's generator, the one goals are seeded on, so adding
  // or removing a draw here shifts what later draws return.
  platform::Engine& e = engine();
  EfxDelay = delay;
  EfxStartPos = startPos + e.random().InsideUnitCircle() * 20.0f;
  EfxEndPos = endPos;
  Vec2 d = useOppDir ? startPos - endPos : e.random().InsideUnitCircle();
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  // A direction of almost no length becomes zero instead of being divided by, so the pop-out point
  // then equals the start point.
  d = len > 0.00001f ? d / len : Vec2{};
  // The distance scales with the screen: at a width of 1000 and a scale of 1 it is 120.
  EfxPopOutPos = EfxStartPos + d * (0.12f * e.input().screenSize().x * popOutDistScale);
  CurRectTransform = GetComponent<platform::RectTransform>();
  if (CurRectTransform) CurRectTransform->SetAnchoredPosition(EfxStartPos);
  // A reused picture must not report to the slot of its last flight. The caller attaches the new
  // slot after this returns, which is in time because only a later Update can land the picture.
  ArrivalSlot = {};
  SetCurGoalCollectImgState(GoalCollectImgState::Waiting);
}

void GoalCollectImgManager::Awake() { SetUpdates(false); }  // until an effect is triggered

void GoalCollectImgManager::SetCurGoalCollectImgState(GoalCollectImgState s) {
  // Re-entering the current state does nothing and does not restart its timer. The pool sends only
  // new or landed pictures, so the change to Waiting takes effect.
  if (s == CurGoalCollectImgState) return;
  using S = GoalCollectImgState;
  // Landed (or never sent), a picture has nothing to do until it is sent again.
  SetUpdates(s != S::Collected && s != S::Unknown);
  // The picture is hidden while it waits out its delay and again once it has landed.
  if (GoalImg) GoalImg->gameObject().SetActive(s == S::PopOut || s == S::PopIdle || s == S::Collecting);
  if ((s == S::PopOut || s == S::PopIdle || s == S::Collected) && CurRectTransform)
    CurRectTransform->transform().SetLocalScale(1.0f);
  // Each state measures its time from its own entry, so Update makes at most one change per frame
  // and the next state begins at zero.
  StateStartTime = engine().clock().Now();
  CurGoalCollectImgState = s;
  // The slot is told last, with the new state already set and the reference cleared, so one flight
  // counts down at most once. The round lets the slot ignore a flight that belongs to an earlier
  // goal.
  if (s == S::Collected && ArrivalSlot) {
    GoalUIEntryManager* slot = ArrivalSlot.get();
    ArrivalSlot = {};
    slot->FlightArrived(ArrivalRound);
  }
}

void GoalCollectImgManager::SetPlacement(Vec2 anchored, float scale) {
  if (!CurRectTransform) return;
  CurRectTransform->SetAnchoredPosition(anchored);
  CurRectTransform->transform().SetLocalScale(scale);
}

void GoalCollectImgManager::Update() {
  using S = GoalCollectImgState;
  const float e = static_cast<float>(engine().clock().Since(StateStartTime));
  switch (CurGoalCollectImgState) {
    case S::Waiting:
      if (e >= EfxDelay) SetCurGoalCollectImgState(S::Collecting);
      break;
    case S::PopOut:
      if (e < PopOutDuration) {
        const float t = e / PopOutDuration;
        SetPlacement(EfxStartPos + (EfxPopOutPos - EfxStartPos) * PopOutPosCurve.Evaluate(t), PopOutScaleCurve.Evaluate(t));
      } else {
        if (engine().application().platform() != platform::RuntimePlatform::Android)
          HapticFeedbackManager::PlayHaptic_Selection(engine());
        if (CurRectTransform) CurRectTransform->SetAnchoredPosition(EfxPopOutPos);
        SetCurGoalCollectImgState(S::PopIdle);
      }
      break;
    case S::PopIdle:
      if (e >= PopIdleDuration) SetCurGoalCollectImgState(S::Collecting);
      break;
    case S::Collecting:
      if (e < CollectDuration) {
        const float t = e / CollectDuration;
        // Clamping keeps a curve that overshoots from carrying the picture past its slot.
        const float p = platform::Clamp01(CollectPosCurve.Evaluate(t));
        // The x curve adds a sideways bow of up to 50 units per unit of curve value. From x 100 to
        // x 300 with p at 0.5 and the curve at 0.2, x is 100 + 100 + 10 = 210.
        const Vec2 pos{EfxPopOutPos.x + p * (EfxEndPos.x - EfxPopOutPos.x) + 50 * XCollectPosCurve.Evaluate(t),
                       EfxPopOutPos.y + p * (EfxEndPos.y - EfxPopOutPos.y)};
        SetPlacement(pos, CollectScaleCurve.Evaluate(t));
      } else {
        // The last frame in flight rarely falls on the exact end time, so the end position is set
        // outright before landing.
        if (CurRectTransform) CurRectTransform->SetAnchoredPosition(EfxEndPos);
        SetCurGoalCollectImgState(S::Collected);
      }
      break;
    case S::Collected:
    case S::Unknown:
      break;
  }
}

// ------------------------------------------------------------ one colour's pool

void GoalCollectEfxManager::TriggerCollectEfx(int ct, Vec2 startPos, Vec2 endPos) {
  // Clones are made only when no picture is free. The dispatcher asks for one at a time, so the
  // pool grows to the largest number in use at once.
  if (FreeGoalCollectEfxMgrs.empty() && GoalCollectEfxPrefab) {
    for (int i = 0; i < ct; ++i) {
      platform::GameObject& clone = scene().Instantiate(*GoalCollectEfxPrefab, transform().position(),
                                                        platform::Quat(), &gameObject());
      if (auto* img = clone.GetComponent<GoalCollectImgManager>()) FreeGoalCollectEfxMgrs.emplace_back(img);
    }
  }
  for (int i = 0; i < ct && !FreeGoalCollectEfxMgrs.empty(); ++i) {
    // The picture leaves the free list before it is tested, so a reference whose object is gone is
    // dropped for good.
    Ref<GoalCollectImgManager> picture = FreeGoalCollectEfxMgrs.front();
    FreeGoalCollectEfxMgrs.erase(FreeGoalCollectEfxMgrs.begin());
    if (!picture) continue;
    // Pictures of one request leave 0.02 s apart: the first at once, the third after 0.04 s.
    picture->TriggerEfx(CollectionEfxDelay * static_cast<float>(i), startPos, endPos, 1.0f, false);
    UsedGoalCollectEfxMgrs.push_back(picture);
  }
  // Update is needed only to take landed pictures back, so it runs while the used list has
  // entries.
  SetUpdates(!UsedGoalCollectEfxMgrs.empty());
}

void GoalCollectEfxManager::Awake() {
  // Room for as many pictures as one goal entry can ask for.
  FreeGoalCollectEfxMgrs.reserve(GoalManager::MostPerEntry);
  UsedGoalCollectEfxMgrs.reserve(GoalManager::MostPerEntry);
  SetUpdates(false);  // until a picture is sent
}

// The erase invalidates the iterator, so the method must return at once. Another picture landed in
// the same frame waits for the next one; its slot has already been told, so only its reuse is
// delayed.
void GoalCollectEfxManager::Update() {
  for (auto it = UsedGoalCollectEfxMgrs.begin(); it != UsedGoalCollectEfxMgrs.end(); ++it)
    if (*it && (*it)->GetCurGoalCollectUIState() == GoalCollectImgState::Collected) {
      FreeGoalCollectEfxMgrs.push_back(*it);
      UsedGoalCollectEfxMgrs.erase(it);
      SetUpdates(!UsedGoalCollectEfxMgrs.empty());
      return;
    }
}

void GoalCollectEfxManager::SetGoalCollectEfxPrefab(const platform::Prefab* prefab) {
  // Setting the same template again must not destroy pictures that could be reused or are still
  // flying.
  if (prefab == GoalCollectEfxPrefab) return;
  GoalCollectEfxPrefab = prefab;
  // Both lists hold clones of the old template, so both are destroyed and emptied; the next
  // request clones from the new one.
  for (auto* list : {&FreeGoalCollectEfxMgrs, &UsedGoalCollectEfxMgrs}) {
    for (const auto& picture : *list)
      if (picture) scene().Destroy(picture->gameObject());
    list->clear();
  }
  SetUpdates(false);
}

// ------------------------------------------------------------ dispatch

void AllGoalCollectEfxManager::Start() {
  MainCamera = platform::Camera::main(engine());
  InGameCanvas = gameObject().GetComponentInParent<platform::Canvas>();
}

// Dereferences the camera and canvas unchecked, so callers test both first. Start fills them in.
Vec2 AllGoalCollectEfxManager::ToCanvas(platform::Vec3 world) const {
  const platform::Vec3 screen = MainCamera->WorldToScreenPoint(world);
  return UtilsScene::GetScreenToUISpace(*InGameCanvas, screen).xy();
}

// The colour's value is the index into both tables, so their order must follow BallType: blue is 0
// and uses the Ball1 members.
GoalCollectImgManager* AllGoalCollectEfxManager::TriggerCollectEfx(BallType curType, platform::Vec3 fromPos) {
  const Ref<GoalCollectEfxManager>* pools[] = {&Ball1GoalCollectEfxMgr, &Ball2GoalCollectEfxMgr,
                                               &Ball3GoalCollectEfxMgr, &Ball4GoalCollectEfxMgr};
  const Ref<platform::GameObject>* targets[] = {&Ball1GoalImgGO, &Ball2GoalImgGO, &Ball3GoalImgGO, &Ball4GoalImgGO};
  const int i = static_cast<int>(curType);
  // Rejects Unknown (-1) and Count (4), which would index outside the tables.
  if (i < 0 || i >= 4) return nullptr;
  GoalCollectEfxManager* pool = pools[i]->get();
  platform::GameObject* target = targets[i]->get();
  if (!pool || !target || !MainCamera || !InGameCanvas) return nullptr;
  // Start and end go through the same conversion, so the flight runs in one coordinate space. The
  // pool appends a picture it sends, which makes the last used one the picture to return.
  pool->TriggerCollectEfx(1, ToCanvas(fromPos), ToCanvas(target->transform().position()));
  return pool->UsedGoalCollectEfxMgrs.empty() ? nullptr : pool->UsedGoalCollectEfxMgrs.back().get();
}

// The parameters are in BallType order, matching the pools. A pool already using its template
// keeps its pictures.
void AllGoalCollectEfxManager::ReplaceCollectEfxPrefabs(const platform::Prefab* blue, const platform::Prefab* green,
                                                        const platform::Prefab* orange, const platform::Prefab* purple) {
  const platform::Prefab* prefabs[] = {blue, green, orange, purple};
  const Ref<GoalCollectEfxManager>* pools[] = {&Ball1GoalCollectEfxMgr, &Ball2GoalCollectEfxMgr,
                                               &Ball3GoalCollectEfxMgr, &Ball4GoalCollectEfxMgr};
  for (int i = 0; i < 4; ++i)
    if (*pools[i]) (*pools[i])->SetGoalCollectEfxPrefab(prefabs[i]);
}

}  // namespace game
