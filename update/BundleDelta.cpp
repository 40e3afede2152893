#include "update/BundleDelta.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/AssetCollection.h"
#include "engine/platform/FileSystem.h"
#include "engine/scene/Log.h"
#include "net/NetWorkCertificateHandler.h"

namespace Velmora::Support {
namespace {

namespace fs = std::filesystem;
using Engine::Log;
using Json = nlohmann::json;

constexpr size_t kChunk = 1u << 20;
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
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  for (uint64_t done = 0; done < length;) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
    if (!ReadAt(fd, buffer.data(), piece, at + done)) return std::nullopt;
    EVP_DigestUpdate(context.get(), buffer.data(), piece);
    done += piece;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length32 = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length32);
  return Hex(digest, length32);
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

struct CopyResult {
  std::string error;  // empty: done
  std::vector<bool> filled;
  uint64_t bytesReused = 0;
};

// Off the main thread: creates the partial file at its length and copies into it
// every segment whose bytes the installed file holds, judged by their digests.
CopyResult CopyReusable(const DeltaSource& source, const fs::path& partial, const DataFileSums& sums) {
  CopyResult result;
  result.filled.assign(sums.segments.size(), false);
  FileDescriptor installed(::open(source.data.c_str(), O_RDONLY | O_CLOEXEC));
  if (installed.fd < 0) {
    result.error = "the installed file cannot be opened";
    return result;
  }
  const off_t installedSize = ::lseek(installed.fd, 0, SEEK_END);
  if (installedSize < 0) {
    result.error = "the installed file cannot be read";
    return result;
  }
  auto extents = InstalledExtents(source, static_cast<uint64_t>(installedSize), result.error);
  if (!extents) return result;

  std::map<std::pair<uint64_t, std::string>, uint64_t> wanted;  // (length, digest) -> first segment of them
  for (size_t i = 0; i < sums.segments.size(); ++i)
    wanted.emplace(std::pair{sums.segments[i].length, sums.segments[i].sha256}, i);
  std::vector<uint8_t> buffer(kChunk);
  std::map<std::pair<uint64_t, std::string>, uint64_t> held;  // (length, digest) -> offset in the installed file
  for (const auto& [at, length] : *extents) {
    // Only extents of a length some segment has can serve; the others are not read.
    if (wanted.lower_bound(std::pair{length, std::string()}) == wanted.end() ||
        wanted.lower_bound(std::pair{length, std::string()})->first.first != length)
      continue;
    if (auto digest = HashRange(installed.fd, at, length, buffer)) held.emplace(std::pair{length, *digest}, at);
  }

  FileDescriptor out(::open(partial.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.fd < 0 || ::ftruncate(out.fd, static_cast<off_t>(sums.size)) != 0) {
    result.error = "the partial file cannot be written: " + std::generic_category().message(errno);
    return result;
  }
  for (size_t i = 0; i < sums.segments.size(); ++i) {
    const DataFileSegment& segment = sums.segments[i];
    auto found = held.find(std::pair{segment.length, segment.sha256});
    if (found == held.end()) continue;
    bool copied = true;
    for (uint64_t done = 0; copied && done < segment.length;) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(buffer.size(), segment.length - done));
      copied = ReadAt(installed.fd, buffer.data(), piece, found->second + done) &&
               WriteAt(out.fd, buffer.data(), piece, segment.offset + done);
      done += piece;
    }
    if (!copied) {
      result.error = "copying from the installed file failed: " + std::generic_category().message(errno);
      return result;
    }
    result.filled[i] = true;
    result.bytesReused += segment.length;
  }
  return result;
}

