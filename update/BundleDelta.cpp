#include "update/BundleDelta.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/AssetCollection.h"
#include "engine/platform/AsciiCase.h"
#include "engine/platform/FileSystem.h"
#include "engine/scene/Log.h"
#include "net/NetWorkCertificateHandler.h"

namespace Velmora::Support {
namespace {

namespace fs = std::filesystem;
using Engine::Log;
using Json = nlohmann::json;

constexpr size_t kChunk = 1u << 20;
// The assembled file's disk write-back is started after every this many bytes written.
constexpr uint64_t kWriteBackBytes = 8u << 20;
// Threads that hash the installed file's extents.
constexpr unsigned kHashThreads = 4;
constexpr std::chrono::milliseconds kWaitInFrame{1};

bool IsDigest(const std::string& text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string Hex(const unsigned char* bytes, unsigned length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

// A SHA-256 fed piece by piece; its hex text, once, at the end.
class Sha256Stream {
 public:
  Sha256Stream() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
  }
  bool ok() const { return ok_; }
  void Add(const uint8_t* bytes, size_t size) { EVP_DigestUpdate(context_.get(), bytes, size); }
  std::string Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &length);
    return Hex(digest, length);
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
  bool ok_ = false;
};

// An open file, closed with its owner.
struct FileDescriptor {
  int fd = -1;
  explicit FileDescriptor(int f) : fd(f) {}
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
};

bool ReadAt(int fd, uint8_t* into, size_t count, uint64_t at) {
  while (count > 0) {
    const ssize_t n = ::pread(fd, into, count, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    at += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, const uint8_t* from, size_t count, uint64_t at) {
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, from, count, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    from += n;
    at += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

// SHA-256 of `length` bytes of `fd` at `at`, through `buffer`; nullopt when they cannot be read.
std::optional<std::string> HashRange(int fd, uint64_t at, uint64_t length, std::vector<uint8_t>& buffer) {
  Sha256Stream sha256;
  if (!sha256.ok()) return std::nullopt;
  for (uint64_t done = 0; done < length;) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
    if (!ReadAt(fd, buffer.data(), piece, at + done)) return std::nullopt;
    sha256.Add(buffer.data(), piece);
    done += piece;
  }
  return sha256.Finish();
}

// The extents of an installed data file: its prefix, then each bundle its describe file lists.
std::optional<std::vector<std::pair<uint64_t, uint64_t>>> InstalledExtents(const DeltaSource& source,
                                                                          uint64_t dataSize, std::string& error) {
  auto bytes = Engine::ReadRegularFile(source.describe);
  if (!bytes) {
    error = "its describe file cannot be read";
    return std::nullopt;
  }
  const auto describe = Core::AssetCollection::Parser(source.data.string(), bytes.value());
  if (!describe) {
    error = "its describe file cannot be decoded";
    return std::nullopt;
  }
  std::vector<std::pair<uint64_t, uint64_t>> extents;
  const uint64_t prefix = describe->key.size();
  if (prefix > 0) extents.emplace_back(0, prefix);
  for (const auto& [name, item] : describe->items) {
    if (item.off < 0 || item.len <= 0) continue;
    const uint64_t at = prefix + static_cast<uint64_t>(item.off);
    if (at > dataSize || static_cast<uint64_t>(item.len) > dataSize - at) continue;  // not in this file: unusable
    extents.emplace_back(at, static_cast<uint64_t>(item.len));
  }
  return extents;
}

// Which segments of the new file the installed file holds, and where.
struct ReusePlan {
  std::string error;  // empty: planned
  std::vector<std::optional<uint64_t>> from;  // per segment: its offset in the installed file
  uint64_t bytesReused = 0;
};

// The installed file's extents by their length and SHA-256.
struct InstalledDigests {
  std::string error;  // empty: hashed
  std::map<std::pair<uint64_t, std::string>, uint64_t> held;  // (length, digest) -> offset in the installed file
};

// Off the main thread, while the bundle list travels: hashes the installed
// file's extents (on several threads: they are independent). An extent that
// cannot be read is left out.
InstalledDigests HashInstalled(const DeltaSource& source) {
  InstalledDigests hashed;
  FileDescriptor installed(::open(source.data.c_str(), O_RDONLY | O_CLOEXEC));
  const off_t installedSize = installed.fd < 0 ? -1 : ::lseek(installed.fd, 0, SEEK_END);
  if (installedSize < 0) {
    hashed.error = "the installed file cannot be read";
    return hashed;
  }
  auto extents = InstalledExtents(source, static_cast<uint64_t>(installedSize), hashed.error);
  if (!extents) return hashed;
  std::vector<std::optional<std::string>> digests(extents->size());
  std::atomic<size_t> next = 0;
  auto hashSome = [&] {
    std::vector<uint8_t> buffer(kChunk);
    for (size_t i = next++; i < extents->size(); i = next++)
      digests[i] = HashRange(installed.fd, (*extents)[i].first, (*extents)[i].second, buffer);
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kHashThreads);
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(hashSome);
  hashSome();
  for (std::thread& helper : helpers) helper.join();
  for (size_t i = 0; i < extents->size(); ++i)
    if (digests[i]) hashed.held.emplace(std::pair{(*extents)[i].second, *digests[i]}, (*extents)[i].first);
  return hashed;
}

// Off the main thread: finds each segment's bytes among the installed file's
// extents by length and SHA-256, and creates the partial file at its full
// length for what follows.
ReusePlan PlanReuse(const InstalledDigests& installed, const fs::path& partial, const DataFileSums& sums) {
  ReusePlan plan;
  plan.from.assign(sums.segments.size(), std::nullopt);
  for (size_t i = 0; i < sums.segments.size(); ++i) {
    auto found = installed.held.find(std::pair{sums.segments[i].length, sums.segments[i].sha256});
    if (found == installed.held.end()) continue;
    plan.from[i] = found->second;
    plan.bytesReused += sums.segments[i].length;
  }
  FileDescriptor out(::open(partial.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.fd < 0 || ::ftruncate(out.fd, static_cast<off_t>(sums.size)) != 0)
    plan.error = "the partial file cannot be written: " + std::generic_category().message(errno);
  return plan;
}

// The assembly's last pass as three stages on threads of their own, so that
// reading, writing and hashing overlap: the caller reads each piece of the new
// file in order into a buffer from Take() and hands it over; a hashing thread
// digests the pieces in that order, and a writing thread puts those that must
// be written at their place in the output, starting the disk write-back every
// kWriteBackBytes so that the final flush finds little left to do. A buffer
// returns once it is hashed and, if asked, written: the bytes written are the
// bytes hashed.
class CopyPipeline {
 public:
  explicit CopyPipeline(int out) : out_(out) {
    ok_ = sha256_.ok();
    for (Piece& piece : pieces_) {
      piece.bytes.resize(kChunk);
      free_.push_back(&piece);
    }
    hasher_ = std::thread([this] { HashAll(); });
    writer_ = std::thread([this] { WriteAll(); });
  }
  ~CopyPipeline() { Finish(); }
  CopyPipeline(const CopyPipeline&) = delete;
  CopyPipeline& operator=(const CopyPipeline&) = delete;

  struct Piece {
    std::vector<uint8_t> bytes;
    size_t size = 0;
    std::optional<uint64_t> writeAt;  // where it goes in the output; none: only hashed
    int stagesLeft = 0;
  };

  bool ok() const { return ok_; }
  // A piece of kChunk bytes to fill; waits while every piece is on its way.
  Piece* Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty(); });
    Piece* piece = free_.back();
    free_.pop_back();
    return piece;
  }
  // Hands `size` bytes of a piece over: hashed next, and written at `writeAt` when given.
  void Hand(Piece* piece, size_t size, std::optional<uint64_t> writeAt) {
    std::lock_guard lock(mutex_);
    piece->size = size;
    piece->writeAt = writeAt;
    piece->stagesLeft = writeAt ? 2 : 1;
    toHash_.push_back(piece);
    if (writeAt) toWrite_.push_back(piece);
    changed_.notify_all();
  }
  // Waits for every piece; the digest of all of them, or "" with the reason in
  // `error` when a write failed.
  std::string Finish(std::string* error = nullptr) {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
      changed_.notify_all();
    }
    if (hasher_.joinable()) hasher_.join();
    if (writer_.joinable()) writer_.join();
    if (writeError_ != 0) {
      if (error) *error = "assembling the file failed: " + std::generic_category().message(writeError_);
      ok_ = false;
    }
    if (!ok_) return {};
    ok_ = false;  // finished once
    return sha256_.Finish();
  }

