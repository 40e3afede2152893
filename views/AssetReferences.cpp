/*
 * Looks up scene objects from a stored list or from the levels above, and makes copies of
 * templates. The list and the superiors index hold Refs, which read as null once their object is
 * destroyed, so lookups check at the time of the call. The index is built by the first GetSuperior
 * and shared by later ones, while GetTemporary is static and uses neither.
 */
#include "views/AssetReferences.h"

#include <algorithm>

#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "views/IAssetCloned.h"

namespace Velmora::Playables {

void AssetReferences::Bind(Engine::TypeBinder<AssetReferences>& type) { type.Field("assets", &AssetReferences::assets); }

bool AssetReferences::Contains(const Engine::SceneObject* object) const {
  // A destroyed entry reads as null, so a null `object` must be turned away here or it would match
  // such an entry.
  if (!assets || !object || object->IsDestroyed()) return false;
  return std::any_of(assets->begin(), assets->end(), [object](const auto& ref) { return ref.get() == object; });
}

Engine::SceneObject* AssetReferences::GetAsset(int32_t index) const {
  if (!assets || index < 0 || static_cast<size_t>(index) >= assets->size()) return nullptr;
  return (*assets)[static_cast<size_t>(index)].get();
}

Engine::SceneObject* AssetReferences::GetSuperior(std::string_view name) {
  if (!superiors_) {
    // Emplaced before the walk, so an index that stays empty still counts as built.
    superiors_.emplace();
    for (Engine::SceneObject* level = sceneObject().transform().parent(); level; level = level->transform().parent())
      for (Engine::SceneObject* child : level->transform().children())
        superiors_->try_emplace(child->name, child);  // nearer levels and earlier siblings were added first
  }
  // Keys are the names at the time of indexing; an object renamed since is still found under its
  // old name.
  auto it = superiors_->find(std::string(name));
  return it == superiors_->end() ? nullptr : it->second.get();
}

Engine::SceneObject* AssetReferences::GetSuperior(const Engine::SceneObject* owner, std::string_view name) {
  if (!owner || owner->IsDestroyed()) return nullptr;
  auto* references = owner->GetBehaviour<AssetReferences>();
  return references ? references->GetSuperior(name) : nullptr;
}

Engine::SceneObject* AssetReferences::GetTemporary(const Engine::SceneObject* original, Engine::SceneObject* parent,
                                                   bool worldPositionStays, bool active) {
  if (!original || original->IsDestroyed()) return nullptr;
  if (parent && parent->IsDestroyed()) parent = nullptr;
  Engine::SceneObject& copy = Engine::Instantiate(*original, parent);
  if (worldPositionStays && parent) {
    const Engine::Transform& from = original->transform();
    Engine::Transform& to = copy.transform();
    to.SetPosition(from.position());
    to.SetRotation(from.rotation());
    const Engine::Vector3 world = from.lossyScale(), under = parent->transform().lossyScale();
    // Local scale is world scale over the parent's: world 6 under a parent of 2 gives 3. A parent
    // axis of 0 gives 0 instead of a division by zero.
    auto divide = [](float v, float d) { return d == 0 ? 0.0f : v / d; };
    to.localScale = {divide(world.x, under.x), divide(world.y, under.y), divide(world.z, under.z)};
  }
  if (copy.activeSelf() != active) copy.SetActive(active);
  if (copy.IsDestroyed()) return nullptr;  // its own Awake or OnEnable destroyed it
  auto* template_ = const_cast<Engine::SceneObject*>(original);
  // Awake and OnEnable calls made by Instantiate or SetActive have already run, so they cannot
  // rely on the Original set here.
  for (IAssetCloned* cloned : copy.GetBehaviours<IAssetCloned>()) cloned->SetOriginal(template_);
  return &copy;
}

}  // namespace Velmora::Playables
