#pragma once
// The packer's writer: turns the plan of a release into its files (Packer.h
// says what a release holds). The packer plans every bundle and data file in
// memory first; only then does the writer touch `out` and `release`:
//   1. removes the manifests of an earlier pack there (they would name files
//      this pack replaces);
//   2. writes each data file and its describe file, under a fresh per-file key,
//      or keeps the previous release's "ver" and describe file when the data file
//      is unchanged (Packer.h, "Versions of files");
//   3. writes update.txt, then the signature, then remote.json, last.
// Problems go into the pack's result like the planner's (PackFail); the writer
// stops at the first data file that cannot be written whole. Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/PackLayout.h"
#include "tools/Packer.h"
#include "tools/ReleaseSigner.h"

namespace Velmora::Core {
struct AssetDescribeItem;
}  // namespace Velmora::Core

namespace Velmora::Tools {

// A data file as planned: its name and remote flag, and the bundles it holds in file order.
struct PlannedDataFile {
  PackedDataFile file;
  std::vector<std::string> bundles;
};

// What the planner hands to the writer.
struct PackPlan {
  int keyLength = 16;                                       // the layout's per-file key and data-file prefix
  ReleaseTexts texts;                                       // the layout's update members with the options applied
  std::map<std::string, std::vector<uint8_t>> bundleBytes;  // every bundle's file, the platform bundle included
  std::vector<PlannedDataFile> dataFiles;                   // in update.txt order
};

// One problem of a pack: an error line, and an entry of the result's errors.
void PackFail(PackResult& result, std::string message);
// A warning line; a warning never fails the pack.
void PackWarn(const std::string& message);
// "1 file", "3 files".
std::string PackCount(size_t n, const std::string& thing);

class PackWriter {
 public:
  PackWriter(const PackOptions& options, PackResult& result) : options_(options), result_(result) {}

  // Loads options.signKey, the key that signs remote.json; false (and a problem) when it cannot.
  bool LoadSignKey();
  // Reads what options.previous lists, for the files this pack keeps; true without
  // `previous`. Runs before planning, so that a wrong folder fails at once.
  bool ReadPrevious();
  // Writes the release; the result then lists its data files and manifest.
  void Write(const PackPlan& plan);

 private:
  // A data file the previous release lists.
  struct PreviousFile {
    std::string ver;
    std::string sha256;                            // empty: neither listed nor readable
    std::optional<std::vector<uint8_t>> describe;  // its describe file's bytes, when there
  };

  bool WriteDataFile(const PackPlan& plan, PlannedDataFile planned, const std::vector<uint8_t>& firstKey);
  void KeepOrRenew(int keyLength, PackedDataFile& file, std::vector<uint8_t>& describe,
                   const std::vector<Core::AssetDescribeItem>& described, const std::vector<uint8_t>& firstKey);
  void WriteManifest(const ReleaseTexts& texts);
  void WriteRemoteManifest();
  void Fail(std::string message) { PackFail(result_, std::move(message)); }

  const PackOptions& options_;
  PackResult& result_;
  std::optional<ReleaseSigner> signer_;
  std::map<std::string, PreviousFile> previous_;  // by file name
};

}  // namespace Velmora::Tools