// Off the main thread: the partial file's SHA-256, flushed to the disk; "" when it cannot be read or flushed.
std::string HashAndFlush(const fs::path& partial, uint64_t size) {
  FileDescriptor file(::open(partial.c_str(), O_RDWR | O_CLOEXEC));
  if (file.fd < 0) return {};
  std::vector<uint8_t> buffer(kChunk);
  auto digest = HashRange(file.fd, 0, size, buffer);
  if (!digest || ::fdatasync(file.fd) != 0) return {};
  return *digest;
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

struct Run {
  uint64_t offset;
  uint64_t length;
};

std::vector<Run> MissingRuns(const DataFileSums& sums, const std::vector<bool>& filled) {
  std::vector<Run> runs;
  for (size_t i = 0; i < sums.segments.size(); ++i) {
    if (filled[i]) continue;
    const DataFileSegment& segment = sums.segments[i];
    if (!runs.empty() && segment.offset - (runs.back().offset + runs.back().length) < kCoalesceGap)
      runs.back().length = segment.offset + segment.length - runs.back().offset;
    else
      runs.push_back({segment.offset, segment.length});
  }
  return runs;
}

}  // namespace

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
  if (*listTooLong) co_return giveUp("its bundle list is longer than " + std::to_string(kMaxSumsBytes) + " bytes");
  if (listRequest->result() != Engine::WebRequestResult::Success)
    co_return giveUp("its bundle list cannot be fetched (" + listRequest->error() + ")");
  std::string error;
  auto sums = ReadDataFileSums(listRequest->text(), error);
  if (!sums) co_return giveUp("its bundle list is damaged: " + error);
  if (sums->size != job.size || sums->sha256 != job.sha256)
    co_return giveUp("its bundle list describes another file");

  // 2. What the installed file already holds.
  auto copying = std::async(std::launch::async, CopyReusable, job.source, job.partial, *sums);
  co_await WaitFor(copying);
  CopyResult copied = copying.get();
  if (!copied.error.empty()) co_return giveUp(copied.error);
  outcome->bytesReused = copied.bytesReused;
  const std::vector<Run> runs = MissingRuns(*sums, copied.filled);
  uint64_t missing = 0;
  for (const Run& run : runs) missing += run.length;
  const size_t reused = static_cast<size_t>(std::count(copied.filled.begin(), copied.filled.end(), true));
  Log::InfoFormat("[AssetUpdate] delta:{0} from {1}: {2} of {3} segments reused ({4} bytes), fetching {5} bytes in {6} ranges",
                  job.name, job.source.data.filename().string(), reused, sums->segments.size(), copied.bytesReused,
                  missing, runs.size());

  // 3. The rest, range by range, written straight to its place. A server that
  // ignores Range sends the whole file, which is then all that is needed.
  bool whole = false;
  for (const Run& run : runs) {
    auto request = Engine::WebRequest::Get(job.url);
    request->SetRequestHeader("Range", "bytes=" + std::to_string(run.offset) + "-" +
                                           std::to_string(run.offset + run.length - 1));
    request->DiscardBody();  // onData writes each chunk to its place in the partial file
    struct Receiving {
      int fd = -1;
      enum class Mode { Undecided, Range, Whole, Refused } mode = Mode::Undecided;
      uint64_t written = 0;
      bool failed = false;
      ~Receiving() {
        if (fd >= 0) ::close(fd);
      }
    };
    auto receiving = std::make_shared<Receiving>();
    receiving->fd = ::open(job.partial.c_str(), O_WRONLY | O_CLOEXEC);
    Engine::WebRequest* self = request.get();
    const uint64_t size = job.size;
    request->onData = [self, receiving, run, size](std::span<const uint8_t> chunk) {
      Receiving& r = *receiving;
      if (r.mode == Receiving::Mode::Undecided) {
        const auto range = ContentRange(self->GetResponseHeader("content-range"));
        if (self->responseCode() == 206 && range && range->first == run.offset &&
            range->second == run.offset + run.length - 1)
          r.mode = Receiving::Mode::Range;
        else if (self->responseCode() == 200)
          r.mode = Receiving::Mode::Whole;
        else
          r.mode = Receiving::Mode::Refused;
      }
      const uint64_t start = r.mode == Receiving::Mode::Range ? run.offset : 0;
      const uint64_t limit = r.mode == Receiving::Mode::Range ? run.length : size;
      if (r.mode == Receiving::Mode::Refused || r.written + chunk.size() > limit ||
          !WriteAt(r.fd, chunk.data(), chunk.size(), start + r.written)) {
        r.failed = true;
        self->Abort();
        return;
      }
      r.written += chunk.size();
    };
    send(request);
    ++outcome->ranges;
    co_await request;
    if (job.onRequest) job.onRequest(nullptr);
    outcome->bytesFetched += request->downloadedBytes();
    const Receiving& r = *receiving;
    if (r.fd < 0) co_return giveUp("the partial file cannot be opened");
    if (r.mode == Receiving::Mode::Whole && !r.failed && request->result() == Engine::WebRequestResult::Success &&
        r.written == job.size) {
      Log::Info("[AssetUpdate] delta:" + job.name + ": the server sends the whole file for a range; taking it");
      whole = true;
      break;
    }
    if (r.failed || request->result() != Engine::WebRequestResult::Success || r.mode != Receiving::Mode::Range ||
        r.written != run.length) {
      const std::string answer = request->result() == Engine::WebRequestResult::Success || request->responseCode()
                                     ? "HTTP " + std::to_string(request->responseCode())
                                     : request->error();
      co_return giveUp("the range " + std::to_string(run.offset) + "+" + std::to_string(run.length) +
                       " did not arrive as asked (" + answer + ")");
    }
  }

  // 4. The whole file decides.
  auto hashing = std::async(std::launch::async, HashAndFlush, job.partial, job.size);
  co_await WaitFor(hashing);
  const std::string digest = hashing.get();
  if (digest != job.sha256)
    co_return giveUp(digest.empty() ? "the partial file cannot be read back"
                                    : "the assembled file's SHA-256 is " + digest + ", not " + job.sha256);
  outcome->assembled = true;
  Log::Info("[AssetUpdate] delta:" + job.name + " assembled" + (whole ? " (sent whole)" : ""));
}

}  // namespace Velmora::Support