 private:
  // Pops the next piece of `queue` (nullptr once done and empty).
  Piece* Next(std::deque<Piece*>& queue) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ || !queue.empty(); });
    if (queue.empty()) return nullptr;
    Piece* piece = queue.front();
    queue.pop_front();
    return piece;
  }
  void Release(Piece* piece) {
    std::lock_guard lock(mutex_);
    if (--piece->stagesLeft == 0) free_.push_back(piece);
    changed_.notify_all();
  }
  void HashAll() {
    while (Piece* piece = Next(toHash_)) {
      sha256_.Add(piece->bytes.data(), piece->size);
      Release(piece);
    }
  }
  void WriteAll() {
    uint64_t unflushedFrom = 0, unflushedTo = 0;  // written since the last write-back started
    while (Piece* piece = Next(toWrite_)) {
      const uint64_t at = piece->writeAt.value_or(0);
      if (writeError_ == 0 && !WriteAt(out_, piece->bytes.data(), piece->size, at)) writeError_ = errno ? errno : EIO;
      if (unflushedTo != at) unflushedFrom = at;  // a jump: the run before it was started already, or is small
      unflushedTo = at + piece->size;
      if (unflushedTo - unflushedFrom >= kWriteBackBytes) {
        ::sync_file_range(out_, static_cast<off_t>(unflushedFrom), static_cast<off_t>(unflushedTo - unflushedFrom),
                          SYNC_FILE_RANGE_WRITE);
        unflushedFrom = unflushedTo;
      }
      Release(piece);
    }
  }

  int out_;
  Sha256Stream sha256_;
  bool ok_ = false;
  std::array<Piece, 8> pieces_;
  std::vector<Piece*> free_;
  std::deque<Piece*> toHash_, toWrite_;
  bool done_ = false;
  int writeError_ = 0;  // the writer's alone until it is joined
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread hasher_, writer_;
};

