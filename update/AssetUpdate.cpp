#include "update/AssetUpdate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <span>
#include <system_error>
#include <utility>

#include "core/AssetBundleLoader.h"
#include "core/AssetCollection.h"
#include "core/utils/HashUtil.h"
#include "engine/platform/AsciiCase.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Log.h"
#include "engine/scene/Time.h"
#include "net/NetWorkCertificateHandler.h"

namespace Velmora::Support {
namespace {

namespace fs = std::filesystem;
using Engine::Log;
using Engine::Time;
using Engine::WebRequest;
using Engine::WebRequestResult;

constexpr size_t kSha256HexDigits = 64;

bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && (c < '\t' || c > '\r')) return false;
  }
  return true;
}

// Downloads come from the update server only: never from a file: URL or a local path.
bool IsHttpUrl(std::string_view url) {
  const auto startsWith = [url](std::string_view scheme) {
    return Engine::AsciiEqualIgnoringCase(url.substr(0, scheme.size()), scheme);
  };
  return startsWith("http://") || startsWith("https://");
}

// 64 hex digits in lower case, "" for "", nullopt for anything else.
std::optional<std::string> NormalizedSha256(std::string_view hex) {
  if (hex.empty()) return std::string();
  if (hex.size() != kSha256HexDigits) return std::nullopt;
  std::string lower;
  for (char c : hex) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    lower += c;
  }
  return lower;
}

