#pragma once
// An autoloader: when created, it opens a bundle, takes one object template
// out of it and places a copy in the scene; when destroyed, it can remove the
// copy again.
//
// On Awake:
//   1. nothing when assetName is empty;
//   2. the bundle is assetBundleName, or else assetName up to its last "." (the
//      whole of it when it has none) with every other "." made "_", ASCII
//      lower-cased, no prefix added ("ui/Banner.prefab" → "ui/banner");
//   3. the template is "assets/" + assetName, ".prefab" appended when assetName
//      has no ".", ASCII lower-cased as the packer names assets;
//   4. with bundles in use (AssetBundleLoader::IsUsing) the bundle loader opens
//      the bundle with its name resolution and its dependencies; otherwise the
//      file named after the bundle is opened as one whole bundle, from the data
//      folder when it is there, else from the packaged folder (a bundle of
//      that name open already is used as it is);
//   5. the template is taken and the bundle unloaded at once, keeping the
//      template, when this autoloader opened it (a bundle that was open
//      already stays open for those who use it);
//   6. without a template: the warning "Autoload fail: {0} ({1})" with
//      assetName and the bundle name, and the scene stays as it was;
//   7. the copy is built under `parent` with the template's local pose (at the
//      scene root when there is no parent).
// On OnDestroy, with autoDestroy, a copy that still exists is destroyed.
//
// Scene fields: "assetName", "assetBundleName" (texts), "parent" (id),
// "autoDestroy" (bool, default false). Main thread only.

#include <string>

#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"
#include "engine/scene/Object.h"

namespace Engine {
template <class T>
class TypeBinder;
}

namespace Velmora::Support {

class Autoloader : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.Autoloader";
  static void Bind(Engine::TypeBinder<Autoloader>& type);

  std::string assetName;        // path of the template after "Assets/"
  std::string assetBundleName;  // empty: derived from assetName
  Engine::Ref<Engine::SceneObject> parent;
  bool autoDestroy = false;

  // The bundle and the template that assetName and assetBundleName name (steps 2 and 3 above).
  static std::string BundleNameOf(const std::string& assetName, const std::string& assetBundleName);
  static std::string AssetPathOf(const std::string& assetName);

  Engine::SceneObject* target() const { return target_.get(); }  // the copy made, if any

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  Engine::Ref<Engine::SceneObject> target_;
};

}  // namespace Velmora::Support