// Off the main thread, once the fetched ranges are in place: copies each reused
// segment from the installed file, in file order, hashing the whole file on the
// way (fetched bytes read back), and flushes it to the disk. Answers the file's
// SHA-256, or "" with the reason in `error`. Without `plan` the partial file
// is already whole and is only hashed.
std::string CopyAndHash(const DeltaSource& source, const fs::path& partial, const DataFileSums& sums,
                        const ReusePlan* plan, std::string& error) {
  FileDescriptor installed(plan ? ::open(source.data.c_str(), O_RDONLY | O_CLOEXEC) : -1);
  FileDescriptor out(::open(partial.c_str(), O_RDWR | O_CLOEXEC));
  if (out.fd < 0 || (plan && installed.fd < 0)) {
    error = "the partial file cannot be opened";
    return {};
  }
  CopyPipeline pipeline(out.fd);
  if (!pipeline.ok()) {
    error = "the partial file cannot be hashed";
    return {};
  }
  for (size_t i = 0; i < sums.segments.size(); ++i) {
    const DataFileSegment& segment = sums.segments[i];
    const bool reused = plan && plan->from[i].has_value();
    const uint64_t from = reused ? plan->from[i].value_or(0) : 0;
    for (uint64_t done = 0; done < segment.length;) {
      CopyPipeline::Piece* piece = pipeline.Take();
      const size_t size = static_cast<size_t>(std::min<uint64_t>(piece->bytes.size(), segment.length - done));
      const bool ok = reused ? ReadAt(installed.fd, piece->bytes.data(), size, from + done)
                             : ReadAt(out.fd, piece->bytes.data(), size, segment.offset + done);
      if (!ok) {
        error = "assembling the file failed: " + std::generic_category().message(errno);
        pipeline.Hand(piece, 0, std::nullopt);
        return {};
      }
      pipeline.Hand(piece, size, reused ? std::optional<uint64_t>(segment.offset + done) : std::nullopt);
      done += size;
    }
  }
  std::string digest = pipeline.Finish(&error);
  if (digest.empty()) return {};
  if (::fdatasync(out.fd) != 0) {
    error = "the partial file cannot be flushed: " + std::generic_category().message(errno);
    return {};
  }
  return digest;
}

