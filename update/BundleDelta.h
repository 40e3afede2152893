#pragma once
// Bundle-level delta: a new version of a data file built from the bundles an
// installed older version of it already holds, so that only the changed
// bundles travel.
//
// The packer writes beside each data file on the server a bundle list,
// "{file}.sums" (kSumsSuffix): JSON {"size": N, "sha256": "...", "segments":
// [[offset, length, "sha256"], ...]}, the segments covering the file from byte
// 0 to N in order (the prefix, then each bundle). It names no bundle, so it
// tells no more than the data file itself.
//
// A device that needs data file F and holds an installed file E of the same
// family (DataFileFamily: the same name once the release text is taken out)
// assembles F in F's partial file:
//   1. it fetches F's bundle list (capped at kMaxSumsBytes; its whole-file
//      digest and size must be those the manifest gives for F);
//   2. off the main thread, while the list travels, it hashes E's extents (its
//      prefix and each bundle its describe file lists), and copies every one
//      whose length and SHA-256 a segment of F has to that segment's place; a
//      damaged byte of E only makes that extent count as missing;
//   3. the segments still missing, with neighbours closer than kCoalesceGap
//      joined, are fetched with HTTP Range requests, up to kMaxRangesPerRequest
//      runs in one ("Range: bytes=A-B,C-D"); the answer is a 206 of one range or
//      a 206 multipart/byteranges, each part checked against its Content-Range
//      and written to its place. A server that answers several ranges with less
//      than all of them (one range only, an error) is asked for the runs still
//      missing one per request from then on; a single range that fails ends the
//      assembly;
//   4. off the main thread the whole partial file's SHA-256 must be F's.
// A server that answers a Range request with 200 sends the whole file: that
// body becomes F's partial file and step 4 judges it, with no second transfer.
// Any other failure (no bundle list, a damaged one, a refused range, a digest
// that differs) is one information line, and the caller fetches F whole.
//
// Log lines: "[AssetUpdate] delta:{F} from {E}: {k} of {n} segments reused
// ({bytes} bytes), fetching {m} bytes in {r} ranges", then "[AssetUpdate]
// delta:{F} assembled" or "[AssetUpdate] delta:{F}: {why}; fetching it whole".
// Main thread only (the routine); its file work runs on a thread of its own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Routine.h"
#include "engine/web/WebRequest.h"

namespace Velmora::Support {

inline constexpr std::string_view kSumsSuffix = ".sums";
// A bundle list longer than this is refused (a release of 200 bundles needs about 20 KiB).
inline constexpr uint64_t kMaxSumsBytes = 4u << 20;
// Missing segments closer than this are fetched as one range, the bytes between included.
inline constexpr uint64_t kCoalesceGap = 64u << 10;
// At most this many ranges go into one request ("Range: bytes=A-B,C-D,..."), so
// that the header stays short for servers and proxies with small header limits.
inline constexpr size_t kMaxRangesPerRequest = 16;

struct DataFileSegment {
  uint64_t offset = 0;
  uint64_t length = 0;
  std::string sha256;  // 64 lower-case hex digits
};

struct DataFileSums {
  uint64_t size = 0;
  std::string sha256;
  std::vector<DataFileSegment> segments;  // contiguous, from 0 to `size`
};

// A run of bytes of a file: `length` (> 0) bytes from `offset`.
struct ByteRun {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// The answer to one Range request for `asked` (runs in file order, as
// "Range: bytes=A-B,C-D"), taken chunk by chunk as it arrives, every byte
// written at its place in the open file `fd` (owned from then on). The status
// and headers decide what the answer is:
//   206 with Content-Range     one part: one of the asked runs, exactly
//   206 multipart/byteranges   parts between boundary lines (the boundary from
//                              Content-Type), each one of the asked runs
//                              exactly, as its Content-Range says
//   200                        the whole file, from byte 0
// Anything else (Refused), a part that is no asked run or one already in, more
// bytes than announced (a part's body not followed at once by its boundary
// line), or text between parts longer than kMaxPartText makes
// Feed answer false: the caller stops the transfer. The runs that arrived
// whole stay known, so a cut answer keeps what it brought.
class RangeAnswer {
 public:
  enum class Kind { Undecided, Parts, Whole, Refused };
  // Text between parts (boundary lines, part headers, the epilogue) held at most.
  static constexpr size_t kMaxPartText = 4096;

