#pragma once
// A skeleton graphic: a UI graphic that shows a skeleton (engine/anim/
// Skeleton.h) posed by its animation state (AnimationState.h), in the space of
// its object's rectangle.
//
// Every Update advances the state by Time::deltaTime × timeScale, applies it,
// and computes the world pose on the CPU: slots() then lists, in drawing
// order, each slot's sprite with its transform and quad corners, which the
// renderer draws tinted by `color`. Nothing is drawn here.
//
// When the graphic wakes (or SetSkeletonData is called) it builds the
// skeleton and the state from its data and, when `startingAnimation` names
// one, plays it on track 0 (looping with `startingLoop`), posed at once.
// Without data, skeleton() and state() are nullptr and slots() is empty.
//
// Scene fields: "skeletonData" ({"bundle", "asset"} of an open bundle),
// "startingAnimation" (text), "startingLoop" (bool), "timeScale" (number,
// default 1), "color". Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/AnimationState.h"
#include "engine/anim/Skeleton.h"
#include "engine/anim/SkeletonData.h"
#include "engine/ui/Graphic.h"

namespace Engine {

template <class T>
class TypeBinder;

class SkeletonGraphic : public Graphic {
 public:
  static constexpr const char* kTypeName = "Engine.UI.SkeletonGraphic";
  static void Bind(TypeBinder<SkeletonGraphic>& type);

  std::shared_ptr<SkeletonData> skeletonData;
  std::string startingAnimation;
  bool startingLoop = false;
  float timeScale = 1;  // multiplies the state's advance; 0 holds, negative counts as 0

  // Rebuilds the skeleton and its state from `data` (nullptr: none), as waking does.
  void SetSkeletonData(std::shared_ptr<SkeletonData> data);

  Skeleton* skeleton() { return skeleton_.get(); }
  AnimationState* state() { return state_.get(); }
  // The pose as of the last Update (or the build): what the renderer draws.
  const std::vector<SlotPose>& slots() const;

  // Applies the state to the skeleton and computes the world pose now.
  void UpdatePose();

  // Every completion of an animation on any track (AnimationState.h), after the
  // entry's own handler. Kept by the graphic, so a rebuilt state keeps them.
  using CompleteListener = std::function<void(TrackEntry&)>;
  uint32_t AddCompleteListener(CompleteListener listener);  // an id for RemoveCompleteListener
  void RemoveCompleteListener(uint32_t id);

 protected:
  void Awake() override;
  void Update() override;

 private:
  void Build();
  // Shared: a completion callback that rebuilds the graphic must not free what is running.
  std::shared_ptr<Skeleton> skeleton_;
  std::shared_ptr<AnimationState> state_;
  std::vector<std::pair<uint32_t, CompleteListener>> completeListeners_;
  uint32_t nextListener_ = 1;
};

}  // namespace Engine
