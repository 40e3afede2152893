#pragma once
// The release packer: turns a content folder into the files a release ships.
//
// The content folder is laid out like the loader's paths (Configs/, Prefabs/,
// Arts/, Atlas/<tag>/, Audios/, Fonts/, Publics/Materials/, ...). The packer
//   1. reads every file and gives it its asset kind by extension (below);
//   2. puts it into the bundle the loader will open for its path (LoaderNames.h),
//      with the folder bundles of the layout (PackLayout.h) and one bundle per
//      file elsewhere;
//   3. finds the dependencies it can see (a template naming an atlas sprite or an
//      asset of another bundle) and adds the layout's own;
//   4. checks that the engine can read every asset, found the way its bundle
//      will find it, and writes each bundle;
//   5. writes the platform bundle "Android" holding the bundle manifest;
//   6. fills the data files with the bundles, each with its describe file,
//      scrambled with a fresh per-file key (a new one on every pack) and the
//      first key of the settings (AssetCollection::FirstKey());
//   7. writes the update manifest "update.txt", plain JSON or its Base64, last,
//      so that a failed pack never leaves a manifest naming missing files.
// Every manifest entry carries the SHA-256 of its data file ("sha256") and of its
// describe file ("desSha256"), as lower-case hex.
//
// A release folder (`release`) is what an update server serves:
//   remote.json       the remote manifest, the answer to the version query: the
//                     same record as update.txt, always plain JSON; it must name
//                     a downloadRoot and an updateURL
//   remote.json.sig   with `signKey`: the Ed25519 signature of remote.json's exact
//                     bytes, one line of Base64 (ReleaseSigner.h)
//   files/            the download root: every data file and its describe file
// It is written beside `out` or instead of it; the signature, then remote.json, go last.
//
// Versions of files ("ver", the release in which a data file entered): without
// `previous` every file gets this pack's version. With `previous` (the output or
// release folder of the release before), a data file whose name and bytes are
// those of a file the previous release lists keeps that file's "ver", and its
// describe file is taken over from there too when it still reads the same, so the
// pair stays byte for byte what was served before; every other file gets this
// pack's version. A file whose bytes changed under an unchanged name is a
// warning: devices that hold the old file never fetch it again.
//
// Asset kinds by extension (letter case ignored):
//   .json .txt .csv .bytes .xml  Text            .wav .ogg     AudioClip
//   .png .jpg .jpeg              Texture, and under Arts/ also a Sprite of the
//                                whole image under the same asset name
//   .ttf .otf                    Font            .mat          Material (its JSON)
//   .shader                      Shader (JSON)   .prefab       ObjectTemplate
//   .rendertexture               RenderTexture (JSON)
//   Atlas/<tag>/*.png|jpg        one SpriteAtlas "assets/app/atlas/<tag>.spriteatlas"
//                                and its page "assets/app/atlas/<tag>.png", one sprite per
//                                image named by the file's stem
// Any other extension is a warning and the file is skipped. Names that begin
// with "." are hidden and skipped: silently for folders and for files without a
// resource's extension (.git/, .gitkeep, .DS_Store), with a warning otherwise
// ("..json"). A symbolic link that leads out of the content folder fails the
// pack, so nothing from outside it reaches a release; a link to a file of the
// content packs that file under the link's path, and a link to a folder is
// skipped with a warning.
//
// Materials name textures by content path ("Arts/noise.png") or asset name; the
// packer writes the asset name. A material finds its textures in its own bundle
// only, so a texture of another bundle is copied into the material's bundle (a
// warning says so: the layout could put them together). Failures are values: the result lists every
// problem found (also logged as errors); warnings are logged only. Progress is
// one information line per bundle and per data file. The content folder is only
// read; everything is written into `out` and `release`, which are created.
//
// Steps 1 to 5 and the split into data files are the plan (Packer.cpp); the
// writer (PackWriter.h) then writes the files of steps 6 and 7 and the release folder.
//
// Limits: the whole release is built in memory before it is written; a data file
// and every offset in it must stay below 2 GiB (the describe file and the update
// manifest store 32-bit sizes). Main thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/AssetBundleWriter.h"
#include "tools/PackLayout.h"

namespace Velmora::Tools {

// The longest expiry `velmora pack --expires-days` accepts: about a hundred years.
inline constexpr int kMaxExpiresDays = 36500;

struct PackOptions {
  std::filesystem::path content;  // the content folder (read only)
  std::filesystem::path layout;   // the layout file; empty: PackLayout::Default()
  std::filesystem::path out;      // where the release is written (created); may be empty when `release` is set
  std::filesystem::path release;  // also (or only) write a release folder for serving here (created); empty: none
  std::filesystem::path previous; // the previous release's out or release folder; empty: every "ver" is `version`
  std::filesystem::path signKey;  // Ed25519 private key (PEM file) that signs remote.json; needs `release`
  std::string version;            // the release version: "version" of the manifests, "ver" of new files
  bool base64 = false;            // write update.txt as Base64 of its JSON
  int expiresDays = 0;            // > 0: remote.json's "expires" lies this many days from now; 0: none
  std::optional<double> rollout;  // the share of devices (0..1) remote.json is out to; needs `signKey`
  ReleaseTexts texts;             // replace the layout's "update" members where set
  int atlasPadding = 2;           // transparent pixels between atlas sprites
};

struct PackedBundle {
  std::string name;
  std::vector<std::string> assets;        // asset names, sorted (a texture and its sprite appear once)
  std::vector<std::string> dependencies;  // direct, sorted
  uint64_t length = 0;                    // bytes
  std::string dataFile;                   // the data file that holds it
  int32_t offset = 0;                     // after the data file's prefix, as the describe file says
};

struct PackedDataFile {
  std::string file;                  // name inside `out`
  int64_t size = 0;                  // bytes, as update.txt lists it
  std::vector<std::string> bundles;  // in file order
  bool remote = false;
  std::string ver;                   // the release it entered in (kept from `previous` when unchanged)
  std::string sha256;                // of the data file, lower-case hex
  std::string desSha256;             // of its describe file
};

struct PackResult {
  std::vector<std::string> errors;  // empty on success
  std::vector<PackedBundle> bundles;      // sorted by name, the platform bundle included
  std::vector<PackedDataFile> dataFiles;  // in update.txt order
  std::string manifestJson;               // update.txt's JSON (before any Base64); remote.json is it plus "\n"
  std::string signature;                  // remote.json's signature (Base64); empty: unsigned or no release folder
  Engine::AssetBundleWriter::CompressionReport compression;  // over every bundle

  bool ok() const { return errors.empty(); }
  const PackedBundle* FindBundle(std::string_view name) const;
};

inline constexpr std::string_view kUpdateManifestFile = "update.txt";
// The release folder's layout.
inline constexpr std::string_view kRemoteManifestFile = "remote.json";
inline constexpr std::string_view kSignatureFile = "remote.json.sig";
inline constexpr std::string_view kDownloadFolder = "files";

// Packs `options.content` into `options.out` and/or `options.release`. On failure
// nothing is promised about them except that they hold no update.txt,
// remote.json or remote.json.sig written by this pack.
[[nodiscard]] PackResult PackRelease(const PackOptions& options);

}  // namespace Velmora::Tools
