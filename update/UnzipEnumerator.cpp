#include "update/UnzipEnumerator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/scene/Log.h"

namespace Velmora::Utils {
namespace {

namespace fs = std::filesystem;

constexpr size_t kBufferSize = 8192;

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Why an entry name must not be written, or empty when it is safe. The lexical
// test at the end catches whatever the rules before it might miss.
std::string UnsafeReason(std::string_view name, const fs::path& output) {
  if (name.find('\\') != std::string_view::npos) return "its name holds a backslash";
  const bool drive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
  if (name.front() == '/' || drive) return "its name is absolute";
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.substr(start, end - start) == "..") return "its name holds a '..' segment";
    start = end + 1;
  }
  const fs::path relative = (output / name).lexically_normal().lexically_relative(output.lexically_normal());
  if (relative == ".") return "it names the output folder itself";
  if (relative.empty() || *relative.begin() == "..") return "it would land outside the output folder";
  return {};
}

// A file being written under a temporary name beside its target; removed
// unless Commit renamed it into place.
class PartFile {
 public:
  explicit PartFile(const fs::path& target) : target_(target) {
    static uint64_t serial = (uint64_t(::getpid()) << 32) ^ uint64_t(::time(nullptr));
    for (int attempt = 0; attempt < 16; ++attempt) {
      char suffix[32];
      const auto tag = static_cast<unsigned long long>(++serial & 0xffffffffffffULL);
      std::snprintf(suffix, sizeof suffix, ".unzip-%012llx.part", tag);
      path_ = target.parent_path() / suffix;
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
      if (errno != EEXIST) break;
    }
    ThrowErrno("cannot create " + target.string());
  }
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  void Write(const uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t written = ::write(fd_, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        ThrowErrno("cannot write " + target_.string());
      }
      data += written;
      size -= size_t(written);
    }
  }

  void Commit() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) ThrowErrno("cannot write " + target_.string());
    if (::rename(path_.c_str(), target_.c_str()) != 0) ThrowErrno("cannot create " + target_.string());
    path_.clear();
  }

 private:
  fs::path target_;
  fs::path path_;
  int fd_ = -1;
};

struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

void UnzipEnumerator::ArchiveCloser::operator()(zip* archive) const { zip_discard(archive); }

UnzipEnumerator::UnzipEnumerator() = default;
UnzipEnumerator::~UnzipEnumerator() = default;

bool UnzipEnumerator::MoveNext() {
  if (!open_) return Open();
  return Step();
}

bool UnzipEnumerator::Open() {
  if (filename.empty() || output.empty()) return false;
  fs::create_directories(output);

  const int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const int error = fd < 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : errno;
    if (fd >= 0) ::close(fd);
    const std::system_error failure(error, std::generic_category(), "cannot open the archive " + filename);
    Engine::Log::Error(std::string("[UnzipEnumerator]") + failure.what());
    return false;
  }
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    const std::system_error failure(errno, std::generic_category(), "cannot open the archive " + filename);
    ::close(fd);
    Engine::Log::Error(std::string("[UnzipEnumerator]") + failure.what());
    return false;
  }

  // The file opened; whatever the reader says about its content is the first
  // step's error, as opening extracts nothing.
  openError_.clear();
  zip_error_t error;
  zip_error_init(&error);
  if (zip_source_t* source = zip_source_filep_create(file, 0, -1, &error)) {
    if (zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error)) {
      zipInputStream.reset(archive);
      if (!password.empty()) zip_set_default_password(archive, password.c_str());
    } else {
      zip_source_free(source);  // closes the file
    }
  } else {
    std::fclose(file);
  }
  if (!zipInputStream) openError_ = zip_error_strerror(&error);
  zip_error_fini(&error);

  entryCount_ = zipInputStream ? uint64_t(zip_get_num_entries(zipInputStream.get(), 0)) : 0;
  nextEntry_ = 0;
  bytes.assign(kBufferSize, 0);
  count_ = 0;
  isCompleted_ = false;
  open_ = true;
  return true;
}

bool UnzipEnumerator::Step() {
  ++index_;
  if (!openError_.empty()) Fail({}, openError_);
  if (nextEntry_ >= entryCount_) {
    Finish();
    return false;
  }
  const uint64_t entry = nextEntry_++;
  const char* stored = zip_get_name(zipInputStream.get(), entry, ZIP_FL_ENC_GUESS);
  if (!stored) Fail({}, zip_error_strerror(zip_get_error(zipInputStream.get())));
  const std::string name = stored;
  if (name.empty()) return true;

  const fs::path root(output);
  if (const std::string reason = UnsafeReason(name, root); !reason.empty()) {
    Engine::Log::Warning("[UnzipEnumerator]skipped the entry '" + name + "' of " + filename + ": " + reason);
    return true;
  }
  const fs::path target = root / name;
  if (name.back() == '/') {
    fs::create_directories(target);
    return true;
  }
  ExtractFile(entry, name, target);
  if (outputFiles) outputFiles->push_back(name);
  return true;
}

void UnzipEnumerator::ExtractFile(uint64_t entry, const std::string& name, const fs::path& target) {
  std::unique_ptr<zip_file_t, EntryCloser> source(zip_fopen_index(zipInputStream.get(), entry, 0));
  if (!source) Fail(name, zip_error_strerror(zip_get_error(zipInputStream.get())));
  PartFile file(target);
  for (;;) {
    const zip_int64_t read = zip_fread(source.get(), bytes.data(), bytes.size());
    if (read < 0) Fail(name, zip_file_strerror(source.get()));
    if (read == 0) break;
    file.Write(bytes.data(), size_t(read));
  }
  file.Commit();
}

void UnzipEnumerator::Finish() {
  isCompleted_ = true;
  bytes.clear();
  bytes.shrink_to_fit();
  zipInputStream.reset();  // a read-only archive has nothing to fail at closing
  open_ = false;
}

void UnzipEnumerator::Fail(const std::string& entry, const std::string& message) const {
  std::string text = filename;
  if (!entry.empty()) text += ": entry '" + entry + "'";
  throw ZipError(text + ": " + message);
}

Engine::Routine UnzipEnumerator::Drive(std::shared_ptr<UnzipEnumerator> enumerator) {
  while (enumerator->MoveNext()) co_await Engine::NextFrame{};
}

}  // namespace Velmora::Utils