template <class T>
Engine::Routine WaitFor(std::future<T>& future) {
  while (future.wait_for(kWaitInFrame) == std::future_status::timeout) co_await Engine::NextFrame{};
}

// "bytes A-B/TOTAL" -> (A, B); nullopt for anything else.
std::optional<std::pair<uint64_t, uint64_t>> ContentRange(const std::optional<std::string>& header) {
  if (!header || !header->starts_with("bytes ")) return std::nullopt;
  unsigned long long first = 0, last = 0;
  char slash = 0;
  if (std::sscanf(header->c_str() + 6, "%llu-%llu%c", &first, &last, &slash) != 3 || slash != '/' || last < first)
    return std::nullopt;
  return std::pair<uint64_t, uint64_t>{first, last};
}

std::vector<ByteRun> MissingRuns(const DataFileSums& sums, const ReusePlan& plan) {
  std::vector<ByteRun> runs;
  for (size_t i = 0; i < sums.segments.size(); ++i) {
    if (plan.from[i]) continue;
    const DataFileSegment& segment = sums.segments[i];
    if (!runs.empty() && segment.offset - (runs.back().offset + runs.back().length) < kCoalesceGap)
      runs.back().length = segment.offset + segment.length - runs.back().offset;
    else
      runs.push_back({segment.offset, segment.length});
  }
  return runs;
}

// "bytes=A-B,C-D" for `runs`.
std::string RangeHeader(std::span<const ByteRun> runs) {
  std::string header = "bytes=";
  for (const ByteRun& run : runs) {
    if (header.size() > 6) header += ',';
    header += std::to_string(run.offset) + "-" + std::to_string(run.offset + run.length - 1);
  }
  return header;
}

// The boundary of a "multipart/byteranges; boundary=X" Content-Type, "" for any other type.
std::string ByterangesBoundary(const std::optional<std::string>& contentType) {
  if (!contentType) return {};
  const std::string lower = Engine::AsciiLower(*contentType);
  if (!lower.starts_with("multipart/byteranges")) return {};
  const size_t at = lower.find("boundary=");
  if (at == std::string::npos) return {};
  std::string boundary = contentType->substr(at + 9);
  boundary = boundary.substr(0, boundary.find(';'));
  while (!boundary.empty() && (boundary.back() == ' ' || boundary.back() == '\t')) boundary.pop_back();
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  return boundary.size() <= 70 ? boundary : std::string();
}

}  // namespace

RangeAnswer::RangeAnswer(std::vector<ByteRun> asked, int fd, uint64_t fileSize)
    : asked_(std::move(asked)), received_(asked_.size(), false), fd_(fd), fileSize_(fileSize) {}

RangeAnswer::~RangeAnswer() {
  if (fd_ >= 0) ::close(fd_);
}

bool RangeAnswer::AllReceived() const {
  return std::all_of(received_.begin(), received_.end(), [](bool r) { return r; });
}

void RangeAnswer::Decide(int status, const std::optional<std::string>& contentType,
                         const std::optional<std::string>& contentRange) {
  kind_ = Kind::Refused;
  if (status == 200) {
    kind_ = Kind::Whole;
  } else if (status == 206) {
    boundary_ = ByterangesBoundary(contentType);
    if (!boundary_.empty()) {
      boundary_ = "--" + boundary_;
      kind_ = Kind::Parts;
      state_ = State::Delimiter;
    } else if (StartPart(ContentRange(contentRange))) {
      kind_ = Kind::Parts;
    }
  }
}

bool RangeAnswer::Feed(std::span<const uint8_t> chunk) {
  switch (kind_) {
    case Kind::Whole:
      if (written_ + chunk.size() > fileSize_ || !WriteAt(fd_, chunk.data(), chunk.size(), written_)) return false;
      written_ += chunk.size();
      return true;
    case Kind::Parts:
      return boundary_.empty() ? Body(chunk) : Multipart(chunk);
    default:
      return false;
  }
}

