#pragma once
// The layout file of a release: which folders of the content become which
// bundles, extra dependencies, how bundles fill data files, and the texts of
// the update manifest. JSON, comments allowed; docs/packing.md is the reference.
//
//   {
//     "bundles": [
//       {"folder": "Configs"},                          // one bundle: app/configs
//       {"folder": "Prefabs"},                          // app/prefabs ...
//       {"folder": "Prefabs/ui"},                       // ... without Prefabs/ui: app/prefabs/ui
//       {"folder": "Prefabs/heroes", "perFile": true}   // one bundle per file inside
//     ],
//     "dependencies": {"app/prefabs/ui": ["app/fonts"]},
//     "dataFiles": [
//       {"file": "base.dat", "bundles": ["Android", "app/configs*"]},
//       {"file": "res{n}.dat", "maxSize": 8388608}
//     ],
//     "compress": ["Configs", "Lang"],                  // assets of these folders stored zstd-compressed
//     "keyLength": 16,
//     "update": {"tag": "_", "updateURL": "https://...", "downloadRoot": "https://.../", "words": ["..."],
//                "tip": "{0}/{1}", "identifier": ""}
//   }
//
// Every member is optional; the default is no folder bundle (one bundle per
// file, the loader's own naming) and one data file "res.dat". Parsing checks
// everything that can be checked without the content: unknown members, kinds
// of values, folders named twice, data-file names. The packer checks the rest
// (folders that do not exist, patterns that match nothing, unknown bundle names).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Tools {

// Members of the update manifest that come from the layout or the command line.
struct ReleaseTexts {
  std::optional<std::string> downloadRoot;
  std::optional<std::string> updateURL;
  std::optional<std::string> tag;  // the manifest says "_" when none is given
  std::optional<std::vector<std::string>> words;
  std::optional<std::string> identifier;
  std::optional<std::string> tip;

  // Members set in `overrides` replace these.
  void Apply(const ReleaseTexts& overrides);
};

// A folder of the content that forms bundles.
struct BundleRule {
  std::string folder;    // relative to the content folder, "/" separated, no trailing "/"
  bool perFile = false;  // false: the folder is one bundle; true: one bundle per file inside it
};

// One data file (or a numbered series of them) and the bundles it takes.
struct DataFileRule {
  // A plain file name. "{version}" becomes the release version; "{n}" the part
  // number (0, 1, ...) when maxSize splits the bundles over several files.
  std::string file;
  // Bundle name patterns ("*" any run of characters, "?" one); empty: every bundle not taken yet.
  std::vector<std::string> bundles;
  int64_t maxSize = 0;  // bytes per file, 0 for no limit; needs "{n}" in `file`
  bool remote = false;  // marked remote in the update manifest: only the download root serves it
};

struct PackLayout {
  std::vector<BundleRule> bundles;
  std::map<std::string, std::vector<std::string>> dependencies;  // bundle name -> extra dependencies
  std::vector<DataFileRule> dataFiles;                           // in the order of the update manifest
  // Content folders ("/" separated, no trailing "/") whose files' assets are
  // stored compressed, each alone; an asset that compression would not shrink
  // is stored as it is.
  std::vector<std::string> compress;
  int keyLength = 16;                                            // per-file key and data-file prefix, 1..255 bytes
  ReleaseTexts update;

  static constexpr std::string_view kDefaultDataFile = "res.dat";

  // No folder bundles, one data file "res.dat" taking every bundle.
  static PackLayout Default();
  // nullopt, with every problem found appended to `problems` (each naming the member), when the text is unusable.
  static std::optional<PackLayout> Parse(std::string_view text, std::vector<std::string>& problems);
  // As Parse; a file that cannot be read is one problem.
  static std::optional<PackLayout> Load(const std::filesystem::path& file, std::vector<std::string>& problems);
};

// "*" matches any run of characters ("/" included), "?" one character; the rest exactly.
bool MatchesBundlePattern(std::string_view pattern, std::string_view name);

// Whether the content file at `path` lies in one of the layout's "compress" folders.
bool IsInCompressedFolder(const PackLayout& layout, std::string_view path);

}  // namespace Velmora::Tools
