#pragma once
// The describe-file index of the packed data files.
//
// Bundles ship packed into a few large data files; beside each lies a describe
// file (the same path + ".des") naming the bundles it holds and where each
// starts. The collection reads every describe file once at start-up, maps each
// bundle name to the data file that serves it, and opens a bundle in place at
// its offset, never copying or descrambling bundle data.
//
// Describe file: byte 0 is N, the length of the per-file key; bytes 1..N are
// that key XOR the first key (a 4-byte setting, "describeFirstKey"); the rest is
// the JSON text {"items": [{"key", "off", "len"}, ...]} XOR the per-file key,
// which restarts at index 0 for the text. A bundle starts at `off` + N in its
// data file (the data file's first N bytes are never read).
//
// Later files of the start-up list win when two name the same bundle. A
// missing describe file is one error line; a malformed one (empty, shorter than
// N + 1 bytes, N = 0 with text after it) is one error line naming it, and only
// that file is skipped. JSON text that does not begin with "{" (a byte-order
// mark, white space, an array) lists the file with no bundles and logs nothing;
// text that is no JSON at all, as a file scrambled with another first key
// gives, lists it with no bundles after one error line naming the file and the
// describeFirstKey setting; JSON
// the mapper rejects (or no mapper installed yet) is one error line, and the
// file is listed with no bundles. Owned by the bundle loader; main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Engine {
class AssetBundle;
}

namespace Velmora::Core {

struct AssetDescribeItem {
  std::string key;  // the bundle name, exactly as the bundle loader asks for it
  int32_t off = 0;  // start in the data file, after its N-byte prefix
  int32_t len = 0;  // the bundle's length; recorded only
};

struct AssetDescribeList {
  std::vector<AssetDescribeItem> items;

  // The mapper's fast path (see JsonUtil.h): reads the common shape, an object whose
  // "items" (once, or null) lists objects with "key", "off" and "len" once each, straight
  // into `list`. False for anything else, which from_json then accepts or rejects.
  static bool TryFromJsonText(std::string_view json, AssetDescribeList& list);
};

// The JSON mapping of the describe text. "items" missing or null gives no items;
// "key" must be a text and "off"/"len" whole numbers that fit 32 bits signed,
// anything else throws nlohmann's type_error / out_of_range. A repeated member
// counts with its last value.
void to_json(nlohmann::json& json, const AssetDescribeItem& item);
void from_json(const nlohmann::json& json, AssetDescribeItem& item);
void to_json(nlohmann::json& json, const AssetDescribeList& list);
void from_json(const nlohmann::json& json, AssetDescribeList& list);

struct AssetDescribe {
  std::string filename;                                      // the data file (describe path without ".des")
  std::vector<uint8_t> key;                                  // the per-file key; its length is the prefix size
  std::unordered_map<std::string, AssetDescribeItem> items;  // bundles by name; empty when the JSON is unusable
  int32_t priority = 0;                                      // index in the start-up list; recorded only
};

class AssetCollection {
 public:
  static inline const std::string DesExt = ".des";
  // The first key: the UTF-8 bytes of the settings' 4-character describeFirstKey.
  static std::vector<uint8_t> FirstKey();

  // Reads the describe file of each data file, in order (priority = index), then calls `success`.
  void Startup(const std::vector<std::string>& files, const std::function<void()>& success);
  // Opens the bundle in place from its data file; nullptr when no describe file lists it
  // or the engine cannot open it.
  Engine::AssetBundle* Load(const std::string& assetName);
  int32_t Count() const { return static_cast<int32_t>(describes.size()); }

  // Unordered: names are compared byte for byte and nothing needs them sorted.
  std::unordered_map<std::string, std::shared_ptr<AssetDescribe>> files;      // by data-file path
  std::unordered_map<std::string, std::shared_ptr<AssetDescribe>> describes;  // by bundle name

  // Decodes one describe file's bytes; nullptr (one error line naming the file)
  // when the bytes are malformed. Public for the fuzzer and the packer's checks.
  static std::shared_ptr<AssetDescribe> Parser(const std::string& filename, std::span<const uint8_t> bytes);

 private:
  void RequestDescribeFile(const std::string& filename, int32_t priority);
  static std::vector<uint8_t> ReadByteArray(std::span<const uint8_t> bytes, std::span<const uint8_t> key,
                                            size_t index, size_t count);
  static std::string ReadString(std::span<const uint8_t> bytes, std::span<const uint8_t> key, size_t index,
                                size_t count);
};

}  // namespace Velmora::Core
