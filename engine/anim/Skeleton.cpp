/*
 * Poses a skeleton in two steps: local transforms and attachment indices are reset or written from
 * outside, then one pass turns them into world transforms and sprite quads. The results stay as
 * they were until UpdateWorldTransform runs again, so it must follow any change to the locals or
 * attachments.
 */
#include "engine/anim/Skeleton.h"

#include <cmath>
#include <numbers>

#include "engine/assets/Sprite.h"

namespace Engine {

Affine2D Affine2D::Of(float x, float y, float rotationDegrees, float scaleX, float scaleY) {
  const float radians = rotationDegrees * std::numbers::pi_v<float> / 180;
  const float cosine = std::cos(radians), sine = std::sin(radians);
  return {cosine * scaleX, sine * scaleX, -sine * scaleY, cosine * scaleY, x, y};
}

// The data must not be null. Its bone and slot counts fix the sizes of the result arrays here,
// once.
Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
  world_.resize(data_->bones().size());
  slots_.resize(data_->slots().size());
  SetToSetupPose();
}

void Skeleton::SetToSetupPose() {
  const auto& bones = data_->bones();
  locals_.resize(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) locals_[i] = bones[i].setup;
  const auto& slots = data_->slots();
  attachments_.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) attachments_[i] = slots[i].attachment;
}

void Skeleton::UpdateWorldTransform() {
  const auto& bones = data_->bones();
  for (size_t i = 0; i < bones.size(); ++i) {
    const BoneTransform& l = locals_[i];
    const Affine2D local = Affine2D::Of(l.x, l.y, l.rotation, l.scaleX, l.scaleY);
    // One forward pass is enough because the parent's world transform is already this frame's.
    world_[i] = bones[i].parent < 0 ? local : world_[bones[i].parent] * local;  // parents come first
  }
  const auto& slots = data_->slots();
  const auto& attachments = data_->attachments();
  for (size_t i = 0; i < slots.size(); ++i) {
    SlotPose& pose = slots_[i];
    pose.attachment = attachments_[i];
    // An index out of range shows nothing. The transform and corners then keep their old values,
    // so readers must check the attachment first.
    if (pose.attachment < 0 || pose.attachment >= static_cast<int>(attachments.size())) {
      pose.attachment = -1;
      pose.sprite = nullptr;
      continue;
    }
    const AttachmentData& attachment = attachments[pose.attachment];
    pose.sprite = attachment.sprite;
    pose.transform = world_[slots[i].bone] * Affine2D::Of(attachment.x, attachment.y, attachment.rotation);
    const Rect rect = attachment.sprite->rect();
    const Vector2 pivot = attachment.sprite->pivot();
    // The pivot is a fraction of the size: a 100 by 50 sprite with pivot (0.5, 0.5) spans -50..50
    // and -25..25.
    const float left = -pivot.x * rect.width, bottom = -pivot.y * rect.height;
    const float right = left + rect.width, top = bottom + rect.height;
    pose.corners = {pose.transform.Apply({left, bottom}), pose.transform.Apply({right, bottom}),
                    pose.transform.Apply({right, top}), pose.transform.Apply({left, top})};
  }
}

}  // namespace Engine
