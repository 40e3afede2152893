#pragma once
// A skeleton's data: the asset a skeleton graphic plays. Bones in a tree,
// slots that show one attachment (a sprite) on a bone, and named animations
// of keyframed bone transforms and slot attachments.
//
// Stored form: our own JSON (docs/skeleton.md has the whole of it):
//   {"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "rotation": 30}],
//    "slots": [{"name": "hand", "bone": "arm", "attachment": "open"}],
//    "attachments": {"open": {"sprite": {"texture": "assets/app/arts/hand.png", "rect": [0, 0, 16, 16]}}},
//    "animations": {"click": {"duration": 0.5,
//        "bones": {"arm": {"rotate": [{"time": 0, "value": 30}, {"time": 0.5, "value": 90}]}},
//        "slots": {"hand": [{"time": 0.25, "attachment": "closed"}]}}}}
// A bone's "x", "y" (canvas units), "rotation" (degrees, counter-clockwise),
// "scaleX", "scaleY" are its setup pose, relative to its parent. Keys of
// "translate" ({"time", "x", "y"}), "rotate" ({"time", "value"}) and "scale"
// ({"time", "x", "y"}) replace those values while the animation plays; between
// two keys the value is interpolated linearly, or held until the next key
// when the earlier key says "stepped": true. A slot key names the attachment
// shown from its time on (null or "": none). An attachment is a sprite in its
// stored form (engine/assets/Sprite.h: a texture of the same bundle, or an
// atlas sprite) with an optional offset "x", "y", "rotation" on its bone.
//
// Refused with one error, nothing made: a bone without a name or with a name
// used twice, a parent that is not a bone, bones whose parents form a cycle,
// a slot on a bone that is not there, a key of a bone, slot or attachment the
// skeleton does not have, keys out of time order, a duration below 0, an
// attachment whose sprite cannot be read. Bones are kept parents first (a
// file may list them in any order). Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetType.h"
#include "engine/scene/FieldTraits.h"
#include "engine/scene/Object.h"

namespace Engine {

class Sprite;

// A bone's transform relative to its parent.
struct BoneTransform {
  float x = 0, y = 0;
  float rotation = 0;  // degrees
  float scaleX = 1, scaleY = 1;
};

struct BoneData {
  std::string name;
  int parent = -1;  // index into bones(), always lower than this bone's; -1: the root
  BoneTransform setup;
};

struct AttachmentData {
  std::string name;
  std::shared_ptr<Sprite> sprite;
  float x = 0, y = 0, rotation = 0;  // on the bone
};

struct SlotData {
  std::string name;
  int bone = 0;
  int attachment = -1;  // shown in the setup pose; index into attachments(), -1 none
};

// Keys of one property of one bone, in time order.
struct BoneTimeline {
  enum class Property { Translate, Rotate, Scale };
  struct Key {
    float time = 0;
    float a = 0, b = 0;  // x and y, or the angle in a
    bool stepped = false;
  };
  int bone = 0;
  Property property = Property::Rotate;
  std::vector<Key> keys;
};

// Attachment changes of one slot, in time order.
struct SlotTimeline {
  struct Key {
    float time = 0;
    int attachment = -1;  // -1: none
  };
  int slot = 0;
  std::vector<Key> keys;
};

struct AnimationData {
  std::string name;
  float duration = 0;  // seconds; keys after it are never reached
  std::vector<BoneTimeline> bones;
  std::vector<SlotTimeline> slots;
};

class SkeletonData final : public Object {
 public:
  static constexpr AssetType kAssetType = AssetType::Skeleton;

  // Reads the stored form; nullptr with `error` set when it is not sound.
  static std::shared_ptr<SkeletonData> FromJson(std::string_view json, std::string name,
                                                const TextureLookup& findTexture, std::string& error);

  const std::vector<BoneData>& bones() const { return bones_; }
  const std::vector<SlotData>& slots() const { return slots_; }
  const std::vector<AttachmentData>& attachments() const { return attachments_; }
  const std::vector<AnimationData>& animations() const { return animations_; }
  int FindBone(std::string_view name) const;  // -1 when there is none; so are the others
  int FindSlot(std::string_view name) const;
  int FindAttachment(std::string_view name) const;
  const AnimationData* FindAnimation(std::string_view name) const;

 private:
  SkeletonData() : Object(IdSpace::Asset) {}
  std::vector<BoneData> bones_;
  std::vector<SlotData> slots_;
  std::vector<AttachmentData> attachments_;
  std::vector<AnimationData> animations_;
};

// A behaviour field holding skeleton data: null, or {"bundle": ..., "asset": ...} of an open bundle.
template <>
struct FieldTraits<std::shared_ptr<SkeletonData>> {
  static std::string Kind() { return "skeleton data"; }
  static FieldError Read(const nlohmann::json& j, std::shared_ptr<SkeletonData>& v, const FieldContext& context);
  static void Copy(const std::shared_ptr<SkeletonData>& from, std::shared_ptr<SkeletonData>& to, const CloneMap&) {
    to = from;
  }
};

}  // namespace Engine
