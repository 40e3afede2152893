#include "core/AssetBundleLoader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>

#include "core/utils/HashUtil.h"
#include "engine/platform/AsciiCase.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Log.h"
#include "engine/scene/Time.h"

namespace Velmora::Core {

namespace {

constexpr const char* kOpenLine = "[AssetBundleLoader] {0} -> {1}";
constexpr const char* kManifestAsset = "AssetBundleManifest";
// The same in the binary form, which costs no parse; releases packed before it lack it.
constexpr const char* kBinaryManifestAsset = "AssetBundleManifest.bin";

int32_t IdOf(const Engine::AssetBundle* bundle) { return bundle ? bundle->GetInstanceID() : 0; }

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The bytes of the first line (up to LF or CR, without it); nullopt when the file cannot be read.
// Only the line is read, so a plain bundle file is not pulled into memory.
std::optional<std::string> ReadFirstLine(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  for (int c = in.get(); c != std::char_traits<char>::eof() && c != '\n' && c != '\r'; c = in.get())
    line.push_back(static_cast<char>(c));
  if (in.bad()) return std::nullopt;
  return line;
}

// Whether `path` lies inside `folder`, comparing whole segments: with the folder "data",
// "data/x.bin" does but "database.bin" does not.
bool IsInside(std::string_view path, std::string_view folder) {
  if (folder.empty() || !path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

}  // namespace

AssetBundleLoader::AssetBundleLoader()
    : dir(Engine::Settings::Current().packagedFolder), downloadDir(Engine::Settings::Current().dataFolder) {}

AssetBundleLoader& AssetBundleLoader::Instance() {
  std::unique_ptr<AssetBundleLoader>& instance = state()._inst;
  if (!instance) instance.reset(new AssetBundleLoader());
  return *instance;
}

BundleLoaderState::~BundleLoaderState() = default;

std::optional<std::string> AssetBundleLoader::SearchFile(const std::string& filename) const {
  for (const std::string* folder : {&downloadDir, &dir}) {
    std::filesystem::path path = std::filesystem::path(*folder) / filename;
    if (IsFile(path)) return path.string();
  }
  return std::nullopt;
}

void AssetBundleLoader::Startup(const std::vector<std::string>& files, const std::function<void()>& onLoaded) {
  assetCollection = std::make_unique<AssetCollection>();
  assetCollection->Startup(files, {});  // reads every describe file before it returns
  LoadAssetBundleManifest(files);
  if (onLoaded) onLoaded();
}

void AssetBundleLoader::LoadAssetBundleManifest(const std::vector<std::string>& files) {
  manifest = nullptr;
  abNames.clear();

  Engine::AssetBundle* platform = LoadAssetBundle(Platform);
  std::shared_ptr<Engine::AssetBundleManifest> found;
  if (platform) {
    if (platform->Contains(kBinaryManifestAsset))
      found = platform->LoadAsset<Engine::AssetBundleManifest>(kBinaryManifestAsset);
    if (!found) found = platform->LoadAsset<Engine::AssetBundleManifest>(kManifestAsset);
    // Taken assets outlive the bundle when it is unloaded without destroying them.
    platform->Unload(false);
  }
  if (!found) {
    // Without the manifest no bundle can be opened by name: say which bundle and
    // which data files were looked at, so a broken release is easy to spot.
    std::string read;
    for (const std::string& file : files) {
      if (!assetCollection->files.contains(file)) continue;
      read += read.empty() ? file : ", " + file;
    }
    Engine::Log::ErrorFormat(
        "[AssetBundleLoader] no bundle manifest: the platform bundle \"{0}\" {1}; data files read: {2}", Platform,
        platform ? "holds no " + std::string(kManifestAsset) : std::string("could not be opened"),
        read.empty() ? std::string("none") : read);
    return;
  }
  manifest = std::move(found);
  abNames.reserve(manifest->bundleCount());
  for (size_t place = 0; place < manifest->bundleCount(); ++place)
    abNames.try_emplace(std::string(manifest->bundleName(place)), std::nullopt);
}

Engine::AssetBundle* AssetBundleLoader::LoadAssetBundle(const std::string& bundleName) {
  Engine::AssetBundle* bundle = assetCollection ? assetCollection->Load(bundleName) : nullptr;
  Engine::Log::InfoFormat(kOpenLine, bundleName, IdOf(bundle));
  state().loadTime = Engine::Time::time();
  return bundle;
}

std::string AssetBundleLoader::WalkUpBundleName(std::string_view bundleName,
                                                const std::function<bool(const std::string&)>& isKnown) {
  std::string name = Engine::AsciiLower(bundleName);
  while (!isKnown(name)) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    name.resize(slash);
  }
  return name;
}

std::string AssetBundleLoader::GetName(const std::string& bundleName) {
  const auto isKnown = [this](const std::string& name) { return abNames.contains(name); };
  std::string name = WalkUpBundleName(bundleName, isKnown);
  if (!isKnown(name)) Engine::Log::WarningFormat("[AssetBundleLoader] {0} has no name!", bundleName);
  return name;
}

void AssetBundleLoader::SetDependencies(const std::string& bundleName, std::vector<std::string> dependencies) {
  abNames[bundleName] = std::move(dependencies);
}

Engine::AssetBundle* AssetBundleLoader::Load(const std::string& bundleName, bool forceCheckDependencies,
                                             BundleMap* loads) {
  if (!manifest) return nullptr;

  const std::string name = GetName(bundleName);
  Engine::Ref<Engine::AssetBundle> bundle;
  if (auto it = abMap.find(name); it != abMap.end()) bundle = it->second;

  auto record = [&](const std::string& key, Engine::AssetBundle* opened) {
    abMap[key] = opened;
    if (loads) (*loads)[key] = opened;
  };

  if (!bundle || forceCheckDependencies) {
    std::optional<std::vector<std::string>>& known = abNames[name];  // also makes `name` known
    if (!known) known = manifest->GetAllDependencies(name);
    const std::vector<std::string> dependencies = *known;  // a copy: opening must not disturb the walk
    for (const std::string& dependency : dependencies) {
      // A bundle is never its own dependency; opening it twice would be refused by the engine.
      if (dependency == name || abMap.contains(dependency)) continue;
      record(dependency, LoadAssetBundle(dependency));
    }
  }
  if (bundle) return bundle.get();

  Engine::AssetBundle* opened = LoadAssetBundle(name);
  record(name, opened);
  return opened;
}

Engine::AssetBundle* AssetBundleLoader::LoadFromFile(const std::string& bundleName, const std::string& filename) {
  if (auto it = abMap.find(bundleName); it != abMap.end() && it->second) return it->second.get();
  if (filename.empty()) return nullptr;

  const std::filesystem::path path =
      IsInside(filename, downloadDir) ? std::filesystem::path(filename) : std::filesystem::path(downloadDir) / filename;
  if (!IsFile(path)) return nullptr;
  std::optional<std::string> header = ReadFirstLine(path);
  if (!header) return nullptr;

  Engine::AssetBundle* bundle = nullptr;
  if (!header->empty() && header->find('*') != std::string::npos) {
    // Scrambled: the header line is the key; the bundle follows its LF.
    std::optional<std::vector<uint8_t>> bytes = Engine::ReadWholeFile(path);
    if (bytes) {
      const size_t start = std::min(bytes->size(), header->size() + 1);
      std::vector<uint8_t> data(bytes->begin() + static_cast<std::ptrdiff_t>(start), bytes->end());
      Utils::HashUtil::XOR(data, std::span(reinterpret_cast<const uint8_t*>(header->data()), header->size()));
      bundle = Engine::AssetBundle::LoadFromMemory(std::move(data));
    }
  } else {
    // Plain: the first line is the bundle name; the bundle is opened in place after it.
    bundle = Engine::AssetBundle::LoadFromFile(path, 0, bundleName.size() + 1);
  }

  Engine::Log::InfoFormat(kOpenLine, bundleName, IdOf(bundle));
  if (bundle) {
    state().loadTime = Engine::Time::time();
    abMap[bundleName] = bundle;
  }
  return bundle;
}

int32_t AssetBundleLoader::UnLoad(const std::string& bundleName, bool unloadAllLoadedObjects) {
  auto it = abMap.find(GetName(bundleName));
  if (it == abMap.end() || !it->second) return 0;
  it->second->Unload(unloadAllLoadedObjects);
  abMap.erase(it);
  return 1;
}

int32_t AssetBundleLoader::UnLoadAll(const std::optional<std::string>& dir, bool unloadAllLoadedObjects) {
  // abMap is ordered: the names that start with `dir` are one run from its lower bound.
  int32_t unloaded = 0;
  for (auto it = dir ? abMap.lower_bound(*dir) : abMap.begin(); it != abMap.end();) {
    if (dir && !it->first.starts_with(*dir)) break;
    if (!it->second) {
      ++it;
      continue;
    }
    it->second->Unload(unloadAllLoadedObjects);
    it = abMap.erase(it);
    ++unloaded;
  }
  return unloaded;
}

}  // namespace Velmora::Core
