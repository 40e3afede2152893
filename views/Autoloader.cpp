/*
 * Fetches one object template from a bundle when the behaviour wakes and puts a copy in the scene.
 * Awake derives the bundle name and asset path, then takes one of three routes to the template:
 * the bundle loader, a bundle already open, or a file opened directly. All routes meet in `found`,
 * so a single check covers every failure. `target_` links Awake to OnDestroy, which may remove the
 * copy.
 */
#include "views/Autoloader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/AssetBundleLoader.h"
#include "engine/assets/AssetBundle.h"
#include "engine/platform/AsciiCase.h"
#include "engine/scene/Log.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Velmora::Support {

void Autoloader::Bind(Engine::TypeBinder<Autoloader>& type) {
  type.Field("assetName", &Autoloader::assetName)
      .Field("assetBundleName", &Autoloader::assetBundleName)
      .Field("parent", &Autoloader::parent)
      .Field("autoDestroy", &Autoloader::autoDestroy);
}

std::string Autoloader::BundleNameOf(const std::string& assetName, const std::string& assetBundleName) {
  if (!assetBundleName.empty()) return assetBundleName;
  // Only the last dot is cut off, the others are replaced: "ui/Banner.v2.prefab" becomes
  // "ui/Banner.v2" and ends as "ui/banner_v2".
  std::string stem = assetName.substr(0, assetName.rfind('.'));  // npos: the whole name
  for (char& c : stem)
    if (c == '.') c = '_';
  return Engine::AsciiLower(stem);
}

std::string Autoloader::AssetPathOf(const std::string& assetName) {
  std::string path = "Assets/" + assetName;
  // "ui/Banner" ends as "assets/ui/banner.prefab", while "ui/Logo.png" keeps its extension and
  // ends as "assets/ui/logo.png".
  if (assetName.find('.') == std::string::npos) path += ".prefab";
  return Engine::AsciiLower(path);
}

void Autoloader::Awake() {
  if (assetName.empty()) return;
  const std::string bundleName = BundleNameOf(assetName, assetBundleName);
  const std::string assetPath = AssetPathOf(assetName);

  std::shared_ptr<Engine::ObjectTemplate> found;
  Core::AssetBundleLoader& loader = Core::AssetBundleLoader::Instance();
  if (Core::AssetBundleLoader::IsUsing) {
    // Only a bundle this call opens is closed again: another user may be loading from one already open.
    std::vector<Engine::AssetBundle*> openBefore = Engine::AssetBundle::GetAllLoadedAssetBundles();
    if (Engine::AssetBundle* bundle = loader.Load(bundleName, false, nullptr)) {
      found = bundle->LoadAsset<Engine::ObjectTemplate>(assetPath);
      // This works only with a list taken before Load; one taken after it would hold the bundle in
      // either case.
      if (std::find(openBefore.begin(), openBefore.end(), bundle) == openBefore.end())
        loader.UnLoad(bundle->name, false);
    }
  } else if (Engine::AssetBundle* open = Engine::AssetBundle::FindLoaded(bundleName)) {
    found = open->LoadAsset<Engine::ObjectTemplate>(assetPath);  // opened by someone else: theirs to close
  } else if (auto file = loader.SearchFile(bundleName)) {
    if (Engine::AssetBundle* bundle = Engine::AssetBundle::LoadFromFile(*file)) {
      found = bundle->LoadAsset<Engine::ObjectTemplate>(assetPath);
      // False closes the bundle but keeps the template loaded from it, which Instantiate below
      // still needs.
      bundle->Unload(false);
    }
  }
  if (!found) {
    Engine::Log::WarningFormat("Autoload fail: {0} ({1})", assetName, bundleName);
    return;
  }
  target_ = Engine::Instantiate(*found, parent.get());
}

void Autoloader::OnDestroy() {
  if (!autoDestroy || !target_) return;
  Engine::Destroy(target_.get());
  target_ = nullptr;
}

}  // namespace Velmora::Support