// The name for a log line: control characters as \xNN, so a line stays one line.
std::string Printable(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Write-back is started every this many bytes, so that the flush before the
// rename finds little left to write and the disk works while the bytes arrive.
constexpr uint64_t kWriteBackBytes = 8u << 20;

// What one attempt learns on the way, shared by the request's onData and the routine.
struct Received {
  uint64_t bytes = 0;
  bool tooLong = false;  // cut off past the expected size
  std::unique_ptr<Utils::HashUtil::Digest> md5;
  std::unique_ptr<Utils::HashUtil::Digest> sha256;
  int file = -1;               // the file the body streams to, for write-back and the flush
  uint64_t writtenBack = 0;    // bytes whose write-back was started
  uint64_t resumeFrom = 0;     // > 0: the bytes already on disk, asked to be continued
  bool decided = false;        // the answer was seen: continued or whole
  bool appending = false;      // the body continues the partial file (206 from resumeFrom)

  ~Received() {
    if (file >= 0) ::close(file);
  }
  // Starts (does not wait for) writing to the disk what reached the file so far.
  void StartWriteBack(uint64_t total) {
    const uint64_t inFile = total - (appending ? resumeFrom : 0);
    if (file < 0 || inFile - writtenBack < kWriteBackBytes) return;
    ::sync_file_range(file, static_cast<off_t>(writtenBack), static_cast<off_t>(inFile - writtenBack),
                      SYNC_FILE_RANGE_WRITE);
    writtenBack = inFile;
  }
};

// Flushes the file's bytes to the disk; the reason on failure. Safe on any thread.
std::optional<std::string> FlushFile(const fs::path& path, int openFile) {
  const int fd = openFile >= 0 ? openFile : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path.string() + ": " + std::generic_category().message(errno);
  const bool flushed = ::fdatasync(fd) == 0;
  const int why = errno;
  if (fd != openFile) ::close(fd);
  if (!flushed) return "cannot flush " + path.string() + ": " + std::generic_category().message(why);
  return std::nullopt;
}

// How long a frame waits for a flush before it goes on and looks again in the
// next frame: a fast disk finishes within it and costs no frame.
constexpr std::chrono::milliseconds kFlushWaitInFrame{1};

void RemovePartial(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Files at least this long keep a validator beside their partial file, so that
// a cut transfer is continued; shorter ones are simply fetched again.
constexpr uint64_t kResumeMinBytes = 1u << 20;

// "{target}{suffix}.velmora-partial" beside the partial file "{target}.velmora-partial".
fs::path Beside(const fs::path& partial, std::string_view suffix) {
  std::string name = partial.string();
  name.resize(name.size() - AssetUpdate::kPartialSuffix.size());
  return name + std::string(suffix) + std::string(AssetUpdate::kPartialSuffix);
}
fs::path SidecarOf(const fs::path& partial) { return Beside(partial, AssetUpdate::kValidatorSuffix); }
// Where a continuation streams to before it is appended to the partial file.
fs::path TailOf(const fs::path& partial) { return Beside(partial, AssetUpdate::kTailSuffix); }

void RemoveStaged(const fs::path& partial) {
  RemovePartial(partial);
  RemovePartial(SidecarOf(partial));
  RemovePartial(TailOf(partial));
}

// The validator stored beside a partial file, or "" when there is none usable.
std::string ReadValidator(const fs::path& sidecar) {
  std::error_code error;
  if (!fs::is_regular_file(sidecar, error) || fs::file_size(sidecar, error) > 1024 || error) return {};
  auto bytes = Engine::ReadWholeFile(sidecar);
  if (!bytes) return {};
  std::string text(bytes->begin(), bytes->end());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return {};
  }
  return text;
}

// The response's validator for a later If-Range: a strong ETag, else Last-Modified.
std::string ValidatorOf(const WebRequest& request) {
  if (auto etag = request.GetResponseHeader("etag"); etag && !etag->empty() && !etag->starts_with("W/") &&
                                                     etag->find(',') == std::string::npos)
    return *etag;
  if (auto date = request.GetResponseHeader("last-modified")) return *date;
  return {};
}

// The first byte of a 206 answer's "Content-Range: bytes FIRST-LAST/SIZE", or nullopt.
std::optional<uint64_t> RangeStart(const std::optional<std::string>& header) {
  if (!header || !Engine::AsciiEqualIgnoringCase(std::string_view(*header).substr(0, 6), "bytes ")) return std::nullopt;
  uint64_t start = 0;
  size_t at = 6;
  if (at >= header->size() || (*header)[at] < '0' || (*header)[at] > '9') return std::nullopt;
  for (; at < header->size() && (*header)[at] >= '0' && (*header)[at] <= '9'; ++at) {
    if (start > (std::numeric_limits<uint64_t>::max() - 9) / 10) return std::nullopt;
    start = start * 10 + static_cast<uint64_t>((*header)[at] - '0');
  }
  if (at >= header->size() || (*header)[at] != '-') return std::nullopt;
  return start;
}

// Feeds the bytes of `path` to the digests, streaming; false when it cannot be read.
bool HashExisting(const fs::path& path, Utils::HashUtil::Digest* md5, Utils::HashUtil::Digest* sha256,
                  uint64_t& length) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<uint8_t> buffer(1u << 20);
  length = 0;
  bool ok = true;
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    const std::span<const uint8_t> chunk(buffer.data(), static_cast<size_t>(got));
    if (md5) md5->Update(chunk);
    if (sha256) sha256->Update(chunk);
    length += static_cast<uint64_t>(got);
  }
  ::close(fd);
  return ok;
}

// Appends the file `from` to `to`; the reason on failure.
std::optional<std::string> AppendFile(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return "cannot open " + from.string() + ": " + std::strerror(errno);
  const int out = ::open(to.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (out < 0) {
    const int why = errno;
    ::close(in);
    return "cannot open " + to.string() + ": " + std::strerror(why);
  }
  std::vector<uint8_t> buffer(1u << 20);
  std::optional<std::string> failure;
  while (true) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure = "cannot read " + from.string() + ": " + std::strerror(errno);
    if (got <= 0) break;
    if (!Engine::WriteAll(out, std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)))) {
      failure = "cannot write " + to.string() + ": " + std::strerror(errno);
      break;
    }
  }
  ::close(in);
  ::close(out);
  return failure;
}

}  // namespace

struct AssetUpdate::StagedFile {
  std::string url;
  std::string name;  // relative to the data folder, for log lines
  fs::path target;   // the real name in the data folder
  fs::path partial;  // where it streams to, beside the target
  int32_t size = 0;  // > 0: the length it must have
  uint64_t maxBytes = 0;            // > 0: the length it may have at most (when `size` is not given)
  std::optional<std::string> sign;  // MD5 it must have, exact text
  std::string sha256;               // SHA-256 it must have (lower case), "" = any
  uint64_t bytes = 0;               // its length, once verified
  bool retryFromZero = false;       // a continued download failed its checks: once more, whole
};

