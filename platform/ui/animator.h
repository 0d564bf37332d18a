#pragma once
// Animators: a small state machine on an object whose states play authored
// tweens of its scale, position and alpha on the game clock. Triggers move it
// between states; a state may hand over to another once it has played (a pop
// returns to idle). One layer.
//
// Timing. The UiSystem (platform/ui/ui.h) advances every enabled animator in
// frame step 2: it fires at most one pending trigger, follows the states that
// have played (each next state starts when the previous one ended, to the
// exact clock), then applies the current state's curves. So a trigger set in
// an Update or a task shows from the next frame on, and by that frame's Update
// the new state is current (one set by a click handler, earlier in the same
// step, shows that frame). Triggers stay set until a transition takes them;
// enabling the animator drops them and enters the default state. While the
// time scale is 0, animators stand still.
//
// Values are relative to the object's rest pose, taken when a state starts
// animating a property that the previous state left alone: scale is the rest
// local scale times the curve; position the rest local position plus the
// (x, y) curves; alpha each Graphic's rest alpha on the object times the curve.
// When the animator enters a state that leaves a property alone, or is
// disabled, the property goes back to its rest value. While a state animates a
// property the animator owns it: code that writes it meanwhile is overwritten.
#include <string_view>

#include "platform/core/curve.h"
#include "platform/core/enabled_list.h"
#include "platform/core/scene.h"

namespace platform {

class Graphic;

// Names and lists are recycled: animated objects come and go all through play.
struct AnimatorState {
  recycle::String name{};
  /// Seconds; 0: the time of the last key of its longest curve.
  float length = 0;
  bool loop = false;
  /// The state entered once this one has played (never when looping); empty: stay.
  recycle::String next{};
  /// Curves over seconds since the state began; a curve without keys leaves
  /// its property alone.
  AnimationCurve scale{}, positionX{}, positionY{}, alpha{};
};

class Animator : public ListedWhileEnabled<Animator> {
 public:

  /// Adds a state; the first added is the default, entered whenever the animator is enabled.
  void AddState(AnimatorState state);
  /// A transition on `trigger` to `to`, from `from` (empty: from any state, `to` included).
  void AddTransition(std::string_view trigger, std::string_view to, std::string_view from = {});

  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  /// Enters a state now, without a trigger.
  void Play(std::string_view state);

  /// The current state's name; empty while disabled or without states.
  const recycle::String& currentStateName() const;
  bool IsInState(std::string_view name) const { return current_ >= 0 && currentStateName() == name; }
  /// The index of the first state named `name`, in the order added; -1 for none.
  int StateIndex(std::string_view name) const { return Find(name); }
  /// Whether the current state is the one at `index` (from StateIndex): for
  /// code that asks every frame, without comparing names.
  bool IsInStateAt(int index) const { return index >= 0 && current_ == index; }
  /// Seconds of game clock since the current state began.
  float stateTime() const;

  /// Frame step 2 (called by the UiSystem): triggers, finished states, curves.
  void Advance();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Transition {
    recycle::String trigger, to, from;
  };
  struct GraphicAlpha {
    Ref<Graphic> graphic;
    float rest;
  };
  int Find(std::string_view name) const;
  static float Length(const AnimatorState& s);
  /// Enters state `index`, which began at clock `at`; false for an unknown index.
  bool Enter(int index, double at);
  /// Which properties the current state animates (see the top).
  void SetAnimated(bool scale, bool position, bool alpha);
  void Apply(double elapsed);

  recycle::List<AnimatorState> states_;
  recycle::List<Transition> transitions_;
  recycle::List<recycle::String> triggers_;
  bool live_ = false;  // between OnEnable and OnDisable
  int current_ = -1;
  float currentLength_ = 0;  // Length() of the current state, found as it is entered
  bool still_ = false;       // the current state animates nothing and never hands over
  double stateStart_ = 0;
  // Rest pose of each property while it is animated.
  bool scaleAnimated_ = false, positionAnimated_ = false, alphaAnimated_ = false;
  Vec3 restScale_, restPosition_;
  recycle::List<GraphicAlpha> restAlphas_;
};

}  // namespace platform
