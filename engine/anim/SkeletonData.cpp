/*
 * Builds skeleton data from JSON text, and resolves scene references to skeletons in open bundles.
 * Loading goes bones, attachments, slots, animations, and this order matters: each section turns
 * names into indices by searching the sections already stored. Helpers throw a Problem at the
 * first mistake, and FromJson turns it into the error text and a null result, so a caller gets
 * either complete data or none. Names are thus checked once, at load, and posing code can use the
 * indices directly.
 */
#include "engine/anim/SkeletonData.h"

#include <algorithm>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/StoredJson.h"

namespace Engine {
namespace {

using Json = nlohmann::json;

// Reading stops at the first problem, which becomes the one error.
struct Problem {
  std::string text;
};

// Only a missing key gives the fallback. A key that is present but does not convert to a number is
// an error that names the key and its owner.
float Number(const Json& object, const char* key, float fallback, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  float value;
  if (!StoredJson::ToFloat(*it, value)) throw Problem{where + ": \"" + key + "\" must be a number"};
  return value;
}

// Also rejects list elements that are not objects, so callers run it first and may then look up
// other keys in the element.
std::string Name(const Json& object, const std::string& where) {
  const std::string* name = object.is_object() ? StoredJson::String(object, "name") : nullptr;
  if (!name || name->empty()) throw Problem{where + " needs a \"name\""};
  return *name;
}

// Answers a reference into the document or to the caller's own empty value, so both must outlive
// its use. Null counts as missing; any other type than the one asked for is an error.
const Json& Member(const Json& object, const char* key, Json::value_t type, const Json& empty) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return empty;
  if (it->type() != type) throw Problem{std::string("\"") + key + "\" has the wrong kind of value"};
  return *it;
}

// Bones in file order, then sorted parents first; a missing parent or a cycle is the problem.
std::vector<BoneData> ReadBones(const Json& list) {
  // The parent stays a name for now, because it may be a bone that comes later in the list.
  struct Read {
    BoneData bone;
    std::string parent;
  };
  std::vector<Read> read;
  std::map<std::string, size_t, std::less<>> byName;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string where = "bones[" + std::to_string(i) + "]";
    Read r;
    r.bone.name = Name(list[i], where);
    // The map holds positions in the file, not final bone indices. A failed emplace means the name
    // was already taken.
    if (!byName.emplace(r.bone.name, i).second) throw Problem{"two bones are named \"" + r.bone.name + "\""};
    // A missing, null or empty parent makes the bone a root, and there may be several roots.
    if (auto it = list[i].find("parent"); it != list[i].end() && !it->is_null()) {
      if (!it->is_string()) throw Problem{"bone \"" + r.bone.name + "\": \"parent\" must be a bone's name"};
      r.parent = it->get<std::string>();
    }
    const std::string bone = "bone \"" + r.bone.name + "\"";
    // With these defaults, a bone that gives only its name sits exactly on its parent, unrotated
    // and unscaled.
    r.bone.setup = {Number(list[i], "x", 0, bone),      Number(list[i], "y", 0, bone),
                    Number(list[i], "rotation", 0, bone), Number(list[i], "scaleX", 1, bone),
                    Number(list[i], "scaleY", 1, bone)};
    read.push_back(std::move(r));
  }
  std::vector<int> parentOf(read.size(), -1);
  for (size_t i = 0; i < read.size(); ++i) {
    if (read[i].parent.empty()) continue;
    auto it = byName.find(read[i].parent);
    if (it == byName.end())
      throw Problem{"bone \"" + read[i].bone.name + "\" names the parent \"" + read[i].parent +
                    "\", which is not a bone"};
    parentOf[i] = static_cast<int>(it->second);
  }
  // Parents first: a bone is placed once its parent is. What is never placed lies on a cycle.
  std::vector<int> placedAs(read.size(), -1);
  std::vector<BoneData> bones;
  // Each sweep places the bones whose parent is already placed, even earlier in the same sweep. A
  // file with parents first takes one sweep and keeps its order. For hand (on arm), arm (on root),
  // root, the first sweep places root as 0, the second arm as 1, the third hand as 2. A sweep that
  // places nothing ends the loop.
  for (bool progress = true; progress && bones.size() < read.size();) {
    progress = false;
    for (size_t i = 0; i < read.size(); ++i) {
      if (placedAs[i] >= 0 || (parentOf[i] >= 0 && placedAs[parentOf[i]] < 0)) continue;
      placedAs[i] = static_cast<int>(bones.size());
      BoneData bone = read[i].bone;
      // Translates the parent's file position into its final index, which is always lower than the
      // bone's own. Skeleton::UpdateWorldTransform depends on that.
      bone.parent = parentOf[i] >= 0 ? placedAs[parentOf[i]] : -1;
      bones.push_back(std::move(bone));
      progress = true;
    }
  }
  if (bones.size() < read.size()) {
    size_t start = 0;
    while (placedAs[start] >= 0) ++start;
    // Walk up from an unplaced bone until a bone repeats: that loop is the cycle.
    std::vector<size_t> path;
    // The walk cannot reach a root: a bone is left unplaced only if its parent is unplaced too, so
    // parentOf is never -1 here.
    size_t at = start;
    while (std::find(path.begin(), path.end(), at) == path.end()) {
      path.push_back(at);
      at = static_cast<size_t>(parentOf[at]);
    }
    // The start may merely hang below the loop, so the text begins at the repeated bone. With d on
    // a, a on b and b on a, the path from d is d, a, b and the message lists a, b, a.
    std::string cycle;
    for (auto it = std::find(path.begin(), path.end(), at); it != path.end(); ++it)
      cycle += "\"" + read[*it].bone.name + "\" -> ";
    throw Problem{"the bones " + cycle + "\"" + read[at].bone.name + "\" are each other's parents"};
  }
  return bones;
}