struct AssetUpdate::Pair {
  std::string filename;
  uint64_t minBytesPerSecond = 0;  // the slowest transfer that is not given up
  StagedFile describe;
  StagedFile data;
  std::optional<DeltaSource> delta;  // an installed older data file to assemble from
};

// ---------------------------------------------------------------- progress

int32_t AssetUpdate::DownloadSize() const {
  if (!current) return downloadSize;
  return Wrapped(int64_t{downloadSize} + static_cast<int64_t>(current->downloadedBytes()));
}

int32_t AssetUpdate::DownloadSpeed() {
  if (!current) return downloadSpeed;
  const float elapsed = Time::time() - currentTime;
  if (!(elapsed > 0)) return downloadSpeed;  // sent this instant: nothing to measure yet
  const float quotient = std::floor(static_cast<float>(current->downloadedBytes()) / elapsed);
  int32_t speed = quotient >= static_cast<float>(std::numeric_limits<int32_t>::max())
                      ? std::numeric_limits<int32_t>::max()
                      : static_cast<int32_t>(quotient);
  if (downloadSpeed > 0) speed = static_cast<int32_t>((int64_t{speed} + downloadSpeed) / 2);
  downloadSpeed = speed;
  return speed;
}

// ------------------------------------------------------------------ checks

std::optional<std::string> AssetUpdate::UnsafeNameReason(std::string_view filename) {
  if (filename.empty()) return "is empty";
  if (filename.front() == '/') return "is an absolute path";
  if (filename.find('\\') != std::string_view::npos) return "holds a backslash";
  for (unsigned char c : filename) {
    if (c < 0x20 || c == 0x7F) return "holds a control character";
  }
  if (filename.ends_with(kPartialSuffix) || filename.ends_with(kValidatorSuffix) || filename.ends_with(kTailSuffix))
    return "ends like a partial download";
  std::string_view rest = filename;
  while (true) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment == "..") return "has a \"..\" segment";
    if (segment.empty() || segment == ".") return "has an empty or \".\" segment";
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return std::nullopt;
}

void AssetUpdate::RemoveLeftovers(const fs::path& folder, const std::function<bool(std::string_view)>& resumable) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return;
  std::vector<fs::path> leftovers;
  for (fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && walk != end; walk.increment(error)) {
    if (walk->is_regular_file(error) && walk->path().filename().string().ends_with(kPartialSuffix)) {
      leftovers.push_back(walk->path());
    }
  }
  if (error) Log::WarningFormat("[AssetUpdate] cannot look through {0} for partial files: {1}", folder.string(),
                                error.message());
  const std::string partialSuffix(kPartialSuffix);
  const std::string validatorEnd = std::string(kValidatorSuffix) + partialSuffix;
  // A partial file with its validator, of a name `resumable` accepts, stays for
  // the next download of that file to continue; so does its validator.
  const auto kept = [&](const fs::path& partial) {
    std::error_code ignored;
    if (!resumable || !fs::is_regular_file(partial, ignored) || !fs::is_regular_file(SidecarOf(partial), ignored))
      return false;
    std::string name = partial.lexically_relative(folder).generic_string();
    name.resize(name.size() - partialSuffix.size());
    return !UnsafeNameReason(name) && resumable(name);
  };
  std::erase_if(leftovers, [&](const fs::path& path) {
    const std::string name = path.string();
    if (!name.ends_with(validatorEnd)) return kept(path);
    return kept(name.substr(0, name.size() - validatorEnd.size()) + partialSuffix);
  });
  for (const fs::path& path : leftovers) {
    std::error_code removeError;
    if (fs::remove(path, removeError)) {
      Log::Info("[AssetUpdate] removed partial file " + path.string());
    } else if (removeError) {
      Log::WarningFormat("[AssetUpdate] cannot remove partial file {0}: {1}", path.string(), removeError.message());
    }
  }
}

// ------------------------------------------------------------------- pairs

