/*
 * Plays skeleton data inside a UI graphic. Build makes a skeleton and an animation state from the
 * same data, so both exist or neither does. Update advances the state, then UpdatePose applies it
 * before computing the world transforms that slots() exposes.
 */
#include "engine/anim/SkeletonGraphic.h"

#include "engine/scene/Time.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

void SkeletonGraphic::Bind(TypeBinder<SkeletonGraphic>& type) {
  type.Base<Graphic>()
      .Field("skeletonData", &SkeletonGraphic::skeletonData)
      .Field("startingAnimation", &SkeletonGraphic::startingAnimation)
      .Field("startingLoop", &SkeletonGraphic::startingLoop)
      .Field("timeScale", &SkeletonGraphic::timeScale);
}

void SkeletonGraphic::SetSkeletonData(std::shared_ptr<SkeletonData> data) {
  skeletonData = std::move(data);
  Build();
}

const std::vector<SlotPose>& SkeletonGraphic::slots() const {
  // Static, since the returned reference must outlive the call.
  static const std::vector<SlotPose> none;
  return skeleton_ ? skeleton_->slots() : none;
}

void SkeletonGraphic::Awake() { Build(); }

void SkeletonGraphic::Build() {
  skeleton_.reset();
  state_.reset();
  if (!skeletonData) return;
  skeleton_ = std::make_shared<Skeleton>(skeletonData);
  state_ = std::make_shared<AnimationState>(skeletonData);
  // Each completion walks a copy, so a listener removed meanwhile still runs this round and one
  // added waits for the next.
  state_->AddCompleteListener([this](TrackEntry& entry) {
    auto listeners = completeListeners_;  // a listener may add or remove listeners
    for (const auto& [id, listener] : listeners)
      if (listener) listener(entry);
  });
  if (!startingAnimation.empty()) state_->SetAnimation(0, startingAnimation, startingLoop);
  UpdatePose();
}

void SkeletonGraphic::UpdatePose() {
  if (!skeleton_) return;
  state_->Apply(*skeleton_);
  skeleton_->UpdateWorldTransform();
}

uint32_t SkeletonGraphic::AddCompleteListener(CompleteListener listener) {
  completeListeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void SkeletonGraphic::RemoveCompleteListener(uint32_t id) {
  std::erase_if(completeListeners_, [id](const auto& entry) { return entry.first == id; });
}

void SkeletonGraphic::Update() {
  if (!state_) return;
  // If a listener rebuilds the graphic, state_ is replaced mid-call; this copy keeps the old state
  // alive, and UpdatePose then uses the new pair.
  auto state = state_;
  // At timeScale 2 a 0.02 s frame advances 0.04 s; at -1 it advances 0.
  state->Update(Time::deltaTime() * (timeScale > 0 ? timeScale : 0));
  UpdatePose();
}

}  // namespace Engine