  RangeAnswer(std::vector<ByteRun> asked, int fd, uint64_t fileSize);
  ~RangeAnswer();
  RangeAnswer(const RangeAnswer&) = delete;
  RangeAnswer& operator=(const RangeAnswer&) = delete;

  bool opened() const { return fd_ >= 0; }
  // Once, before the first chunk: the answer's status and its headers.
  void Decide(int status, const std::optional<std::string>& contentType,
              const std::optional<std::string>& contentRange);
  // The next chunk of the body; false when the answer is not what was asked.
  bool Feed(std::span<const uint8_t> chunk);

  Kind kind() const { return kind_; }
  bool Received(size_t i) const { return received_[i]; }
  bool AllReceived() const;
  // For Whole: every byte of the file arrived.
  bool WholeFile() const { return kind_ == Kind::Whole && written_ == fileSize_; }

 private:
  enum class State { Delimiter, Headers, Body, Epilogue };
  bool StartPart(const std::optional<std::pair<uint64_t, uint64_t>>& range);
  bool Body(std::span<const uint8_t> chunk);
  bool Multipart(std::span<const uint8_t> chunk);

  std::vector<ByteRun> asked_;
  std::vector<bool> received_;
  int fd_;
  uint64_t fileSize_;
  Kind kind_ = Kind::Undecided;
  std::string boundary_;  // "--" and the boundary, for multipart answers
  State state_ = State::Delimiter;
  std::string text_;      // delimiter or header text seen so far
  size_t part_ = 0;       // the asked run whose body is arriving
  uint64_t partDone_ = 0;
  uint64_t written_ = 0;  // Whole: bytes written from 0
  size_t epilogue_ = 0;
  bool afterPart_ = false;  // a part's body ended: its delimiter line follows at once
};

// The bundle list's JSON text.
std::string WriteDataFileSums(const DataFileSums& sums);
// The list in `text`, or nullopt with the reason in `error`: not JSON of that
// shape, digests that are not 64 hex digits, segments that leave a gap, overlap
// or do not end at `size`.
std::optional<DataFileSums> ReadDataFileSums(std::string_view text, std::string& error);

// The family a data file belongs to: its name with every occurrence of the
// release text `ver` replaced by "{version}" (the name itself when `ver` is
// empty). "res-1.0.1.dat" of 1.0.1 and "res-1.0.2.dat" of 1.0.2 are one family.
std::string DataFileFamily(std::string_view file, std::string_view ver);

// An installed data file and its describe file.
struct DeltaSource {
  std::filesystem::path data;
  std::filesystem::path describe;
};

// One assembly: what to build, from what, and where the outcome goes.
struct DeltaJob {
  std::string url;      // the new data file's URL; its bundle list is url + kSumsSuffix
  std::string name;     // for log lines
  std::filesystem::path partial;  // where the new file is built (created afresh)
  uint64_t size = 0;              // the new file's length (> 0)
  std::string sha256;             // its SHA-256 (lower case; required)
  DeltaSource source;
  // Each request as it is sent (for progress), and nullptr when it is done.
  std::function<void(std::shared_ptr<Engine::WebRequest>)> onRequest;
};

struct DeltaOutcome {
  bool assembled = false;     // the partial file is the new file, verified
  uint64_t bytesFetched = 0;  // body bytes of the bundle list and the ranges
  uint64_t bytesReused = 0;   // copied from the installed file
  int ranges = 0;             // Range requests sent
};

// Builds job.partial as described above; on failure the partial file is removed.
Engine::Routine AssembleDataFile(DeltaJob job, std::shared_ptr<DeltaOutcome> outcome);

}  // namespace Velmora::Support
