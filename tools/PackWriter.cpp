/*
 * Puts a planned release on disk: data files made of a prefix and concatenated bundles, a describe
 * file beside each, and the JSON manifests that list them. ReadPrevious fills previous_, which
 * KeepOrRenew consults while WriteDataFile builds each file, so it has to run before Write; so
 * does LoadSignKey, since WriteRemoteManifest takes an empty signer_ to mean an unsigned release.
 * WriteDataFile appends finished files to result_.dataFiles, and WriteManifest builds its list
 * from there. Problems collect in the shared result, while exceptions of the filesystem calls pass
 * through to the caller.
 */
#include "tools/PackWriter.h"

#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/AssetCollection.h"
#include "core/utils/HashUtil.h"
#include "engine/platform/FileSystem.h"
#include "engine/scene/Log.h"
#include "tools/DescribeFile.h"
#include "update/BundleDelta.h"
#include "update/UpdateManifest.h"

namespace Velmora::Tools {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Describe items hold offsets and lengths as int32_t, so a data file, prefix included, may reach
// 2147483647 bytes at most. The casts in WriteDataFile rely on this bound.
constexpr int64_t kMaxStoredSize = std::numeric_limits<int32_t>::max();

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Names listed by a previous manifest are joined to its folder and read; a separator of either
// kind or ".." would lead that read out of the folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// EVP_EncodeBlock writes four characters per started group of three bytes and then a NUL, hence
// the extra byte, which the resize drops again. Four bytes of text give a buffer of 4 * ((4 + 2) /
// 3) + 1 = 9 and a result of 8 characters.
std::string Base64(std::string_view text) {
  std::string encoded(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  encoded.resize(static_cast<size_t>(length));
  return encoded;
}

}  // namespace

void PackFail(PackResult& result, std::string message) {
  // Logged first, because the next line moves the message away.
  Engine::Log::Error("pack: " + message);
  result.errors.push_back(std::move(message));
}

void PackWarn(const std::string& message) { Engine::Log::Warning("pack: " + message); }

std::string PackCount(size_t n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// A key that does not load leaves signer_ empty, which later code would read as "unsigned". What
// stops the pack is the entry Fail adds to the errors: CheckOptions ignores the return value and
// looks at the errors instead.
bool PackWriter::LoadSignKey() {
  std::string error;
  signer_ = ReleaseSigner::Load(options_.signKey, error);
  if (!signer_) Fail(error);
  return signer_.has_value();
}

// --- The previous release ------------------------------------------------------------------

// Reads what the previous release lists: a release folder's remote.json (files
// under files/), else an output folder's update.txt (plain or Base64).
bool PackWriter::ReadPrevious() {
  // previous_ then stays empty, and KeepOrRenew gives each data file the version of this release.
  if (options_.previous.empty()) return true;
  const fs::path& folder = options_.previous;
  const std::string where = "the previous release \"" + folder.string() + "\"";
  if (!fs::is_directory(folder)) {
    Fail(where + " is not a folder");
    return false;
  }
  fs::path manifestFile = folder / kRemoteManifestFile, files = folder / kDownloadFolder;
  if (!fs::exists(manifestFile)) {
    manifestFile = folder / kUpdateManifestFile;
    files = folder;
  }
  auto bytes = Engine::ReadWholeFile(manifestFile);
  if (!bytes) {
    Fail(where + " holds neither " + std::string(kRemoteManifestFile) + " nor " + std::string(kUpdateManifestFile));
    return false;
  }
  std::string text = Text(*bytes);
  // A JSON object contains "{", which is no character of the Base64 alphabet, so its absence tells
  // the two forms apart. Text that does not decode becomes empty and is refused by the object
  // check below.
  if (text.find('{') == std::string::npos) {  // Base64 of the JSON, read as the host reads it
    const auto decoded = App::UpdateManifest::DecodeBase64(text);
    text = decoded ? Text(*decoded) : std::string();
  }
  // With exceptions turned off, malformed text gives a discarded value, for which is_object() is
  // false; one check thus covers broken JSON and JSON of another shape.
  const Json manifest = Json::parse(text, nullptr, false);
  if (!manifest.is_object() || !manifest.contains("list") || !manifest["list"].is_array()) {
    Fail(manifestFile.string() + ": not a manifest with a \"list\"");
    return false;
  }
  if (manifest.contains("version") && manifest["version"].is_string()) {
    const std::string version = manifest["version"].get<std::string>();
    // The comparison includes equality, so packing the same version again over its own output
    // warns too. It stays a warning and the pack goes on.
    if (App::UpdateManifest::_VerToInt(version) >= App::UpdateManifest::_VerToInt(options_.version))
      PackWarn(where + " is version " + version + ", which devices do not count as older than " + options_.version);
  }
  for (const Json& entry : manifest["list"]) {
    if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string()) continue;
    const std::string name = entry["file"].get<std::string>();
    if (!IsPlainFileName(name)) continue;  // never one of ours: the packer writes plain names
    PreviousFile previous;
    if (entry.contains("ver") && entry["ver"].is_string()) previous.ver = entry["ver"].get<std::string>();
    // The listed hash is preferred; without one the data file itself is hashed. If that cannot be
    // read either, sha256 stays empty, matches nothing in KeepOrRenew, and the file counts as
    // changed.
    if (entry.contains("sha256") && entry["sha256"].is_string())
      previous.sha256 = entry["sha256"].get<std::string>();
    else if (auto data = Engine::ReadWholeFile(files / name))
      previous.sha256 = Utils::HashUtil::SHA256Hash(*data);
    // A describe file that cannot be read leaves the optional empty and is no problem here;
    // KeepOrRenew warns and keeps the fresh one.
    previous.describe = Engine::ReadWholeFile(files / (name + Core::AssetCollection::DesExt));
    previous_[name] = std::move(previous);
  }
  return result_.ok();
}

// The "ver" of a data file and the describe file to write beside it (see Packer.h).
void PackWriter::KeepOrRenew(int keyLength, PackedDataFile& file, std::vector<uint8_t>& describe,
                             const std::vector<Core::AssetDescribeItem>& described,
                             const std::vector<uint8_t>& firstKey) {
  // The version for a new or changed file; an unchanged file gets its earlier one back below.
  file.ver = options_.version;
  auto found = previous_.find(file.file);
  if (found == previous_.end()) return;
  const PreviousFile& previous = found->second;
  if (previous.sha256 != file.sha256) {
    PackWarn("data file " + file.file + " changed since the previous release but kept its name: devices that hold " +
             file.file + " never fetch it again; give changed data files new names (\"{version}\" in the layout)");
    return;
  }
  // Set before the describe file is looked at, so an unchanged data file keeps its old version
  // even when its describe file has to be renewed. An entry without a "ver" leaves this release's
  // version in place.
  if (!previous.ver.empty()) file.ver = previous.ver;
  // The previous describe file serves if it says what this pack would with its key.
  const auto& old = previous.describe;
  // The first byte is the key length and the masked key follows it. The size test comes before the
  // copy, so a truncated file cannot make it read past the end: a length byte of 16 needs at least
  // 17 bytes, with the key in bytes 1 to 16.
  if (old && !old->empty() && size_t((*old)[0]) + 1 <= old->size() && (*old)[0] == keyLength) {
    std::vector<uint8_t> key(old->begin() + 1, old->begin() + 1 + (*old)[0]);
    // XOR undoes itself, so applying the first key to the stored bytes brings back the plain
    // per-file key.
    Utils::HashUtil::XOR(key, firstKey);
    // `describe` was made with a fresh key and would differ even for equal contents. Encoding the
    // same items with the recovered key makes the bytes comparable, and equality then covers
    // names, offsets, lengths and the first key at once.
    if (EncodeDescribeFile(described, key, firstKey) == *old) {
      describe = *old;
      return;
    }
  }
  PackWarn("data file " + file.file + " is unchanged, but the previous describe file beside it " +
           (old ? "does not read the same with this describeFirstKey" : "is missing") + "; a fresh one is written");
}

// --- Writing -------------------------------------------------------------------------------

void PackWriter::Write(const PackPlan& plan) {
  // A manifest of an earlier pack would name data files this pack is about to replace.
  if (!options_.out.empty()) {
    fs::create_directories(options_.out);
    // Removing a file that is not there is no error, so a first pack into an empty folder passes
    // here as well.
    fs::remove(options_.out / kUpdateManifestFile);
  }
  if (!options_.release.empty()) {
    fs::create_directories(options_.release / kDownloadFolder);
    fs::remove(options_.release / kRemoteManifestFile);
    // Removed along with the manifest it signs; otherwise a release packed without a key would lie
    // beside the signature of an earlier one.
    fs::remove(options_.release / kSignatureFile);
  }
  const std::vector<uint8_t> firstKey = Core::AssetCollection::FirstKey();
  // The first failure returns before the manifest is written. Data files already finished stay in
  // the folders, but no manifest names them.
  for (const PlannedDataFile& planned : plan.dataFiles)
    if (!WriteDataFile(plan, planned, firstKey)) return;
  WriteManifest(plan.texts);
}

// Writes one data file and its describe file into every target folder.
bool PackWriter::WriteDataFile(const PackPlan& plan, PlannedDataFile planned, const std::vector<uint8_t>& firstKey) {
  // The text is repeated or cut to keyLength bytes. With 16 bytes the 13 characters run out and
  // start over, which gives "VELMORA DATA VEL".
  const std::string prefixText = "VELMORA DATA ";
  std::vector<uint8_t> data(plan.keyLength);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(prefixText[i % prefixText.size()]);

  PackedDataFile& file = planned.file;
  std::vector<Core::AssetDescribeItem> described;
  for (const auto& name : planned.bundles) {
    const std::vector<uint8_t>& bytes = plan.bundleBytes.at(name);
    // Offsets count from the end of the prefix. With a prefix of 16 bytes, a first bundle of 100
    // bytes has offset 0 and begins at byte 16; the second has offset 100 and begins at byte 116.
    const int64_t offset = static_cast<int64_t>(data.size()) - plan.keyLength;
    // Tested before the bundle is appended and before the narrowing casts, with the prefix counted
    // in. Nothing of this data file has been written at this point.
    if (static_cast<int64_t>(data.size() + bytes.size()) > kMaxStoredSize) {
      Fail("data file " + file.file + " would pass 2 GiB at bundle " + name + "; give it a maxSize");
      return false;
    }
    described.push_back({name, static_cast<int32_t>(offset), static_cast<int32_t>(bytes.size())});
    data.insert(data.end(), bytes.begin(), bytes.end());
    // The caller's bundle entries learn here which data file holds them and where, since the
    // planner left that open.
    for (auto& bundle : result_.bundles)
      if (bundle.name == name) {
        bundle.dataFile = file.file;
        bundle.offset = static_cast<int32_t>(offset);
      }
  }
  const std::vector<uint8_t> key = FreshDescribeKey(static_cast<size_t>(plan.keyLength));
  std::vector<uint8_t> describe = EncodeDescribeFile(described, key, firstKey);
  // Taken over the prefix and the bundles together, and needed by KeepOrRenew, which compares it
  // with the previous release.
  file.sha256 = Utils::HashUtil::SHA256Hash(data);
  KeepOrRenew(plan.keyLength, file, describe, described, firstKey);
  // Hashed after KeepOrRenew, which may have replaced the fresh describe bytes by the previous
  // ones.
  file.desSha256 = Utils::HashUtil::SHA256Hash(describe);

  std::vector<fs::path> targets;  // where data and describe files go
  if (!options_.out.empty()) targets.push_back(options_.out);
  if (!options_.release.empty()) targets.push_back(options_.release / kDownloadFolder);
  // Both folders receive the same bytes, so one pair of hashes in the manifest fits either copy.
  for (const fs::path& folder : targets) {
    Engine::WriteFileAtomically(folder / file.file, data);
    Engine::WriteFileAtomically(folder / (file.file + Core::AssetCollection::DesExt), describe);
  }
  // The served copy gets its bundle list, from which devices holding an older
  // version of the file fetch only the bundles that changed.
  if (!options_.release.empty()) {
    Support::DataFileSums sums{data.size(), file.sha256, {}};
    auto segment = [&](uint64_t at, uint64_t length) {
      sums.segments.push_back({at, length, Utils::HashUtil::SHA256Hash(std::span(data).subspan(at, length))});
    };
    // The prefix is a segment of its own, so the segments cover the file without gaps. A prefix of
    // 16 and bundles of 100 and 50 bytes give (0, 16), (16, 100) and (116, 50), 166 bytes in all.
    // Empty bundles add no segment.
    if (plan.keyLength > 0) segment(0, static_cast<uint64_t>(plan.keyLength));
    for (const auto& item : described)
      if (item.len > 0) segment(static_cast<uint64_t>(plan.keyLength + item.off), static_cast<uint64_t>(item.len));
    Engine::WriteFileAtomically(options_.release / kDownloadFolder / (file.file + std::string(Support::kSumsSuffix)),
                                Support::WriteDataFileSums(sums));
  }
  file.size = static_cast<int64_t>(data.size());
  file.bundles = planned.bundles;
  Engine::Log::Info("data file " + file.file + ": " + PackCount(planned.bundles.size(), "bundle") + ", " +
                    PackCount(size_t(file.size), "byte") + (file.remote ? ", remote" : "") +
                    (file.ver != options_.version ? ", unchanged since " + file.ver : ""));
  // `file` refers into the by-value parameter, so moving it out leaves the plan untouched. It
  // comes after the log line, which still reads the name and version.
  result_.dataFiles.push_back(std::move(file));
  return true;
}

void PackWriter::WriteManifest(const ReleaseTexts& texts) {
  // An ordered object keeps members in the order they are set here; the plain json type would sort
  // them by name.
  nlohmann::ordered_json manifest;
  manifest["version"] = options_.version;
  manifest["list"] = nlohmann::ordered_json::array();
  for (const auto& file : result_.dataFiles)
    manifest["list"].push_back({{"file", file.file},
                                {"size", file.size},
                                {"ver", file.ver},
                                {"remote", file.remote},
                                {"sha256", file.sha256},
                                {"desSha256", file.desSha256}});
  // A text that was not given is left out rather than written empty; "tag" is the exception and
  // falls back to "_".
  if (texts.downloadRoot) manifest["downloadRoot"] = *texts.downloadRoot;
  if (texts.updateURL) manifest["updateURL"] = *texts.updateURL;
  manifest["tag"] = texts.tag.value_or("_");
  if (texts.words) manifest["words"] = *texts.words;
  if (texts.identifier) manifest["identifier"] = *texts.identifier;
  if (texts.tip) manifest["tip"] = *texts.tip;
  if (texts.downloadRoot && !texts.downloadRoot->empty() && !texts.downloadRoot->ends_with("/"))
    PackWarn("downloadRoot \"" + *texts.downloadRoot +
             "\" does not end with \"/\"; file names are appended to it as they are");

  // Kept without a final newline. The plain update.txt and remote.json add one, while the Base64
  // form encodes exactly this text.
  result_.manifestJson = manifest.dump(2);
  if (!options_.out.empty()) {
    Engine::WriteFileAtomically(options_.out / kUpdateManifestFile,
                                options_.base64 ? Base64(result_.manifestJson) : result_.manifestJson + "\n");
    Engine::Log::Info(std::string(kUpdateManifestFile) + ": version " + options_.version + ", " +
                      PackCount(result_.dataFiles.size(), "data file") + (options_.base64 ? " (Base64)" : ""));
  }
  if (!options_.release.empty()) WriteRemoteManifest();
}

// The answer must begin with "{", so the remote manifest is never Base64. The
// signature goes first: a server never pairs the new manifest with an old signature.
void PackWriter::WriteRemoteManifest() {
  std::string remote = result_.manifestJson + "\n";
  // Expiry and rollout go into a copy for remote.json; result_.manifestJson and update.txt stay
  // without them.
  if (options_.expiresDays > 0 || options_.rollout) {
    // In the signed bytes, so that a stale manifest cannot be served as fresh
    // nor a staged release widened by anyone but its owner.
    auto manifest = nlohmann::ordered_json::parse(result_.manifestJson);
    if (options_.expiresDays > 0) {
      const auto now = std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::system_clock::now().time_since_epoch());
      // A day counts as 86400 seconds, so 30 days add 2592000 to the current time. The days are
      // widened to 64 bits before the multiplication to keep it from overflowing an int.
      manifest["expires"] = App::UpdateManifest::ExpiryText(now.count() + int64_t{options_.expiresDays} * 86400);
    }
    if (options_.rollout) manifest["rollout"] = *options_.rollout;
    remote = manifest.dump(2) + "\n";
  }
  if (signer_) {
    // The signature covers the exact bytes of the file, final newline included. The string written
    // below has to be this same one; formatting it again after signing would break the signature.
    result_.signature = signer_->Sign(std::vector<uint8_t>(remote.begin(), remote.end()));
    // Write removed the old signature and remote manifest, so returning here leaves the release
    // folder without either, though its data files are already written.
    if (result_.signature.empty()) {
      Fail("the signing key \"" + options_.signKey.string() + "\" signed nothing; the release folder has no remote.json");
      return;
    }
    Engine::WriteFileAtomically(options_.release / kSignatureFile, result_.signature + "\n");
  }
  Engine::WriteFileAtomically(options_.release / kRemoteManifestFile, remote);
  // The share is logged as a percentage cut to five characters: 0.25 becomes "25.000000" and then
  // "25.00", and a full share reads "100.0".
  Engine::Log::Info(std::string(kRemoteManifestFile) + ": version " + options_.version + ", " +
                    PackCount(result_.dataFiles.size(), "data file") + ", files under " +
                    (options_.release / kDownloadFolder).string() + (signer_ ? ", signed" : ", not signed") +
                    (options_.rollout ? ", out to " + std::to_string(*options_.rollout * 100).substr(0, 5) +
                                            "% of devices"
                                      : ""));
}

}  // namespace Velmora::Tools
