#include "tools/LoaderNames.h"

#include <algorithm>

#include "core/AssetBundleLoader.h"
#include "core/Loader.h"

namespace Velmora::Tools {

// The loader's own derivations, so the two can never disagree. They read the
// loader's path configuration, which a tool process leaves at its defaults.
std::string BundleNameForPath(std::string_view path) { return Loader::GetBundleName(std::string(path)); }
std::string AssetNameForPath(std::string_view path) { return Loader::GetAssetName(std::string(path)); }

std::string BundleNameForFolder(std::string_view folder) {
  std::string name(folder);
  std::replace(name.begin(), name.end(), '.', '_');
  return Loader::AssetBundlePrefix + AsciiLower(name);
}

std::string AtlasPath(std::string_view tag) {
  return std::string(kAtlasFolder) + "/" + std::string(tag) + std::string(kAtlasExtension);
}

std::string ResolveBundleName(std::string_view name, const std::set<std::string, std::less<>>& known) {
  const auto isKnown = [&known](const std::string& candidate) { return known.contains(candidate); };
  std::string found = Core::AssetBundleLoader::WalkUpBundleName(name, isKnown);
  return isKnown(found) ? found : std::string();
}

}  // namespace Velmora::Tools