// Null and the empty text mean "show nothing" and give -1, while an unknown name is an error. The
// attachments must already be in the data.
int Attachment(const SkeletonData& data, const Json& value, const std::string& where) {
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return -1;
  if (!value.is_string()) throw Problem{where + ": an attachment is named by a text"};
  const int found = data.FindAttachment(value.get<std::string>());
  if (found < 0) throw Problem{where + " names the attachment \"" + value.get<std::string>() + "\", which is not there"};
  return found;
}

// Equal times pass, so 0, 0.5, 0.5 is accepted and 0.5, 0.2 is not. Keys are checked, not sorted.
template <class Key>
void CheckOrder(const std::vector<Key>& keys, const std::string& where) {
  for (size_t i = 1; i < keys.size(); ++i)
    if (keys[i].time < keys[i - 1].time) throw Problem{where + ": the keys are not in time order"};
}

}  // namespace

// The lookups are linear and exact. They also serve during loading, when they see only what has
// been stored so far.
int SkeletonData::FindBone(std::string_view name) const {
  for (size_t i = 0; i < bones_.size(); ++i)
    if (bones_[i].name == name) return static_cast<int>(i);
  return -1;
}
int SkeletonData::FindSlot(std::string_view name) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].name == name) return static_cast<int>(i);
  return -1;
}
int SkeletonData::FindAttachment(std::string_view name) const {
  for (size_t i = 0; i < attachments_.size(); ++i)
    if (attachments_[i].name == name) return static_cast<int>(i);
  return -1;
}
// The pointer leads into the data's own list, so it must not be used after the data is gone.
const AnimationData* SkeletonData::FindAnimation(std::string_view name) const {
  for (const auto& animation : animations_)
    if (animation.name == name) return &animation;
  return nullptr;
}

