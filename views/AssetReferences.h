#pragma once
// Asset references: a behaviour that lists scene objects for lookup and
// filtering (an AssetTrigger with filterReferences accepts only the objects of
// its governing references), finds named objects among the levels above it,
// and makes temporary copies of templates that remember their template.
//
// Superiors. The first GetSuperior indexes, once and for good, the children of
// every level above this object: its parent's children (this object and its
// siblings), then its grandparent's, and so on up to the root. A name found
// nearer to this object wins over a farther one, an earlier sibling over a
// later one. Objects added later are not found; objects destroyed since read as
// none. An object without a parent has an empty index.
//
// Temporary copies (GetTemporary) copy a live template under a parent, set the
// copy's own active state, and tell every IAssetCloned behaviour on the copy's
// root object its template. The engine never saves scenes nor unloads scene
// objects as unused, so the copy needs no marks against either.
//
// Scene field "assets": ids of scene objects, or null for no list. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"
#include "engine/scene/Object.h"

namespace Engine {
template <class T>
class TypeBinder;
}

namespace Velmora::Playables {

class AssetReferences : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Playables.AssetReferences";
  static void Bind(Engine::TypeBinder<AssetReferences>& type);  // assets

  // The objects this component refers to; nullopt when there is no list.
  std::optional<std::vector<Engine::Ref<Engine::SceneObject>>> assets;

  // Whether the list exists and holds the live object `object` (nullptr: false).
  bool Contains(const Engine::SceneObject* object) const;
  // The element at `index` when 0 <= index < the list's length; nullptr otherwise,
  // when there is no list, and when that object is gone.
  Engine::SceneObject* GetAsset(int32_t index) const;
  // The superior named `name` (see above); nullptr when none.
  Engine::SceneObject* GetSuperior(std::string_view name);
  // GetSuperior(name) of the AssetReferences on `owner`; nullptr when it carries none.
  static Engine::SceneObject* GetSuperior(const Engine::SceneObject* owner, std::string_view name);

  // A copy of the live template `original` under `parent` (nullptr: a root).
  // With worldPositionStays it keeps the template's world position, rotation
  // and scale, else the template's local ones below `parent`. Its own active
  // state is set to `active`; every IAssetCloned behaviour on its root object
  // gets `original` as its Original. nullptr when `original` is none.
  static Engine::SceneObject* GetTemporary(const Engine::SceneObject* original, Engine::SceneObject* parent,
                                           bool worldPositionStays, bool active);

 private:
  std::optional<std::unordered_map<std::string, Engine::Ref<Engine::SceneObject>>> superiors_;
};

}  // namespace Velmora::Playables
