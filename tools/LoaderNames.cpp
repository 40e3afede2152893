#include "tools/LoaderNames.h"

#include <algorithm>

#include "core/Loader.h"

namespace Velmora::Tools {

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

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
  std::string current = AsciiLower(name);
  while (!known.contains(current)) {
    const size_t slash = current.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    current.resize(slash);
  }
  return current;
}

}  // namespace Velmora::Tools