std::shared_ptr<SkeletonData> SkeletonData::FromJson(std::string_view json, std::string name,
                                                     const TextureLookup& findTexture, std::string& error) {
  auto document = StoredJson::ParseObject(json, error);
  if (!document) return nullptr;
  std::shared_ptr<SkeletonData> data(new SkeletonData);
  data->name = std::move(name);
  // These live as long as the function because Member may answer references to them, which the
  // loops below walk over.
  const Json emptyList = Json::array(), emptyObject = Json::object();
  try {
    const Json& bones = Member(*document, "bones", Json::value_t::array, emptyList);
    if (bones.empty()) throw Problem{"a skeleton needs at least one bone"};
    data->bones_ = ReadBones(bones);

    // A JSON object is walked in key order here, so attachment indices follow the sorted names and
    // not the order in the file.
    for (const auto& [attachmentName, value] : Member(*document, "attachments", Json::value_t::object, emptyObject).items()) {
      const std::string where = "attachment \"" + attachmentName + "\"";
      // A value that is not an object takes the same way out as one without a sprite.
      auto sprite = value.is_object() ? value.find("sprite") : value.end();
      if (sprite == value.end()) throw Problem{where + " needs a \"sprite\""};
      std::string spriteError;
      AttachmentData attachment;
      attachment.name = attachmentName;
      // The sprite's JSON is written back to text because the sprite reader takes text. Its error
      // goes into a separate string so the attachment's name can be put in front.
      attachment.sprite = Sprite::FromJson(sprite->dump(), attachmentName, findTexture, spriteError);
      if (!attachment.sprite) throw Problem{where + ": " + spriteError};
      attachment.x = Number(value, "x", 0, where);
      attachment.y = Number(value, "y", 0, where);
      attachment.rotation = Number(value, "rotation", 0, where);
      data->attachments_.push_back(std::move(attachment));
    }

    // Slots are an array, so their file order is kept; it is the drawing order.
    const Json& slots = Member(*document, "slots", Json::value_t::array, emptyList);
    for (size_t i = 0; i < slots.size(); ++i) {
      SlotData slot;
      slot.name = Name(slots[i], "slots[" + std::to_string(i) + "]");
      const std::string where = "slot \"" + slot.name + "\"";
      // The slot is not stored yet, so any match is an earlier slot with the same name.
      if (data->FindSlot(slot.name) >= 0) throw Problem{"two slots are named \"" + slot.name + "\""};
      const std::string* bone = StoredJson::String(slots[i], "bone");
      // A missing bone and an unknown one both give -1 and share one error. Every stored slot
      // therefore has a valid bone index, which Skeleton uses unchecked.
      slot.bone = bone ? data->FindBone(*bone) : -1;
      if (slot.bone < 0) throw Problem{where + " needs the \"bone\" it sits on, one of the skeleton's bones"};
      if (auto it = slots[i].find("attachment"); it != slots[i].end()) slot.attachment = Attachment(*data, *it, where);
      data->slots_.push_back(std::move(slot));
    }

    for (const auto& [animationName, value] : Member(*document, "animations", Json::value_t::object, emptyObject).items()) {
      const std::string where = "animation \"" + animationName + "\"";
      if (!value.is_object()) throw Problem{where + " must be an object"};
      AnimationData animation;
      animation.name = animationName;
      // The length comes from this field alone, not from the last key; 0 is allowed.
      animation.duration = Number(value, "duration", 0, where);
      if (animation.duration < 0) throw Problem{where + ": the duration is below 0"};
      for (const auto& [boneName, properties] : Member(value, "bones", Json::value_t::object, emptyObject).items()) {
        const int bone = data->FindBone(boneName);
        if (bone < 0) throw Problem{where + " keys the bone \"" + boneName + "\", which the skeleton does not have"};
        if (!properties.is_object()) throw Problem{where + ", bone \"" + boneName + "\": expected an object"};
        // Each property gets its own timeline, so a bone's rotation and scale may be keyed at
        // different times.
        for (const auto& [property, keys] : properties.items()) {
          const std::string at = where + ", bone \"" + boneName + "\", " + property;
          BoneTimeline timeline;
          timeline.bone = bone;
          if (property == "translate") timeline.property = BoneTimeline::Property::Translate;
          else if (property == "rotate") timeline.property = BoneTimeline::Property::Rotate;
          else if (property == "scale") timeline.property = BoneTimeline::Property::Scale;
          else throw Problem{at + ": a bone has \"translate\", \"rotate\" and \"scale\" keys only"};
          if (!keys.is_array() || keys.empty()) throw Problem{at + ": expected a list of keys"};
          // Stands in for an axis the key leaves out: a scale key with only x = 2 becomes (2, 1),
          // a translate key with only x = 2 becomes (2, 0).
          const float neutral = timeline.property == BoneTimeline::Property::Scale ? 1.0f : 0.0f;
          for (const Json& key : keys) {
            if (!key.is_object()) throw Problem{at + ": a key is an object"};
            BoneTimeline::Key k;
            k.time = Number(key, "time", 0, at);
            if (timeline.property == BoneTimeline::Property::Rotate) {
              k.a = Number(key, "value", 0, at);
            } else {
              k.a = Number(key, "x", neutral, at);
              k.b = Number(key, "y", neutral, at);
            }
            auto stepped = key.find("stepped");
            // Optional and lenient: anything but a true boolean counts as false. The type test
            // must come first, since get<bool> on another type throws an exception that is not a
            // Problem and would pass the catch below.
            k.stepped = stepped != key.end() && stepped->is_boolean() && stepped->get<bool>();
            timeline.keys.push_back(k);
          }
          CheckOrder(timeline.keys, at);
          animation.bones.push_back(std::move(timeline));
        }
      }
      for (const auto& [slotName, keys] : Member(value, "slots", Json::value_t::object, emptyObject).items()) {
        const std::string at = where + ", slot \"" + slotName + "\"";
        SlotTimeline timeline;
        timeline.slot = data->FindSlot(slotName);
        if (timeline.slot < 0) throw Problem{where + " keys the slot \"" + slotName + "\", which the skeleton does not have"};
        if (!keys.is_array() || keys.empty()) throw Problem{at + ": expected a list of keys"};
        for (const Json& key : keys) {
          if (!key.is_object()) throw Problem{at + ": a key is an object"};
          SlotTimeline::Key k;
          k.time = Number(key, "time", 0, at);
          auto attachment = key.find("attachment");
          // A key without an attachment hides the slot from that time, just as null or an empty
          // text does.
          k.attachment = attachment == key.end() ? -1 : Attachment(*data, *attachment, at);
          timeline.keys.push_back(k);
        }
        CheckOrder(timeline.keys, at);
        animation.slots.push_back(std::move(timeline));
      }
      data->animations_.push_back(std::move(animation));
    }
  } catch (const Problem& problem) {
    // The partly filled data is freed on return, as nothing else holds it.
    error = problem.text;
    return nullptr;
  }
  return data;
}

// The field changes only on success: null clears it, and every error returns before the
// assignment, so the old skeleton stays. The bundle has to be open already, as it is only looked
// up among the loaded ones.
FieldError FieldTraits<std::shared_ptr<SkeletonData>>::Read(const nlohmann::json& j, std::shared_ptr<SkeletonData>& v,
                                                            const FieldContext&) {
  if (j.is_null()) {
    v = nullptr;
    return {};
  }
  const std::string* bundleName = j.is_object() ? StoredJson::String(j, "bundle") : nullptr;
  const std::string* assetName = j.is_object() ? StoredJson::String(j, "asset") : nullptr;
  if (!bundleName || !assetName) return "expects null or {\"bundle\", \"asset\"} texts";
  AssetBundle* bundle = AssetBundle::FindLoaded(*bundleName);
  if (!bundle) return "names the bundle '" + *bundleName + "', which is not open";
  auto data = bundle->LoadAsset<SkeletonData>(*assetName);
  if (!data) return "names the asset '" + *assetName + "', which the bundle '" + *bundleName + "' does not give";
  v = std::move(data);
  return {};
}

}  // namespace Engine