bool RangeAnswer::StartPart(const std::optional<std::pair<uint64_t, uint64_t>>& range) {
  if (!range) return false;
  for (size_t i = 0; i < asked_.size(); ++i) {
    if (received_[i] || asked_[i].offset != range->first || asked_[i].offset + asked_[i].length - 1 != range->second)
      continue;
    part_ = i;
    partDone_ = 0;
    state_ = State::Body;
    return true;
  }
  return false;
}

bool RangeAnswer::Body(std::span<const uint8_t> chunk) {
  if (state_ != State::Body) return chunk.empty();
  const ByteRun& run = asked_[part_];
  if (chunk.size() > run.length - partDone_ ||
      !WriteAt(fd_, chunk.data(), chunk.size(), run.offset + partDone_))
    return false;
  partDone_ += chunk.size();
  if (partDone_ == run.length) {
    received_[part_] = true;
    state_ = State::Delimiter;
    afterPart_ = true;
  }
  return true;
}

bool RangeAnswer::Multipart(std::span<const uint8_t> chunk) {
  size_t at = 0;
  while (at < chunk.size()) {
    if (state_ == State::Body) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(asked_[part_].length - partDone_, chunk.size() - at));
      if (!Body(chunk.subspan(at, piece))) return false;
      at += piece;
      if (state_ == State::Delimiter) text_.clear();
      continue;
    }
    if (state_ == State::Epilogue) {  // what follows the closing line is ignored, up to a limit
      epilogue_ += chunk.size() - at;
      return epilogue_ <= kMaxPartText;
    }
    text_ += static_cast<char>(chunk[at++]);
    if (text_.size() > kMaxPartText) return false;
    if (state_ == State::Delimiter) {
      // CRLF "--boundary", then CRLF and the next part's headers, or "--" at the end:
      // looked for as the text grows, so at its end. A part's body is followed
      // by it at once; only the first may have text (a preamble) before it.
      if (afterPart_ && text_.size() <= boundary_.size() + 2) {
        if (text_.back() != ("\r\n" + boundary_)[text_.size() - 1]) return false;
        continue;
      }
      if (text_.size() < boundary_.size() + 2 ||
          text_.compare(text_.size() - boundary_.size() - 2, boundary_.size(), boundary_) != 0)
        continue;
      const std::string_view after = std::string_view(text_).substr(text_.size() - 2);
      if (after == "--") {
        state_ = State::Epilogue;
      } else if (after == "\r\n") {
        state_ = State::Headers;
        text_.clear();
      } else {
        return false;
      }
    } else if (state_ == State::Headers && text_.ends_with("\r\n\r\n")) {
      std::optional<std::string> contentRange;
      for (size_t line = 0; line < text_.size();) {
        const size_t end = text_.find("\r\n", line);
        const std::string_view header = std::string_view(text_).substr(line, end - line);
        line = end + 2;
        const size_t colon = header.find(':');
        if (colon == std::string_view::npos ||
            !Engine::AsciiEqualIgnoringCase(header.substr(0, colon), "content-range"))
          continue;
        std::string value(header.substr(colon + 1));
        value.erase(0, value.find_first_not_of(" \t"));
        contentRange = value;
      }
      if (!StartPart(ContentRange(contentRange))) return false;
      text_.clear();
    }
  }
  return true;
}

std::string WriteDataFileSums(const DataFileSums& sums) {
  Json segments = Json::array();
  for (const DataFileSegment& segment : sums.segments)
    segments.push_back(Json::array({segment.offset, segment.length, segment.sha256}));
  return Json{{"size", sums.size}, {"sha256", sums.sha256}, {"segments", std::move(segments)}}.dump() + "\n";
}

