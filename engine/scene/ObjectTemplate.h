#pragma once
// An object template: a tree of scene objects with their behaviours, in the
// one JSON format that scene files and templates share.
//
//   { "objects": [ {
//       "id": 1, "name": "Canvas", "active": true, "layer": 5, "tag": "Untagged",
//       "transform": { "position": [0, 0, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1] },
//       "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
//                 "anchoredPosition": [0, 0], "sizeDelta": [0, 0] },
//       "behaviours": [ { "type": "Velmora.View", "enabled": true,
//                         "fields": { "key": "main", "panel": 2, "onShow": [ ... ] } } ],
//       "children": [ { "id": 2, "name": "Panel" } ]
//   } ] }
//
// Every member but "name" is optional. "rotation" is Euler degrees [x, y, z] or
// a quaternion [x, y, z, w]; "rect" makes the object a user-interface object.
// "id" is a local id that fields of the same file use to refer to the object
// (see FieldTraits.h and Event.h). A scene has any number of roots, a template
// usually one.
//
// Building never fails as a whole: an unknown behaviour type, a member or
// field of the wrong kind (the object's own "name", "active", "layer", ... as
// much as a behaviour's fields), a reference to a missing id, an unknown field
// name are each logged with the source and the object's path, and skipped;
// the rest is built. All objects exist and all fields are set before the
// first Awake runs.
//
// Objects nest at most kMaxDepth levels (a root is level 1). A deeper text
// is refused as a whole when it is read, with one error, as texts that are not
// JSON are: the scene tree and the code walking it stay within the stack.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/assets/AssetType.h"
#include "engine/scene/Object.h"

namespace Engine {

class SceneObject;

class ObjectTemplate final : public Object {
 public:
  static constexpr AssetType kAssetType = AssetType::ObjectTemplate;
  static constexpr size_t kMaxDepth = 1000;
  // nullptr, with an error naming `source`, when the text is not JSON or not in the format.
  static std::shared_ptr<ObjectTemplate> FromText(std::string_view json, std::string source);
  static std::shared_ptr<ObjectTemplate> FromFile(const std::filesystem::path& file);

  const std::string& source() const { return source_; }
  const nlohmann::json& document() const { return *document_; }
  size_t rootCount() const;

  // Builds the objects under `parent` (nullptr: as roots) and returns the roots built.
  std::vector<SceneObject*> Build(SceneObject* parent = nullptr) const;

 private:
  ObjectTemplate(nlohmann::json document, std::string source);
  std::shared_ptr<const nlohmann::json> document_;  // behind a pointer: this header needs only json_fwd.hpp
  std::string source_;
};

// The first root of a template, built under `parent`; nullptr when it has none.
SceneObject* Instantiate(const ObjectTemplate& objectTemplate, SceneObject* parent = nullptr);

// A copy of a live object tree: objects, registered behaviours and their
// fields. References that point into the tree are remapped to the copies;
// references outside it stay. The copy keeps the original's local pose. Any
// depth: a tree built in code is copied without recursion.
SceneObject& Instantiate(const SceneObject& original, SceneObject* parent = nullptr);

}  // namespace Engine
