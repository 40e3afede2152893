#pragma once
// A skeleton: one posed instance of skeleton data. It holds every bone's
// local transform (the setup pose, or what an animation applied) and, after
// UpdateWorldTransform, every bone's world transform and every slot's
// attachment with its transform and quad, computed on the CPU for a renderer
// to draw.
//
// "World" here is the space of the skeleton's owner (a skeleton graphic's
// rectangle): x right, y up, canvas units. A bone's world transform is its
// parent's times its own local one, T(x, y) · R(rotation) · S(scaleX, scaleY).
// A slot's attachment sits on its bone with the attachment's offset; its quad
// is the sprite's rectangle (pixel size) around the sprite's pivot.
// Main thread only.

#include <array>
#include <memory>
#include <vector>

#include "engine/anim/SkeletonData.h"
#include "engine/scene/Math.h"

namespace Engine {

class Sprite;

// A 2D affine transform: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct Affine2D {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine2D Of(float x, float y, float rotationDegrees, float scaleX = 1, float scaleY = 1);
  Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  friend Affine2D operator*(const Affine2D& m, const Affine2D& n) {  // n first, then m
    return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b, m.a * n.c + m.c * n.d,
            m.b * n.c + m.d * n.d, m.a * n.tx + m.c * n.ty + m.tx, m.b * n.tx + m.d * n.ty + m.ty};
  }
};

// What a renderer draws for one slot, in drawing order (the slots' order).
struct SlotPose {
  int attachment = -1;            // index into the data's attachments; -1: the slot shows nothing
  std::shared_ptr<Sprite> sprite;  // that attachment's sprite; nullptr when none
  Affine2D transform;             // the attachment's world transform
  std::array<Vector2, 4> corners{};  // the quad: bottom-left, bottom-right, top-right, top-left
};

class Skeleton {
 public:
  explicit Skeleton(std::shared_ptr<const SkeletonData> data);

  const SkeletonData& data() const { return *data_; }
  const std::shared_ptr<const SkeletonData>& sharedData() const { return data_; }

  // Local transforms, one per bone of the data (parents first); animations write them.
  std::vector<BoneTransform>& locals() { return locals_; }
  // The attachment each slot shows (-1 none); animations write them.
  std::vector<int>& attachments() { return attachments_; }

  void SetToSetupPose();  // every bone and slot as the data sets them up
  void UpdateWorldTransform();

  // After UpdateWorldTransform.
  const std::vector<Affine2D>& world() const { return world_; }
  const std::vector<SlotPose>& slots() const { return slots_; }

 private:
  std::shared_ptr<const SkeletonData> data_;
  std::vector<BoneTransform> locals_;
  std::vector<int> attachments_;
  std::vector<Affine2D> world_;
  std::vector<SlotPose> slots_;
};

}  // namespace Engine