std::optional<DataFileSums> ReadDataFileSums(std::string_view text, std::string& error) {
  const Json root = Json::parse(text, nullptr, false);
  if (!root.is_object() || !root.contains("size") || !root["size"].is_number_unsigned() || !root.contains("sha256") ||
      !root["sha256"].is_string() || !root.contains("segments") || !root["segments"].is_array()) {
    error = "it is not a bundle list (an object of \"size\", \"sha256\" and \"segments\")";
    return std::nullopt;
  }
  DataFileSums sums;
  sums.size = root["size"].get<uint64_t>();
  sums.sha256 = root["sha256"].get<std::string>();
  if (!IsDigest(sums.sha256)) {
    error = "its \"sha256\" is not 64 lower-case hex digits";
    return std::nullopt;
  }
  uint64_t next = 0;
  for (size_t i = 0; i < root["segments"].size(); ++i) {
    const Json& entry = root["segments"][i];
    if (!entry.is_array() || entry.size() != 3 || !entry[0].is_number_unsigned() || !entry[1].is_number_unsigned() ||
        !entry[2].is_string() || !IsDigest(entry[2].get<std::string>())) {
      error = "segment " + std::to_string(i) + " is not [offset, length, \"sha256\"]";
      return std::nullopt;
    }
    DataFileSegment segment{entry[0].get<uint64_t>(), entry[1].get<uint64_t>(), entry[2].get<std::string>()};
    if (segment.offset != next || segment.length == 0 || segment.length > sums.size - segment.offset) {
      error = "segment " + std::to_string(i) + " does not continue the file at byte " + std::to_string(next);
      return std::nullopt;
    }
    next = segment.offset + segment.length;
    sums.segments.push_back(std::move(segment));
  }
  if (next != sums.size) {
    error = "the segments end at byte " + std::to_string(next) + ", the file at " + std::to_string(sums.size);
    return std::nullopt;
  }
  return sums;
}

std::string DataFileFamily(std::string_view file, std::string_view ver) {
  std::string family(file);
  if (ver.empty()) return family;
  for (size_t at = family.find(ver); at != std::string::npos; at = family.find(ver, at + 9))
    family.replace(at, ver.size(), "{version}");
  return family;
}

