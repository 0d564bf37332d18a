#include "game/field/burst_feedback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/field/all_balls_manager.h"
#include "game/flow/constants.h"
#include "game/util/utils_scene.h"
#include "game/util/widgets.h"
#include "platform/core/application.h"
#include "platform/ui/camera.h"
#include "platform/ui/ui.h"

namespace game {

void BurstFeedbackManager::Start() {
  // Room for a whole field's worth, so play never takes memory here.
  drops_.reserve(Constants::MovesCount);
  announced_.reserve(AllBallsManager::MostBalls);
  shown_.reserve(CountTexts.size() + NoMatchRings.size() + NoMatchTexts.size() + Flashes.size());
  // Every piece shown at once and hidden again: the engine's lists of shown
  // things make room for all of them now, not in the middle of play.
  std::vector<platform::GameObject*> all;
  for (const auto& t : CountTexts) all.push_back(t ? &t->gameObject() : nullptr);
  for (const auto& t : NoMatchTexts) all.push_back(t ? &t->gameObject() : nullptr);
  for (const auto& o : NoMatchRings) all.push_back(o.get());
  for (const auto& o : Flashes) all.push_back(o.get());
  ShowAndHideAll(all);
  if (!RGOM || !RGOM->AllBallsMgr) return;
  AllBallsManager& balls = *RGOM->AllBallsMgr;
  subscriptions_.Add(balls.OnPlayerBallDropped, [this](const BallManager& b) { OnDropped(b); });
  subscriptions_.Add(balls.OnGroupBlasted,
                     [this](const BallManager& dropped, const std::vector<BallManager*>& group) { OnGroup(dropped, group); });
  subscriptions_.Add(balls.OnBallBurst, [this](const BallManager& b, platform::Vec3 at) { ShowFlash(b, at); });
}

void BurstFeedbackManager::OnDropped(const BallManager& ball) {
  if (drops_.size() == drops_.capacity()) drops_.erase(drops_.begin());  // the oldest is long decided
  drops_.push_back({Ref<BallManager>(const_cast<BallManager*>(&ball)), ball.LifeIdx, engine().clock().Now(), false});
}

void BurstFeedbackManager::OnGroup(const BallManager& dropped, const std::vector<BallManager*>& group) {
 
  for (Drop& d : drops_)
    if (d.ball == &dropped && d.lifeIdx == dropped.LifeIdx) d.matched = true;
  // Only the balls no earlier "+N" stood for: a later contact of the same
  // drop finds the group again, and its balls burst once.
  int fresh = 0;
  platform::Vec3 centre{};
  for (BallManager* b : group) {
    const bool known = std::any_of(announced_.begin(), announced_.end(), [&](const Announced& a) {
      return a.ball == b && a.lifeIdx == b->LifeIdx;
    });
    centre = centre + b->transform().position();
    if (known) continue;
    ++fresh;
    if (announced_.size() < announced_.capacity()) announced_.push_back({Ref<BallManager>(b), b->LifeIdx});
  }
  if (fresh == 0 || group.empty()) return;
  centre = centre * (1.0f / static_cast<float>(group.size()));
  ShowCount(fresh, centre);
  Shake(std::min(0.04f + 0.012f * static_cast<float>(fresh), 0.16f));
}

void BurstFeedbackManager::ShowCount(int n, platform::Vec3 centre) {
  LastCount = n;
  if (CountTexts.empty()) return;
  platform::Text* label = CountTexts[nextCount_++ % CountTexts.size()].get();
  if (!label) return;
  char text[16];
  std::snprintf(text, sizeof text, "+%d", n);
  label->text = text;
  // The label's face (its child) says the same.
  platform::GameObject& o = label->gameObject();
  for (std::size_t c = 0; c < o.childCount(); ++c)
    if (auto* face = o.child(c).GetComponent<platform::Text>()) face->text = text;
  Place(*label, centre, 0);
  Show(label->gameObject(), CountDuration);
}

void BurstFeedbackManager::ShowFlash(const BallManager& ball, platform::Vec3 at) {
  if (Flashes.empty()) return;
  platform::GameObject* flash = Flashes[nextFlash_++ % Flashes.size()].get();
  if (!flash) return;
  flash->SetActive(false);
  flash->transform().SetPosition({at.x, at.y, at.z - 0.1f});
  flash->transform().SetLocalScale(ball.BallScale);
  Show(*flash, FlashDuration);
}

void BurstFeedbackManager::ShowNoMatch(const BallManager& ball) {
  ++NoMatchCt;
  const std::size_t i = nextNoMatch_++;
  const platform::Vec3 at = ball.transform().position();
  if (!NoMatchRings.empty())
    if (platform::GameObject* ring = NoMatchRings[i % NoMatchRings.size()].get()) {
      ring->SetActive(false);
      ring->transform().SetPosition({at.x, at.y, at.z - 0.05f});
      ring->transform().SetLocalScale(ball.BallScale);
      Show(*ring, NoMatchDuration);
    }
  if (!NoMatchTexts.empty())
    if (platform::Text* label = NoMatchTexts[i % NoMatchTexts.size()].get()) {
      Place(*label, at, Constants::BallRadius * ball.BallScale + 0.4f);
      Show(label->gameObject(), NoMatchDuration);
    }
}

void BurstFeedbackManager::Place(platform::Text& label, platform::Vec3 world, float raise) {
  auto* rect = label.GetComponent<platform::RectTransform>();
  if (!rect || !PlayCanvas) return;
  label.gameObject().SetActive(false);  // a label still showing starts again
  platform::Vec2 at = UtilsScene::GetWorldToUISpace(*PlayCanvas, world + platform::Vec3{0, raise, 0}).xy();
  // Kept whole inside the screen's column (a ball by the wall of a narrow window).
  if (const platform::RectTransform* parent = rect->parentRect()) {
    const float room = std::max(0.0f, (parent->size().x - rect->size().x) * 0.5f);
    at.x = std::clamp(at.x, -room, room);
  }
  rect->SetAnchoredPosition(at);
}

void BurstFeedbackManager::Show(platform::GameObject& o, float duration) {
  o.SetActive(true);  // its animator starts its one state from the beginning
  if (auto* animator = o.GetComponent<platform::Animator>(); animator && engine().application().reduceMotion())
    animator->Play("still");
  for (Shown& s : shown_)
    if (s.object == &o) {
      s.since = engine().clock().Now();
      s.duration = duration;
      return;
    }
  if (shown_.size() < shown_.capacity()) shown_.push_back({Ref<platform::GameObject>(o), engine().clock().Now(), duration});
}

void BurstFeedbackManager::Shake(float amplitude) {
  if (engine().application().reduceMotion()) return;
  const platform::Camera* cam = platform::Camera::main(engine());
  if (!cam) return;
  if (!shaking_) {
    shakeOffset_ = {};
    shakenAt_ = cam->transform().position();
    shakeBase_ = shakenAt_;
    shaking_ = true;
    shakeAmplitude_ = 0;
  }
  shakeSince_ = engine().clock().Now();
  shakeAmplitude_ = std::max(shakeAmplitude_ * 0.5f, amplitude);
}

void BurstFeedbackManager::UpdateShake() {
  if (!shaking_) return;
  platform::Camera* cam = platform::Camera::main(engine());
  if (!cam) {
    shaking_ = false;
    return;
  }
  platform::Transform& t = cam->transform();
  // Moved meanwhile (the view framed anew): that is where it rests now.
  if (!(t.position() == shakenAt_)) shakeBase_ = t.position();
  const float e = static_cast<float>(engine().clock().Since(shakeSince_));
  if (e >= ShakeDuration || engine().application().reduceMotion()) {
    shaking_ = false;
    t.SetPosition(shakeBase_);  // exactly where it was
  } else {
    const float k = 1 - e / ShakeDuration;
    const float a = shakeAmplitude_ * k * k;
    shakeOffset_ = {a * std::sin(e * 95.0f), a * 0.7f * std::cos(e * 73.0f), 0};
    t.SetPosition(shakeBase_ + shakeOffset_);
    shakenAt_ = t.position();
  }
  // The canvas stands in front of the camera: placed again, the screens stay still.
  if (RGOM && RGOM->MainCanvas) RGOM->MainCanvas->Refresh();
}

void BurstFeedbackManager::Update() {
  UpdateShake();
  const platform::GameClock& clock = engine().clock();
  for (std::size_t i = 0; i < shown_.size();) {
    Shown& s = shown_[i];
    if (s.object && static_cast<float>(clock.Since(s.since)) < s.duration) {
      ++i;
      continue;
    }
    if (s.object) s.object->SetActive(false);
    shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // A ball that left the field, or came back as another, is no longer announced.
  const AllBallsManager* field = RGOM ? RGOM->AllBallsMgr.get() : nullptr;
  std::erase_if(announced_, [&](const Announced& a) {
    const BallManager* b = a.ball.get();
    return !b || b->LifeIdx != a.lifeIdx || !field || !field->Contains(b);
  });
  // A drop is decided when its landing time is over (or it never landed on a
  // ball): one that burst nothing gets its "no match".
  for (std::size_t i = 0; i < drops_.size();) {
    Drop& d = drops_[i];
    const BallManager* b = d.ball.get();
    bool decided = !b || b->LifeIdx != d.lifeIdx || d.matched;
    if (!decided && (b->CurPlayerState == PlayerState::Idle ||
                     (b->CurPlayerState == PlayerState::PlayerBallDrop &&
                      static_cast<float>(clock.Since(d.droppedAt)) >= NoContactTimeout))) {
      decided = true;
      ShowNoMatch(*b);
    }
    if (decided)
      drops_.erase(drops_.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

}  // namespace game