void AssetUpdate::DownloadAndSave(const std::string& url, const std::string& filename, int32_t size,
                                  const std::optional<std::string>& sign, const PairDigests& digests,
                                  const std::optional<DeltaSource>& delta) {
  if (IsBlank(url)) {
    OnFail("UrlEmpty");
    return;
  }
  downloadSpeed = 0;
  downloadSize = 0;
  failCount = 0;
  savePath = Core::AssetBundleLoader::DownloadDir();
  Log::InfoFormat("[AssetUpdate] {0} -> {1}", url, savePath);

  if (!IsHttpUrl(url)) {
    Log::ErrorFormat("[AssetUpdate] \"{0}\" is not an http: or https: URL; nothing is downloaded", Printable(url));
    OnFail("DownloadFail");
    return;
  }
  if (const auto why = UnsafeNameReason(filename)) {
    Log::ErrorFormat("[AssetUpdate] the file name \"{0}\" {1}; it cannot be saved, nothing is downloaded",
                     Printable(filename), *why);
    OnFail("DownloadFail");
    return;
  }
  const auto dataSha256 = NormalizedSha256(digests.sha256);
  const auto describeSha256 = NormalizedSha256(digests.desSha256);
  if (!dataSha256 || !describeSha256) {
    Log::ErrorFormat("[AssetUpdate] the SHA-256 of {0} is not 64 hex digits: \"{1}\"; nothing is downloaded",
                     dataSha256 ? filename + Core::AssetCollection::DesExt : filename,
                     dataSha256 ? digests.desSha256 : digests.sha256);
    OnFail("DownloadFail");
    return;
  }
  if (sweptFolder != savePath) {
    // Partial files that can be continued stay; the digest decides at the end.
    RemoveLeftovers(savePath, [](std::string_view) { return true; });
    sweptFolder = savePath;
  }

  const Engine::Settings& settings = Engine::Settings::Current();
  auto pair = std::make_shared<Pair>();
  pair->filename = filename;
  pair->minBytesPerSecond = static_cast<uint64_t>(std::max(settings.downloadMinBytesPerSecond, 0));
  const fs::path target = fs::path(savePath) / filename;
  const std::string describeName = target.string() + Core::AssetCollection::DesExt;
  // The describe file is never tested against the data file's size or MD5; its
  // own length is only capped.
  pair->describe = {url + Core::AssetCollection::DesExt,
                    filename + Core::AssetCollection::DesExt,
                    describeName,
                    describeName + std::string(kPartialSuffix),
                    0,
                    static_cast<uint64_t>(std::max(settings.describeFileMaxBytes, 1)),
                    std::nullopt,
                    *describeSha256,
                    0};
  pair->data = {url, filename, target, target.string() + std::string(kPartialSuffix), size, 0, sign, *dataSha256, 0};
  pair->delta = delta;
  if (StartRoutine(DownloadPair(std::move(pair))) == 0) OnFail("DownloadFail");  // inactive: logged
}

Engine::Routine AssetUpdate::DownloadPair(std::shared_ptr<Pair> pair) {
  StagedFile* files[] = {&pair->describe, &pair->data};  // describe file first
  for (StagedFile* file : files) {
    bool verified = false;
    if (file == &pair->data) co_await Assemble(pair, verified);
    while (!verified) {
      co_await Download(pair, *file, verified);
      // The bytes kept from before may be stale: that costs one fetch from zero, not an attempt.
      if (!verified && std::exchange(file->retryFromZero, false)) continue;
      if (!verified && ++failCount >= maxFileCount) {
        // A cut data file stays (when it can be continued) for the next run.
        RemoveStaged(pair->describe.partial);
        OnFail("DownloadFail");
        co_return;
      }
    }
  }
  if (!Commit(*pair)) {
    RemoveStaged(pair->describe.partial);
    RemoveStaged(pair->data.partial);
    OnFail("DownloadFail");
    co_return;
  }
  OnDownloaded(pair->filename);  // may start the next pair: nothing of this one is touched after it
}