Engine::Routine AssembleDataFile(DeltaJob job, std::shared_ptr<DeltaOutcome> outcome) {
  auto giveUp = [&](const std::string& why) {
    std::error_code ignored;
    fs::remove(job.partial, ignored);
    Log::Info("[AssetUpdate] delta:" + job.name + ": " + why + "; fetching it whole");
  };
  auto send = [&](const std::shared_ptr<Engine::WebRequest>& request) {
    NetWorkCertificateHandler::Init(*request);
    if (job.onRequest) job.onRequest(request);
    request->Send();
  };

  // What the installed file holds is hashed while the bundle list travels.
  auto hashing = std::async(std::launch::async, HashInstalled, job.source);

  // 1. The new file's bundle list.
  auto listRequest = Engine::WebRequest::Get(job.url + std::string(kSumsSuffix));
  auto listTooLong = std::make_shared<bool>(false);
  Engine::WebRequest* list = listRequest.get();
  listRequest->onData = [list, listTooLong](std::span<const uint8_t>) {
    if (list->downloadedBytes() > kMaxSumsBytes && !std::exchange(*listTooLong, true)) list->Abort();
  };
  send(listRequest);
  co_await listRequest;
  if (job.onRequest) job.onRequest(nullptr);
  outcome->bytesFetched += listRequest->downloadedBytes();
  co_await WaitFor(hashing);  // before any way out: the hashing ends with the routine
  const InstalledDigests installed = hashing.get();
  if (*listTooLong) co_return giveUp("its bundle list is longer than " + std::to_string(kMaxSumsBytes) + " bytes");
  if (listRequest->result() != Engine::WebRequestResult::Success)
    co_return giveUp("its bundle list cannot be fetched (" + listRequest->error() + ")");
  std::string error;
  auto sums = ReadDataFileSums(listRequest->text(), error);
  if (!sums) co_return giveUp("its bundle list is damaged: " + error);
  if (sums->size != job.size || sums->sha256 != job.sha256)
    co_return giveUp("its bundle list describes another file");

  // 2. What the installed file already holds.
  if (!installed.error.empty()) co_return giveUp(installed.error);
  auto planning = std::async(std::launch::async, [&] { return PlanReuse(installed, job.partial, *sums); });
  co_await WaitFor(planning);
  const ReusePlan plan = planning.get();
  if (!plan.error.empty()) co_return giveUp(plan.error);
  outcome->bytesReused = plan.bytesReused;
  const std::vector<ByteRun> runs = MissingRuns(*sums, plan);
  uint64_t missing = 0;
  for (const ByteRun& run : runs) missing += run.length;
  const size_t reused = static_cast<size_t>(std::count_if(plan.from.begin(), plan.from.end(), [](const auto& f) { return f.has_value(); }));
  Log::InfoFormat("[AssetUpdate] delta:{0} from {1}: {2} of {3} segments reused ({4} bytes), fetching {5} bytes in {6} ranges",
                  job.name, job.source.data.filename().string(), reused, sums->segments.size(), plan.bytesReused,
                  missing, runs.size());

  // 3. The rest, several runs per request, each part written straight to its
  // place. A server that answers several ranges with less than all of them is
  // asked for one run per request from then on; one that ignores Range sends
  // the whole file, which is then all that is needed.
  bool whole = false;
  std::deque<ByteRun> pending(runs.begin(), runs.end());
  size_t perRequest = kMaxRangesPerRequest;
  while (!pending.empty()) {
    std::vector<ByteRun> asked(pending.begin(), pending.begin() + std::min(perRequest, pending.size()));
    auto request = Engine::WebRequest::Get(job.url);
    request->SetRequestHeader("Range", RangeHeader(asked));
    request->DiscardBody();  // onData writes each part to its place in the partial file
    auto answer = std::make_shared<RangeAnswer>(asked, ::open(job.partial.c_str(), O_WRONLY | O_CLOEXEC), job.size);
    Engine::WebRequest* self = request.get();
    request->onData = [self, answer](std::span<const uint8_t> chunk) {
      if (answer->kind() == RangeAnswer::Kind::Undecided)
        answer->Decide(self->responseCode(), self->GetResponseHeader("content-type"),
                       self->GetResponseHeader("content-range"));
      if (!answer->Feed(chunk)) self->Abort();
    };
    send(request);
    ++outcome->ranges;
    co_await request;
    if (job.onRequest) job.onRequest(nullptr);
    outcome->bytesFetched += request->downloadedBytes();
    if (!answer->opened()) co_return giveUp("the partial file cannot be opened");
    const bool success = request->result() == Engine::WebRequestResult::Success;
    if (success && answer->WholeFile()) {
      Log::Info("[AssetUpdate] delta:" + job.name + ": the server sends the whole file for a range; taking it");
      whole = true;
      break;
    }
    const bool complete = success && answer->kind() == RangeAnswer::Kind::Parts && answer->AllReceived();
    // `asked` is the front of `pending`: the runs that arrived whole leave it, even from a cut answer.
    for (size_t i = asked.size(); i-- > 0;)
      if (answer->Received(i)) pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    if (complete) continue;
    const std::string status = success || request->responseCode() ? "HTTP " + std::to_string(request->responseCode())
                                                                   : request->error();
    if (asked.size() > 1 && answer->kind() != RangeAnswer::Kind::Whole) {
      perRequest = 1;
      Log::InfoFormat("[AssetUpdate] delta:{0}: {1} ranges in one request did not arrive as asked ({2}); asking for one per request",
                      job.name, asked.size(), status);
      continue;
    }
    co_return giveUp("the range " + std::to_string(asked[0].offset) + "+" + std::to_string(asked[0].length) +
                     " did not arrive as asked (" + status + ")");
  }

  // 4. The reused bytes join them, and the whole file decides.
  auto assembling = std::async(std::launch::async, [&job, &sums, &plan, whole] {
    std::string why;
    std::string digest = CopyAndHash(job.source, job.partial, *sums, whole ? nullptr : &plan, why);
    return std::pair{digest, why};
  });
  co_await WaitFor(assembling);
  const auto [digest, why] = assembling.get();
  if (digest.empty()) co_return giveUp(why);
  if (digest != job.sha256) co_return giveUp("the assembled file's SHA-256 is " + digest + ", not " + job.sha256);
  outcome->assembled = true;
  Log::Info("[AssetUpdate] delta:" + job.name + " assembled" + (whole ? " (sent whole)" : ""));
}

}  // namespace Velmora::Support
