#pragma once
// The file downloader of the hot update: fetches one data file together with its
// describe file (the data file's name + ".des"), checks what arrived, and puts
// both into the data folder of the bundle loader. The update flow derives from
// it, drives it one pair at a time and overrides the outcome hooks.
//
// A pair: the describe file is fetched first, then the data file, each with up to
// `maxFileCount` attempts shared by the pair (a failed attempt is repeated at
// once; the attempt that uses up the count ends the pair with
// OnFail("DownloadFail")). An attempt fails on a transport error or HTTP error
// status, a length other than `size` (data file, when `size` > 0), a describe
// file longer than the setting describeFileMaxBytes, an MD5 other than `sign`
// (data file, when given; exact lower-case hex), a SHA-256 other than the
// digest given for that file, or a stall: over the last `stallTimeout` seconds
// no byte arrived, or fewer than the setting downloadMinBytesPerSecond times
// `stallTimeout`. Each failure is one warning line. Both settings are read
// anew by each DownloadAndSave.
//
// Only http: and https: URLs are fetched: any other (file:, a plain path) is
// one error line and OnFail("DownloadFail"), and nothing is read.
//
// Nothing half-written is ever used, nothing unverified ever lands:
// - each file streams to a partial file beside its target (name +
//   kPartialSuffix); size and digests are computed on the way, so memory does
//   not grow with the file, and a body longer than `size` (or than the
//   describe file cap) is cut off at once;
//   the disk write-back is started every few MiB as the bytes arrive, so the
//   flush before the rename (which makes the pair survive a power cut) finds
//   little left to write; that flush runs on a thread of its own and the
//   routine waits for it frame by frame, so other downloaders' transfers go on
//   meanwhile;
// - a failed attempt removes its partial file: the data folder is unchanged;
//   except a cut one (transport error or stall, checks not failed) of a file
//   whose validator is kept (kValidatorSuffix): that partial file stays, and the
//   next attempt, in this run or the next, hashes it, then asks for the rest
//   ("Range: bytes=N-" with "If-Range: VALIDATOR"; log "[AssetUpdate]
//   resume:{name} from byte {N}"). A 206 from byte N is appended; any other
//   answer is taken as the whole file ("[AssetUpdate] {name} is sent whole;
//   starting it from zero"). The checks then judge the whole file; a continued
//   file that fails them is removed and fetched once more from zero, without
//   counting as an attempt;
// - only when both files of the pair are verified and flushed to the disk are
//   they renamed into place: first any old data file of that name is removed,
//   then the describe file is renamed, then the data file. The update flow takes
//   a pair as present when its data file is; a crash at any instant therefore
//   leaves either the complete new pair or no data file (the pair is fetched
//   again), never a data file beside a describe file that does not index it;
// - partial files left by a crash or a destroyed downloader are removed at the
//   start of a downloader's first pair in a data folder (RemoveLeftovers, the
//   whole folder: only those with a validator stay, for their next download;
//   not again per pair, so other downloaders may stream into the same folder
//   meanwhile), and by the app at start-up (which keeps those of files the
//   last accepted answer lists);
// - a name from the network that is empty, absolute, holds a backslash, a ".."
//   or "." or empty segment or a control character, or ends with
//   kPartialSuffix never becomes a path: one error line, OnFail("DownloadFail").
//
// Log lines (information unless said): "[AssetUpdate] {url} -> {savePath}" per
// pair; "[AssetUpdate] download:{url}" per attempt; warnings "[AssetUpdate]
// error:{text}" (a stall: "No data for ..." or "Too slow: ..."), "[AssetUpdate]
// size error {received}/{size}", "[AssetUpdate] size error {name}.des: more
// than {cap} bytes ...", "[AssetUpdate] sign error in {name}", "[AssetUpdate]
// sha256 error {got}/{expected} in {name}" ({name} relative to the data
// folder); "[AssetUpdate] save:{path} size:{bytes}" for each file as it is
// renamed into place (so both come after the data file's download line); then
// OnDownloaded's or OnFail's.
//
// Requests carry the host's certificate policy (NetWorkCertificateHandler) and
// no time-out of their own: a long download that keeps up the minimum rate is
// never cut.
//
// One downloader handles one pair at a time. Several downloaders may work in
// one data folder at once on pairs of different names, once that folder has
// been swept (`sweptFolder`). Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/Behaviour.h"
#include "engine/web/WebRequest.h"
#include "update/BundleDelta.h"