Engine::Routine AssetUpdate::Assemble(std::shared_ptr<Pair> pair, bool& verified) {
  verified = false;
  StagedFile& file = pair->data;
  std::error_code ignored;
  // Without a SHA-256 nothing could judge the assembly; a download that can be
  // continued goes on instead; an MD5 to check needs the whole transfer.
  if (!pair->delta || file.sha256.empty() || file.size <= 0 || file.sign ||
      fs::is_regular_file(SidecarOf(file.partial), ignored))
    co_return;
  auto outcome = std::make_shared<DeltaOutcome>();
  DeltaJob job{file.url, Printable(file.name), file.partial, static_cast<uint64_t>(file.size), file.sha256,
               *pair->delta, [this](std::shared_ptr<WebRequest> request) {
                 current = std::move(request);
                 currentTime = Time::time();
               }};
  co_await AssembleDataFile(std::move(job), outcome);
  if (!outcome->assembled) co_return;
  verified = true;
  file.bytes = static_cast<uint64_t>(file.size);
  downloadSize = Wrapped(int64_t{downloadSize} + static_cast<int64_t>(outcome->bytesFetched));
}

Engine::Routine AssetUpdate::Download(std::shared_ptr<Pair> pair, StagedFile& file, bool& verified) {
  verified = false;
  Log::Info("[AssetUpdate] download:" + file.url);
  std::error_code folderError;
  fs::create_directories(file.partial.parent_path(), folderError);  // a failure shows when the file is opened

  auto request = WebRequest::Get(file.url);
  NetWorkCertificateHandler::Init(*request);
  auto received = std::make_shared<Received>();
  using Digest = Utils::HashUtil::Digest;
  const auto freshDigests = [&file](Received& into) {
    into.md5 = file.sign ? std::make_unique<Digest>(Digest::Kind::MD5) : nullptr;
    into.sha256 = !file.sha256.empty() ? std::make_unique<Digest>(Digest::Kind::SHA256) : nullptr;
  };
  freshDigests(*received);
  const uint64_t limit = file.size > 0 ? static_cast<uint64_t>(file.size) : file.maxBytes;

  // A partial file with its validator is continued: its bytes are hashed first,
  // and the server is asked for the rest of that same file only.
  const fs::path sidecar = SidecarOf(file.partial);
  const fs::path tail = TailOf(file.partial);
  const std::string validator = ReadValidator(sidecar);
  uint64_t onDisk = 0;
  if (!validator.empty() && HashExisting(file.partial, received->md5.get(), received->sha256.get(), onDisk) &&
      onDisk > 0 && (limit == 0 || onDisk < limit || (file.size > 0 && onDisk == limit))) {
    received->resumeFrom = onDisk;
    received->bytes = onDisk;
  }
  // Every byte arrived before the run ended: only the checks are left.
  const bool complete = received->resumeFrom > 0 && file.size > 0 && onDisk == static_cast<uint64_t>(file.size);
  if (complete) {
    Log::InfoFormat("[AssetUpdate] resume:{0}: all {1} bytes are on disk", Printable(file.name), onDisk);
  } else if (received->resumeFrom > 0) {
    Log::InfoFormat("[AssetUpdate] resume:{0} from byte {1}", Printable(file.name), onDisk);
    request->SetRequestHeader("Range", "bytes=" + std::to_string(onDisk) + "-");
    request->SetRequestHeader("If-Range", validator);
    request->DownloadToFile(tail);
  } else {
    if (!validator.empty()) freshDigests(*received);
    RemovePartial(sidecar);
    request->DownloadToFile(file.partial);
  }
  const std::string printableName = Printable(file.name);
  const bool keepsValidator = file.size <= 0 || static_cast<uint64_t>(file.size) >= kResumeMinBytes;
  WebRequest* self = request.get();  // onData belongs to the request: a plain pointer, no cycle
  // Once the answer's headers are in: does it continue the partial file, or is it the whole file?
  auto decide = [received, self, sidecar, freshDigests, printableName, keepsValidator]() {
    if (std::exchange(received->decided, true)) return;
    received->appending = received->resumeFrom > 0 &&
                          RangeStart(self->GetResponseHeader("content-range")) == received->resumeFrom;
    if (received->appending) return;
    if (received->resumeFrom > 0) {
      Log::InfoFormat("[AssetUpdate] {0} is sent whole; starting it from zero", printableName);
      freshDigests(*received);
      received->bytes = 0;
    }
    const uint64_t announced = std::strtoull(self->GetResponseHeader("content-length").value_or("0").c_str(),
                                             nullptr, 10);
    const std::string validator = ValidatorOf(*self);
    if (validator.empty() || !keepsValidator || announced < kResumeMinBytes) return;
    try {
      Engine::WriteFileAtomically(sidecar, validator);
    } catch (const std::exception& error) {
      Log::WarningFormat("[AssetUpdate] error:{0}; this download cannot be continued if cut", error.what());
    }
  };
  request->onData = [received, limit, decide, self](std::span<const uint8_t> chunk) {
    decide();
    received->StartWriteBack(received->bytes);  // the chunks before this one are in the file
    received->bytes += chunk.size();
    if (limit > 0 && received->bytes > limit) {
      received->tooLong = true;  // no point fetching (and storing) the rest
      self->Abort();
      return;
    }
    if (received->md5) received->md5->Update(chunk);
    if (received->sha256) received->sha256->Update(chunk);
  };

  if (!complete) {
    current = request;
    currentTime = Time::time();
    request->Send();
  }
  if (!complete && !request->isDone())
    received->file = ::open((received->resumeFrom > 0 ? tail : file.partial).c_str(), O_RDONLY | O_CLOEXEC);

  // Waited for frame by frame, so that a server which stops sending, or sends
  // next to nothing, is noticed: over the last `stallTimeout` seconds at least
  // one byte, and at least the minimum rate, must have arrived.
  const uint64_t needed =
      std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(pair->minBytesPerSecond * double{stallTimeout})));
  std::deque<std::pair<double, uint64_t>> counts{{Time::timeAsDouble(), 0}};  // (time, bytes) when it changed
  std::optional<uint64_t> stalledWith;  // once given up: the bytes of the last window
  while (!complete && !request->isDone()) {
    co_await Engine::NextFrame{};
    const double now = Time::timeAsDouble();
    const uint64_t bytes = request->downloadedBytes();
    if (stallTimeout <= 0 || request->isDone()) continue;
    if (bytes != counts.back().second) counts.emplace_back(now, bytes);
    const double windowStart = now - stallTimeout;
    while (counts.size() > 1 && counts[1].first <= windowStart) counts.pop_front();
    // counts.front() is the count at the window's start, once a whole window has passed.
    if (counts.front().first <= windowStart && bytes - counts.front().second < needed) {
      stalledWith = bytes - counts.front().second;
      request->Abort();
    }
  }

  // A continuation joins the partial file; a whole answer replaces it.
  std::optional<std::string> joinError;
  const bool resumed = received->resumeFrom > 0;
  const WebRequestResult outcome = complete ? WebRequestResult::Success : request->result();
  if (resumed && !complete) {
    if (request->result() == WebRequestResult::Success) decide();
    if (received->decided && received->file >= 0) {
      ::close(std::exchange(received->file, -1));
    }
    if (!received->decided) {
      // No answer at all: the partial file is as it was.
      received->bytes = received->resumeFrom;
    } else if (received->appending) {
      joinError = AppendFile(tail, file.partial);
    } else {
      std::error_code error;
      fs::rename(tail, file.partial, error);
      if (error) joinError = "cannot save " + file.partial.string() + ": " + error.message();
    }
    RemovePartial(tail);
  }
  const bool stale = resumed && (received->appending || complete);  // old bytes in the result: a mismatch may be theirs
  bool checksFailed = false;

  const uint64_t bytes = received->bytes;
  if (joinError) {
    Log::Warning("[AssetUpdate] error:" + *joinError);
    checksFailed = true;
  } else if (received->tooLong && file.size > 0) {
    Log::WarningFormat("[AssetUpdate] size error {0}/{1}", bytes, file.size);
    checksFailed = true;
  } else if (received->tooLong) {
    checksFailed = true;
    Log::WarningFormat("[AssetUpdate] size error {0}: more than {1} bytes, the most a describe file may have "
                       "(setting describeFileMaxBytes)",
                       Printable(file.name), file.maxBytes);
  } else if (stalledWith) {
    Log::Warning("[AssetUpdate] error:" +
                 (*stalledWith == 0
                      ? Engine::Format("No data for {0} s ({1} bytes received)", stallTimeout, bytes)
                      : Engine::Format("Too slow: {0} bytes in the last {1} s, below {2} bytes/s ({3} bytes received)",
                                       *stalledWith, stallTimeout, pair->minBytesPerSecond, bytes)));
  } else if (outcome != WebRequestResult::Success) {
    Log::Warning("[AssetUpdate] error:" + request->error());
  } else if (file.size > 0 && bytes != static_cast<uint64_t>(file.size)) {
    Log::WarningFormat("[AssetUpdate] size error {0}/{1}", bytes, file.size);
    checksFailed = true;
  } else if (received->md5 && received->md5->HexFinal() != *file.sign) {
    Log::Warning("[AssetUpdate] sign error in " + Printable(file.name));
    checksFailed = true;
  } else if (std::string got = received->sha256 ? received->sha256->HexFinal() : std::string();
             received->sha256 && got != file.sha256) {
    Log::WarningFormat("[AssetUpdate] sha256 error {0}/{1} in {2}", got, file.sha256, Printable(file.name));
    checksFailed = true;
  } else {
    // The flush runs beside the main thread, so the transfers of other pairs go
    // on while the disk writes this file. The future waits for it when it goes
    // (also when the routine is dropped), before `received` closes the file.
    auto flushed = std::async(std::launch::async | std::launch::deferred,
                              [path = file.partial, fd = received->file] { return FlushFile(path, fd); });
    while (flushed.wait_for(kFlushWaitInFrame) == std::future_status::timeout) co_await Engine::NextFrame{};
    if (const auto why = flushed.get()) {
      Log::Warning("[AssetUpdate] error:" + *why);
    } else {
      verified = true;
      file.bytes = bytes;
      downloadSize = Wrapped(int64_t{downloadSize} + static_cast<int64_t>(bytes));
    }
  }
  // A cut transfer keeps what arrived, when the file's validator allows going
  // on; any other failed attempt leaves nothing behind.
  const bool cut = !checksFailed && (stalledWith || outcome == WebRequestResult::ConnectionError);
  std::error_code ignored;
  if (!verified && cut && bytes > 0 && fs::is_regular_file(sidecar, ignored)) {
    Log::InfoFormat("[AssetUpdate] kept {0} bytes of {1} to continue", bytes, Printable(file.name));
  } else if (!verified) {
    RemoveStaged(file.partial);
    file.retryFromZero = stale && checksFailed;
  }
  current.reset();
}

