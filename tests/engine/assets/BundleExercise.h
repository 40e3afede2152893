#pragma once
// Drives every read path of the bundle reader over arbitrary bytes: open from
// memory, list the names, take every entry as every asset type, then open the
// same bytes inside a file at an offset and do it again. Shared by the fuzzer
// (fuzz/BundleReaderFuzz.cpp) and the test that replays its stored inputs, so
// a stored crash is replayed through exactly the code that found it.
//
// Leaves no bundle open and nothing in the asset store.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/SpriteAtlasManager.h"
#include "tests/engine/assets/StoredForms.h"

namespace Engine::Testing {

inline void TakeEverything(AssetBundle& bundle) {
  (void)bundle.GetAllAssetNames();
  // A copy: the table is the bundle's and taking assets may reach other code.
  const std::vector<AssetBundle::Entry> entries = bundle.entries();
  for (const AssetBundle::Entry& entry : entries) {
    (void)bundle.Contains(entry.name);
    (void)bundle.ReadBytes(entry);
    for (int type = 0; type <= 12; ++type) {
      auto asset = bundle.LoadAsset(entry.name, static_cast<AssetType>(type));
      auto again = bundle.LoadAsset(entry.name, static_cast<AssetType>(type));
      if (asset != again) __builtin_trap();  // the same object must be answered again
    }
    (void)bundle.LoadAssetAsync(entry.name, entry.type);
  }
}

inline void ExerciseBundleBytes(std::span<const uint8_t> bytes) {
  // Late sprites are answered with the first atlas this input gave, if any.
  std::shared_ptr<SpriteAtlas> anyAtlas;
  auto subscriber = SpriteAtlasManager::AddAtlasRequested(
      [&anyAtlas](const std::string&, SpriteAtlasManager::AtlasCallback callback) { callback(anyAtlas); });

  if (AssetBundle* bundle = AssetBundle::LoadFromMemory(std::vector<uint8_t>(bytes.begin(), bytes.end()))) {
    for (const auto& entry : bundle->entries())
      if (entry.type == AssetType::SpriteAtlas && !anyAtlas) anyAtlas = bundle->LoadAsset<SpriteAtlas>(entry.name);
    TakeEverything(*bundle);
    bundle->Unload(true);
  }
  anyAtlas.reset();

  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("velmora-bundle-exercise-" + std::to_string(::getpid()) + ".bin");
  const uint64_t offset = bytes.empty() ? 0 : bytes[0] % 17;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::vector<char> prefix(offset, '\x7F');
    out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  if (AssetBundle* bundle = AssetBundle::LoadFromFile(file, 0, offset)) {
    TakeEverything(*bundle);
    bundle->Unload(false);
    AssetStore::UnloadUnusedAssets();
  }
  std::error_code ignored;
  std::filesystem::remove(file, ignored);  // the bundle's descriptor, if any, is closed by now

  SpriteAtlasManager::RemoveAtlasRequested(subscriber);
  AssetBundle::UnloadAllAssetBundles(true);
  AssetStore::Clear();
  SpriteAtlasManager::Clear();
}

// A few sound bundles holding every asset type: the fuzzer's seeds, and inputs
// the replay test always runs.
inline std::vector<std::vector<uint8_t>> SeedBundles() {
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 8; ++i) PutLE(pcm, static_cast<uint16_t>(i * 4000), 2);
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(AssetBundleWriter("seed/text").Add("hello", AssetType::Text, "Hello").Write());
  seeds.push_back(
      AssetBundleWriter("seed/all")
          .Add("tex", AssetType::Texture, MakePng(4, 4, Color32{200, 100, 50, 255}))
          .Add("icon", AssetType::Sprite, R"({"texture": "tex", "rect": [0, 0, 2, 2], "pivot": [0.5, 0.5], "pixelsPerUnit": 100})")
          .Add("atlas", AssetType::SpriteAtlas,
               R"({"tag": "ui", "texture": "tex", "sprites": [{"name": "a", "rect": [0, 0, 2, 4]}, {"name": "b", "rect": [2, 0, 2, 4], "pivot": [0, 1], "pixelsPerUnit": 10}]})")
          .Add("late", AssetType::Sprite, R"({"atlas": "ui", "sprite": "b"})")
          .Add("beep", AssetType::AudioClip, MakeWav(1, 2, 8000, 16, pcm))
          .Add("shader", AssetType::Shader, R"({"name": "Seed/Glow"})")
          .Add("mat", AssetType::Material,
               R"({"shader": "Seed/Glow", "floats": {"_Size": 2}, "vectors": {"_V": [1, 2, 3]}, "colors": {"_Color": [1, 1, 1, 1]}, "textures": {"_MainTex": "tex"}})")
          .Add("font", AssetType::Font, MakeFont(u"Seed"))
          .Add("panel", AssetType::ObjectTemplate, R"({"objects": [{"id": 1, "name": "Panel", "children": [{"name": "Child"}]}]})")
          .Add("target", AssetType::RenderTexture, R"({"width": 64, "height": 64, "depth": 24, "format": "ARGB32"})")
          .Add("AssetBundleManifest", AssetType::Manifest, R"({"bundles": {"a": ["b"], "b": ["a", "c"], "c": []}})")
          .Write());
  seeds.push_back(AssetBundleWriter("seed/float")
                      .Add("f", AssetType::AudioClip, MakeWav(3, 1, 44100, 32, std::vector<uint8_t>(16, 0)))
                      .Add("w", AssetType::AudioClip, MakeWav(1, 1, 8000, 24, std::vector<uint8_t>(9, 0x40), true))
                      .Write());
  return seeds;
}

}  // namespace Engine::Testing
