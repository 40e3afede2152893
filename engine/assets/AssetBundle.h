#pragma once
// A resource bundle: named assets packed into one binary blob.
//
// Format (little-endian), identical in a file, at an offset inside a data file,
// or in memory:
//
//   offset  size  field
//   0       4     magic "VMAB"
//   4       2     format version (1, or 2 when some asset is compressed)
//   6       2     flags (0)
//   8       8     total length of the bundle in bytes (header + table + data)
//   16      4     table length in bytes (what follows the 20-byte header)
//   20      ...   table: u16 name length, bundle name (UTF-8);
//                        u32 asset count; per asset: u16 name length, name (UTF-8),
//                        u8 AssetType, u64 data offset (from the bundle's start), u64 data length
//                        and, in version 2 only, u8 AssetEncoding and u64 unpacked length
//   ...           asset data
//
// A compressed asset is one zstd frame of its own (AssetCompression.h), unpacked
// when the asset is first taken. Bundles without one are written as version 1,
// which every earlier reader opens.
//
// Opening reads only the header and the table; an asset's bytes are read (and
// decoded) when it is first taken, and the same object is answered afterwards.
// Every offset and length is checked against the bundle's extent and the
// file's size: damaged bytes give null and one log line, never a read outside
// the file or buffer.
//
// Open bundles are owned by the engine (one list of open bundles) until
// Unload; callers keep Ref<AssetBundle>. Two open bundles cannot share a name:
// opening a second is refused with an error line, as the engine cannot tell
// their assets apart. Taken assets are registered with the AssetStore, so they
// outlive the bundle when it is unloaded with unloadAllLoadedObjects = false.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetCompression.h"
#include "engine/assets/AssetType.h"
#include "engine/scene/Object.h"
#include "engine/scene/Routine.h"

namespace Engine {

class AssetBundle;

// An asynchronous asset load; it completes on a later frame.
class AssetBundleRequest : public AsyncOperation {
 public:
  bool isDone() const override;
  // The loaded asset once done (nullptr when the bundle holds none of that name and type).
  const std::shared_ptr<Object>& asset() const { return asset_; }

 private:
  friend class AssetBundle;
  std::shared_ptr<Object> asset_;
  int64_t readyFrame_ = 0;
};

class AssetBundle final : public Object {
 public:
  static constexpr uint32_t kFormatVersion = 1;
  static constexpr uint32_t kCompressedFormatVersion = 2;
  static constexpr size_t kHeaderSize = 20;

  // Opens the bundle that starts at `offset` in `path`, in place. `crc` 0 skips
  // the content check (the only mode used). nullptr, with one error line naming
  // the file, when the file is missing or the bytes are not a sound bundle.
  static AssetBundle* LoadFromFile(const std::filesystem::path& path, uint32_t crc = 0, uint64_t offset = 0);
  // Opens a bundle held in memory; the bundle keeps the bytes.
  static AssetBundle* LoadFromMemory(std::vector<uint8_t> bytes);
  static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
  // The open bundle of that name, or nullptr.
  static AssetBundle* FindLoaded(std::string_view bundleName);
  // Unloads every open bundle (tests; shutting down).
  static void UnloadAllAssetBundles(bool unloadAllObjects);

  const std::string& bundleName() const { return name; }
  uint64_t totalLength() const { return totalLength_; }

  struct Entry {
    std::string name;
    AssetType type;
    uint64_t offset;  // from the bundle's start
    uint64_t length;  // of the stored bytes
    AssetEncoding encoding = AssetEncoding::Stored;
    uint64_t unpackedLength = 0;  // the asset's own length (`length` when stored)
  };
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(std::string_view assetName) const;

  // The asset of that name and type, decoded on first use; nullptr (with a log
  // line when the bytes are damaged) otherwise. Names compare exactly.
  std::shared_ptr<Object> LoadAsset(std::string_view assetName, AssetType type);
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view assetName) {
    return std::dynamic_pointer_cast<T>(LoadAsset(assetName, T::kAssetType));
  }
  // The first asset of that name, whatever its type.
  std::shared_ptr<Object> LoadAsset(std::string_view assetName);
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view assetName, AssetType type);
  template <class T>
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view assetName) {
    return LoadAssetAsync(assetName, T::kAssetType);
  }
  // The asset's bytes, read from the file or memory and unpacked if it is
  // compressed; nullopt (with the reason in `error` if given) when they cannot be.
  std::optional<std::vector<uint8_t>> ReadBytes(const Entry& entry, std::string* error = nullptr) const;

  // Closes the bundle: it is destroyed (Refs to it fail the live test) and
  // leaves the open list. With unloadAllLoadedObjects the assets taken from it
  // are destroyed too; otherwise they stay usable. Engine::Destroy on a bundle
  // is Unload(false).
  void Unload(bool unloadAllLoadedObjects);

  ~AssetBundle() override;

 private:
  struct Source;
  AssetBundle();
  static AssetBundle* Open(std::unique_ptr<Source> source, const std::string& where);
  void OnDestroyRequested() override;
  std::shared_ptr<Object> Take(const Entry& entry);

  std::unique_ptr<Source> source_;
  uint64_t totalLength_ = 0;
  std::vector<Entry> entries_;
  std::multimap<std::string, size_t, std::less<>> byName_;  // entry indices by name
  std::map<std::pair<std::string, AssetType>, std::shared_ptr<Object>, std::less<>> taken_;
};

}  // namespace Engine