bool AssetUpdate::Commit(Pair& pair) {
  const fs::path folder = pair.data.target.parent_path();
  std::error_code error;
  // An older data file goes first: until the last rename the pair then counts
  // as missing, so the new describe file never sits beside the old data file.
  if (fs::remove(pair.data.target, error)) Engine::FlushFolder(folder);
  if (error) {
    Log::ErrorFormat("[AssetUpdate] cannot replace {0}: {1}", pair.data.target.string(), error.message());
    return false;
  }
  for (StagedFile* file : {&pair.describe, &pair.data}) {
    fs::rename(file->partial, file->target, error);
    if (error) {
      Log::ErrorFormat("[AssetUpdate] cannot save {0}: {1}", file->target.string(), error.message());
      return false;
    }
    Engine::FlushFolder(folder);  // the describe file's rename is durable before the data file's
    Log::InfoFormat("[AssetUpdate] save:{0} size:{1}", file->target.string(), file->bytes);
  }
  RemovePartial(SidecarOf(pair.describe.partial));
  RemovePartial(SidecarOf(pair.data.partial));
  return true;
}

// ---------------------------------------------------------------- outcomes

void AssetUpdate::OnDownloaded(const std::string& filename) {
  Log::Info("[AssetUpdate] download complete: " + filename);
}

void AssetUpdate::OnFail(const std::string& msg) { Log::Info("[AssetUpdate] " + msg); }

}  // namespace Velmora::Support
