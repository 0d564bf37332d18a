#include "platform/ui/animator.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/enabled_list.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/ui/ui.h"

namespace platform {
namespace {
// Lengths are authored floats, the clock is exact: a state has played once the
// clock is within this of its length, so 12 frames at 60 fps end a 0.2 s state.
constexpr double kTimeSlack = 1e-5;

bool Animates(const AnimationCurve& c) { return !c.Keys().empty(); }
bool AnimatesPosition(const AnimatorState& s) { return Animates(s.positionX) || Animates(s.positionY); }
}  // namespace

void Animator::AddState(AnimatorState state) {
  states_.push_back(std::move(state));
  // A default state added to a running animator starts at once.
  if (states_.size() == 1 && live_) {
    Enter(0, engine().clock().TimeD());
    Apply(0);
  }
}

void Animator::AddTransition(std::string_view trigger, std::string_view to, std::string_view from) {
  transitions_.push_back({recycle::String(trigger), recycle::String(to), recycle::String(from)});
}

void Animator::SetTrigger(std::string_view name) {
  if (!IsTriggerSet(name)) triggers_.emplace_back(name);
}

void Animator::ResetTrigger(std::string_view name) { std::erase(triggers_, name); }

bool Animator::IsTriggerSet(std::string_view name) const {
  return std::find(triggers_.begin(), triggers_.end(), name) != triggers_.end();
}

void Animator::Play(std::string_view state) {
  const int i = Find(state);
  if (i < 0 || !Enter(i, engine().clock().TimeD())) {
    Log::Warning("Animator on \"" + gameObject().name() + "\" has no state \"" + std::string(state) + "\"");
    return;
  }
  Apply(0);
}

const recycle::String& Animator::currentStateName() const {
  // The result is a reference, so the case without a state needs an object that outlives the call.
  static const recycle::String none;
  return current_ >= 0 ? states_[static_cast<std::size_t>(current_)].name : none;
}

float Animator::stateTime() const {
  return current_ >= 0 ? static_cast<float>(engine().clock().TimeD() - stateStart_) : 0.0f;
}

int Animator::Find(std::string_view name) const {
  for (std::size_t i = 0; i < states_.size(); ++i)
    if (states_[i].name == name) return static_cast<int>(i);
  return -1;
}

// An explicit length wins. Otherwise, with a last scale key at 0.2 and a last alpha key at 0.35,
// the state lasts 0.35 s; without any keys it lasts 0. Only the last key is read, so keys must be
// in time order.
float Animator::Length(const AnimatorState& s) {
  if (s.length > 0) return s.length;
  float end = 0;
  for (const AnimationCurve* c : {&s.scale, &s.positionX, &s.positionY, &s.alpha})
    if (Animates(*c)) end = std::max(end, c->Keys().back().time);
  return end;
}

void Animator::OnEnable() {
  ListedWhileEnabled::OnEnable();
  live_ = true;
  triggers_.clear();
  if (!states_.empty()) {
    Enter(0, engine().clock().TimeD());
    Apply(0);
  }
}

void Animator::OnDisable() {
  ListedWhileEnabled::OnDisable();
  SetAnimated(false, false, false);
  live_ = false;
  current_ = -1;
}

bool Animator::Enter(int index, double at) {
  if (index < 0 || index >= static_cast<int>(states_.size())) return false;
  const AnimatorState& s = states_[static_cast<std::size_t>(index)];
  // Must come before still_ is computed, which reads the flags set here.
  SetAnimated(Animates(s.scale), AnimatesPosition(s), Animates(s.alpha));
  current_ = index;
  currentLength_ = Length(s);
  // A state without curves but with a next state is not still: it acts as a timed delay, and
  // Advance has to keep checking it.
  still_ = !scaleAnimated_ && !positionAnimated_ && !alphaAnimated_ && (s.loop || s.next.empty());
  stateStart_ = at;
  return true;
}

void Animator::SetAnimated(bool scale, bool position, bool alpha) {
  // Properties no longer animated go back to rest; those newly animated take
  // their rest value now.
  Transform& t = transform();
  if (scaleAnimated_ && !scale) t.SetLocalScale(restScale_);
  if (!scaleAnimated_ && scale) restScale_ = t.localScale();
  scaleAnimated_ = scale;

  if (positionAnimated_ && !position) t.SetLocalPosition(restPosition_);
  if (!positionAnimated_ && position) restPosition_ = t.localPosition();
  positionAnimated_ = position;

  if (alphaAnimated_ && !alpha)
    for (const GraphicAlpha& g : restAlphas_)
      if (g.graphic) g.graphic->color.a = g.rest;
  if (!alphaAnimated_ && alpha) {
    restAlphas_.clear();
    for (const auto& c : gameObject().components())
      if (auto* g = ComponentCast<Graphic>(c.get())) restAlphas_.push_back({g, g->color.a});
  }
  alphaAnimated_ = alpha;
}

void Animator::Advance() {
  // A state that animates nothing and never hands over waits for a trigger.
  if (current_ < 0 || (still_ && triggers_.empty())) return;
  const double now = engine().clock().TimeD();
  // Only a set trigger fires a transition: without one, none is looked at.
  if (!triggers_.empty())
    for (const Transition& tr : transitions_) {
      // Transitions are tried in the order they were added, and the first match ends the search.
      // Triggers that match nothing from this state stay set.
      if (!tr.from.empty() && tr.from != currentStateName()) continue;
      if (!IsTriggerSet(tr.trigger)) continue;
      // Taken before entering, so the trigger is used up even when the target state is unknown;
      // the current state then plays on.
      ResetTrigger(tr.trigger);
      if (!Enter(Find(tr.to), now))
        Log::Warning("Animator on \"" + gameObject().name() + "\" has no state \"" + std::string(tr.to) + "\"");
      break;
    }
  // States that have played hand over; the hops are bounded so that a cycle of
  // zero-length states cannot hang the frame.
  for (std::size_t hops = 0; hops < states_.size(); ++hops) {
    const AnimatorState& s = states_[static_cast<std::size_t>(current_)];
    if (s.loop || s.next.empty() || now - stateStart_ + kTimeSlack < currentLength_) break;
    // The next state starts at the exact end of this one, not at now: a 0.2 s state begun at 1.0
    // and seen at 1.25 hands over as of 1.2, and the next is applied 0.05 s in. Long frames thus
    // add no drift.
    if (!Enter(Find(s.next), stateStart_ + currentLength_)) break;
  }
  Apply(now - stateStart_);
}

void Animator::Apply(double elapsed) {
  const AnimatorState& s = states_[static_cast<std::size_t>(current_)];
  const float length = currentLength_;
  float t = static_cast<float>(elapsed);
  if (s.loop && length > 0)
    t = engine().application().reduceMotion() ? 0 : std::fmod(t, length);  // a loop stands while motion is reduced
  else
    t = std::min(t, length);
  Transform& tr = transform();
  if (scaleAnimated_) tr.SetLocalScale(restScale_ * s.scale.Evaluate(t));
  if (positionAnimated_)
    tr.SetLocalPosition(restPosition_ + Vec3{s.positionX.Evaluate(t), s.positionY.Evaluate(t), 0});
  if (alphaAnimated_) {
    const float a = s.alpha.Evaluate(t);
    for (const GraphicAlpha& g : restAlphas_)
      if (g.graphic) g.graphic->color.a = g.rest * a;
  }
}

}  // namespace platform
