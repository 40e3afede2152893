#pragma once
// The loader's naming rules, as the packer must follow them.
//
// A script asks for a resource by a short path such as "Configs/level/Stage.1.json".
// The loader derives from it, without looking anything up:
//   the bundle name  "app/" + the path up to its last ".", every other "." made "_",
//                    lower-cased                  -> app/configs/level/stage_1
//   the asset name   "assets/app/" + the path, lower-cased
//                                                 -> assets/app/configs/level/stage.1.json
// and the bundle loader then cuts trailing "/" segments of the bundle name until
// it reaches a name the manifest knows, so one bundle may serve a whole folder.
// The packer writes every asset into exactly the bundle that walk ends at.
//
// Lower-casing is of ASCII letters only. Paths are relative to the content
// folder with "/" separators. The derivations and the walk are the loader's own
// (Loader::GetBundleName, Loader::GetAssetName, AssetBundleLoader::WalkUpBundleName),
// so packer and loader cannot drift.

#include <set>
#include <string>
#include <string_view>

#include "engine/platform/AsciiCase.h"

namespace Velmora::Tools {

// The loader's default folders (its path configuration; the prefixes "app/" and
// "Assets/App/" are read from Loader itself).
inline constexpr std::string_view kSpriteFolder = "Arts";     // loose sprites and textures
inline constexpr std::string_view kAtlasFolder = "Atlas";     // one sprite atlas per folder inside
inline constexpr std::string_view kAtlasExtension = ".spriteatlas";
// The platform bundle that holds the bundle manifest, and the manifest's asset name.
inline constexpr std::string_view kPlatformBundle = "Android";
inline constexpr std::string_view kManifestAsset = "AssetBundleManifest";
// The same manifest in its binary form, beside the JSON one (which hosts before
// the binary form read): the bundle loader takes it first.
inline constexpr std::string_view kBinaryManifestAsset = "AssetBundleManifest.bin";

using Engine::AsciiLower;

// The bundle name the loader derives from a resource path (see above).
std::string BundleNameForPath(std::string_view path);
// The asset name the loader asks its bundle for.
std::string AssetNameForPath(std::string_view path);
// The name of a bundle made of a whole folder: the name every path inside it walks up to.
std::string BundleNameForFolder(std::string_view folder);
// The path the loader asks for when it loads the atlas tagged `tag`: "Atlas/<tag>.spriteatlas".
std::string AtlasPath(std::string_view tag);

// Where the bundle loader's walk up the "/" segments of `name` ends among
// `known`: the deepest known name that is `name` or a folder above it; "" when
// there is none.
std::string ResolveBundleName(std::string_view name, const std::set<std::string, std::less<>>& known);

}  // namespace Velmora::Tools