namespace Velmora::Support {

// Expected SHA-256 digests of a pair, as 64 hex digits (either letter case);
// empty: that file is not checked.
struct PairDigests {
  std::string sha256;     // of the data file
  std::string desSha256;  // of the describe file
};

class AssetUpdate : public Engine::Behaviour {
 public:
  // Ends the name of a file that is still being downloaded.
  static constexpr std::string_view kPartialSuffix = ".velmora-partial";
  // Beside a partial file "{name}.velmora-partial" of a file of 1 MiB or more:
  // "{name}" kValidatorSuffix kPartialSuffix holds the first answer's strong ETag
  // (else its Last-Modified), written atomically; "{name}" kTailSuffix
  // kPartialSuffix receives a continuation before it is appended.
  static constexpr std::string_view kValidatorSuffix = ".velmora-validator";
  static constexpr std::string_view kTailSuffix = ".velmora-tail";

  // Bytes of the current pair saved so far, plus what the request in flight has
  // received (32-bit sum, wraps past 2 GiB).
  int32_t DownloadSize() const;
  // Smoothed speed in bytes per second: each reading while a request is in
  // flight averages the newest measurement with the previous estimate. Between
  // requests, and in the instant a request is sent, the last estimate.
  int32_t DownloadSpeed();

  // Fetches and saves the pair: `url` is the data file's (its describe file's is
  // `url` + ".des", after any query part), `filename` the name to save it under
  // relative to the data folder, `size` its length (0 or less: not tested),
  // `sign` its MD5 (nullopt: not tested). A blank `url` calls OnFail("UrlEmpty")
  // and changes nothing else; malformed `digests` end the pair at once.
  // With `delta` (an installed older data file of the same family) and a
  // SHA-256 for the data file, the data file is first assembled from the bundles
  // `delta` holds, only the rest fetched by range (BundleDelta.h); when that
  // fails it is fetched whole, as without `delta`.
  void DownloadAndSave(const std::string& url, const std::string& filename, int32_t size,
                       const std::optional<std::string>& sign, const PairDigests& digests = {},
                       const std::optional<DeltaSource>& delta = std::nullopt);

  // Why `filename` cannot be a path inside the data folder, or nullopt when it can.
  static std::optional<std::string> UnsafeNameReason(std::string_view filename);
  // Removes every file under `folder` (sub-folders included) whose name ends with
  // kPartialSuffix, one information line each. A missing folder is no error.
  // When `resumable` is given, a partial file that has its validator, of a safe
  // name (relative to `folder`, without the suffix) `resumable` accepts, stays
  // with its validator, to be continued.
  static void RemoveLeftovers(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view name)>& resumable = nullptr);

 protected:
  // The pair is in place; logs "[AssetUpdate] download complete: " + filename.
  virtual void OnDownloaded(const std::string& filename);
  // The pair failed ("UrlEmpty", "DownloadFail"); logs "[AssetUpdate] " + msg.
  virtual void OnFail(const std::string& msg);

  std::string savePath;  // the data folder, taken anew by each DownloadAndSave
  int32_t failCount = 0;  // failed attempts of the current pair
  std::shared_ptr<Engine::WebRequest> current;  // the request in flight, or empty
  float currentTime = 0;   // engine time at which `current` was sent
  int32_t downloadSpeed = 0;  // last estimate, bytes per second
  int32_t downloadSize = 0;   // bytes of the current pair verified so far
  int32_t maxFileCount = 3;   // attempts per pair
  // The window, in seconds of engine time, over which an attempt must receive a
  // byte and keep up the minimum rate (Settings::downloadMinBytesPerSecond), or
  // be given up as stalled; 0 waits for ever.
  float stallTimeout = 60;
  // The data folder this downloader last swept for partial files; a pair in
  // another folder sweeps that one first.
  std::string sweptFolder;

 private:
  struct Pair;
  struct StagedFile;

  Engine::Routine DownloadPair(std::shared_ptr<Pair> pair);
  // The data file built from the installed older one; `verified` tells the outcome.
  Engine::Routine Assemble(std::shared_ptr<Pair> pair, bool& verified);
  // One attempt at one file of the pair; `verified` tells the outcome.
  Engine::Routine Download(std::shared_ptr<Pair> pair, StagedFile& file, bool& verified);
  // Renames the verified pair into place; false (logged) when the folder refuses.
  bool Commit(Pair& pair);
};

}  // namespace Velmora::Support
