/*
 * Walks a zip archive with libzip, one entry per call, and writes each file beside its target
 * before renaming it into place. MoveNext uses open_ to choose between Open and Step. Open fixes
 * the byte budget in allowed_, and the files of the walk draw on it together through written_.
 * ExtractFile copies decrypted data through the shared buffer into a PartFile, and turns to
 * AesEntryAuthentic when the CRC cannot decide. Archive errors leave through Fail, which keeps the
 * walk open, while Finish closes it so that the next call starts over.
 */
#include "update/UnzipEnumerator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/platform/FileSystem.h"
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
  // Only the letter and the colon matter, so "C:/a" and "C:a" both count as absolute. front()
  // below needs a non-empty name, which Step ensures.
  const bool drive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
  if (name.front() == '/' || drive) return "its name is absolute";
  // Compares whole segments: "a/../b" is refused at its second segment, while "a..b" passes. After
  // the last segment end equals name.size(), so start moves past it and the loop stops.
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.substr(start, end - start) == "..") return "its name holds a '..' segment";
    start = end + 1;
  }
  // Works on the path text without looking at the disk. With output "/data/res", the name "a/./b"
  // becomes "a/b" and passes, while "./" becomes "." and is refused.
  const fs::path relative = (output / name).lexically_normal().lexically_relative(output.lexically_normal());
  if (relative == ".") return "it names the output folder itself";
  if (relative.empty() || *relative.begin() == "..") return "it would land outside the output folder";
  return {};
}

// A file being written under a temporary name beside its target; removed
// unless Commit renamed it into place.
class PartFile {
 public:
  // O_EXCL makes open fail on a name already in use, so an existing file is never truncated. Only
  // that clash is retried, with the next serial, for 16 tries at most. When the constructor
  // throws, no file was created and the destructor does not run.
  explicit PartFile(const fs::path& target) : target_(target) {
    static uint64_t serial = (uint64_t(::getpid()) << 32) ^ uint64_t(::time(nullptr));
    for (int attempt = 0; attempt < 16; ++attempt) {
      char suffix[32];
      // Keeps 48 bits, at most the 12 hex digits printed. The name then takes 24 characters and
      // fits the 32-byte buffer with its terminator.
      const auto tag = static_cast<unsigned long long>(++serial & 0xffffffffffffULL);
      std::snprintf(suffix, sizeof suffix, ".unzip-%012llx.part", tag);
      path_ = target.parent_path() / suffix;
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
      if (errno != EEXIST) break;
    }
    ThrowErrno("cannot create " + target.string());
  }
  // Also runs when an exception unwinds ExtractFile, which is how a half-written file disappears.
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  void Write(const uint8_t* data, size_t size) {
    if (!Engine::WriteAll(fd_, std::span<const uint8_t>(data, size))) ThrowErrno("cannot write " + target_.string());
  }

  void Commit() {
    // Gives up the descriptor before closing it, so the destructor cannot close the same number
    // again when close reports an error.
    const int fd = std::exchange(fd_, -1);
    // close can report a write error that surfaced late, so it must succeed before the old file is
    // replaced.
    if (::close(fd) != 0) ThrowErrno("cannot write " + target_.string());
    // Both names lie in one folder, so the rename replaces the target in a single step. If it
    // fails, path_ is still set and the destructor removes the temporary file.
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

// Reads exactly `size` bytes, never asking for more, so the reader's checks at
// the end of an entry are not reached.
bool ReadExactly(zip_file_t* file, uint8_t* data, size_t size) {
  while (size > 0) {
    const zip_int64_t read = zip_fread(file, data, size);
    // Zero is a failure too, because bytes the caller counts on are missing.
    if (read <= 0) return false;
    data += read;
    size -= size_t(read);
  }
  return true;
}

bool IsAes(uint16_t method) {
  return method == ZIP_EM_AES_128 || method == ZIP_EM_AES_192 || method == ZIP_EM_AES_256;
}

// HMAC-SHA1, fed in pieces.
class Hmac {
 public:
  Hmac(const uint8_t* key, size_t keySize) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    context_ = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    // The context holds its own reference to the MAC, so this one can go at once; freeing null
    // does nothing.
    EVP_MAC_free(mac);
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    ok_ = context_ && EVP_MAC_init(context_, key, keySize, params) == 1;
  }
  ~Hmac() { EVP_MAC_CTX_free(context_); }
  Hmac(const Hmac&) = delete;
  Hmac& operator=(const Hmac&) = delete;

  // A failure stays in ok_ and stops the later calls, so callers need to check only the result of
  // Matches.
  void Update(const uint8_t* data, size_t size) { ok_ = ok_ && EVP_MAC_update(context_, data, size) == 1; }
  // The code's first `size` bytes equal `expected`.
  bool Matches(const uint8_t* expected, size_t size) {
    uint8_t code[EVP_MAX_MD_SIZE];
    size_t length = 0;
    // Finalising ends the computation, so Matches can be called once per object. SHA-1 yields 20
    // bytes here, of which the caller compares 10.
    ok_ = ok_ && EVP_MAC_final(context_, code, &length, sizeof code) == 1;
    return ok_ && length >= size && CRYPTO_memcmp(code, expected, size) == 0;
  }

 private:
  EVP_MAC_CTX* context_ = nullptr;
  bool ok_ = false;
};

}  // namespace

uint64_t UnzipLimits::Allowed(uint64_t archiveSize) const {
  // Tests by division because the product could wrap; a product past 64 bits is above any maxSize.
  // With the defaults a 1 MiB archive may yield 200 MiB and a 10 MiB one is capped at 1 GiB. A
  // maxRatio of 0 allows no bytes.
  if (maxRatio != 0 && archiveSize > std::numeric_limits<uint64_t>::max() / maxRatio) return maxSize;
  return std::min(maxSize, archiveSize * maxRatio);
}

// Discarding frees the archive without trying to write changes back.
void UnzipEnumerator::ArchiveCloser::operator()(zip* archive) const { zip_discard(archive); }

UnzipEnumerator::UnzipEnumerator() = default;
UnzipEnumerator::~UnzipEnumerator() = default;

// An Open that returns false or throws leaves open_ unset, so the next call tries to open again.
bool UnzipEnumerator::MoveNext() {
  if (!open_) return Open();
  return Step();
}

bool UnzipEnumerator::Open() {
  if (filename.empty() || output.empty()) return false;
  fs::create_directories(output);

  const int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // A directory can be opened for reading, so it is refused by type. fstat asks the descriptor, so
  // the size belongs to the very file that is read.
  if (fd < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    // Saves errno before close can change it. info starts zeroed, so after a failed fstat S_ISDIR
    // is false and errno is used.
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
  // Ownership moves along: the source takes the FILE, then the archive takes the source. Each
  // failure branch therefore releases just the outermost object made so far.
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
  // Copies the text before zip_error_fini can free it.
  if (!zipInputStream) openError_ = zip_error_strerror(&error);
  zip_error_fini(&error);

  entryCount_ = zipInputStream ? uint64_t(zip_get_num_entries(zipInputStream.get(), 0)) : 0;
  archiveSize_ = uint64_t(info.st_size);
  allowed_ = limits.Allowed(archiveSize_);
  written_ = 0;
  uint64_t declared = 0;
  for (uint64_t entry = 0; entry < entryCount_; ++entry) {
    zip_stat_t stat;
    if (zip_stat_index(zipInputStream.get(), entry, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) continue;
    // Saturates instead of wrapping, so huge declared sizes cannot add up to a small sum. Entries
    // without a declared size are left to the count in ExtractFile.
    declared = stat.size > std::numeric_limits<uint64_t>::max() - declared ? std::numeric_limits<uint64_t>::max()
                                                                           : declared + stat.size;
  }
  if (openError_.empty() && declared > allowed_)
    openError_ = "its entries declare " + std::to_string(declared) + " bytes, over " + LimitText();
  nextEntry_ = 0;
  bytes.assign(kBufferSize, 0);
  count_ = 0;
  isCompleted_ = false;
  open_ = true;
  return true;
}

bool UnzipEnumerator::Step() {
  // Counted before anything can throw, so a failing step counts as well.
  ++index_;
  // openError_ and open_ stay set, so further calls throw the same error again.
  if (!openError_.empty()) Fail({}, openError_);
  if (nextEntry_ >= entryCount_) {
    Finish();
    return false;
  }
  // Advances before the work, so a caller that goes on after an exception gets the next entry, not
  // the failed one again.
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
  // Many archives list no folder entries; the folders come with their files.
  fs::create_directories(target.parent_path());
  ExtractFile(entry, name, target);
  // Reached only after the rename, so a file that failed is not listed.
  if (outputFiles) outputFiles->push_back(name);
  return true;
}

void UnzipEnumerator::ExtractFile(uint64_t entry, const std::string& name, const fs::path& target) {
  zip* archive = zipInputStream.get();
  zip_stat_t declared;
  if (zip_stat_index(archive, entry, 0, &declared) != 0) Fail(name, zip_error_strerror(zip_get_error(archive)));
  const bool sized = declared.valid & ZIP_STAT_SIZE;
  std::unique_ptr<zip_file_t, EntryCloser> source(zip_fopen_index(archive, entry, 0));
  if (!source) Fail(name, zip_error_strerror(zip_get_error(archive)));
  // Created after the entry was opened, so an entry the reader refuses leaves nothing on the disk.
  PartFile file(target);
  uint64_t size = 0;
  for (;;) {
    const zip_int64_t read = zip_fread(source.get(), bytes.data(), bytes.size());
    if (read < 0) {
      // AE-2 entries store a CRC of 0, which the reader checks at their end
      // after all data came; their authentication code decides instead.
      const bool crcOfAe2 = zip_file_get_error(source.get())->zip_err == ZIP_ER_CRC &&
                            IsAes(declared.encryption_method) && (declared.valid & ZIP_STAT_CRC) && declared.crc == 0;
      if (!crcOfAe2) Fail(name, zip_file_strerror(source.get()));
      if (!AesEntryAuthentic(entry, declared.encryption_method))
        Fail(name, "Wrong password or damaged data: the AES authentication code does not match");
      // The CRC error took the place of a normal end, and the test in the loop catches only excess
      // bytes, so a short entry is caught here.
      if (sized && size != declared.size)
        Fail(name, "it holds " + std::to_string(size) + " bytes, not the " + std::to_string(declared.size) +
                       " its header declares");
      break;
    }
    if (read == 0) break;
    size += uint64_t(read);
    written_ += uint64_t(read);
    // Both tests come before the write, so the chunk that crosses a limit never reaches the file.
    // size covers this entry, written_ the whole walk.
    if (sized && size > declared.size)
      Fail(name, "it holds more than the " + std::to_string(declared.size) + " bytes its header declares");
    if (written_ > allowed_) Fail(name, "the files written exceed " + LimitText());
    file.Write(bytes.data(), size_t(read));
  }
  file.Commit();
}

// A WinZip AES entry is salt, a 2-byte password check, the encrypted data and a
// 10-byte authentication code: HMAC-SHA1 of the encrypted data under a key that
// PBKDF2-HMAC-SHA1 (1000 rounds) derives from the password and the salt.
bool UnzipEnumerator::AesEntryAuthentic(uint64_t entry, uint16_t method) {
  // The salt is half the key: 16 and 8 bytes for AES-128, 24 and 12 for AES-192, 32 and 16 for
  // AES-256. The arrays below are sized for the last.
  const size_t keySize = method == ZIP_EM_AES_128 ? 16 : method == ZIP_EM_AES_192 ? 24 : 32;
  const size_t saltSize = keySize / 2;
  constexpr size_t kCheckSize = 2, kCodeSize = 10;
  zip_stat_t raw;
  if (zip_stat_index(zipInputStream.get(), entry, 0, &raw) != 0 || !(raw.valid & ZIP_STAT_COMP_SIZE) ||
      raw.comp_size < saltSize + kCheckSize + kCodeSize)
    return false;
  // Opens the entry a second time from its start, as stored, because the code covers encrypted
  // bytes and not the decrypted ones ExtractFile saw.
  std::unique_ptr<zip_file_t, EntryCloser> source(zip_fopen_index(zipInputStream.get(), entry, ZIP_FL_ENCRYPTED));
  uint8_t header[16 + kCheckSize];
  if (!source || !ReadExactly(source.get(), header, saltSize + kCheckSize)) return false;

  uint8_t keys[2 * 32 + kCheckSize];
  // Derives the encryption key, the authentication key and the 2 check bytes in that order, 66
  // bytes for AES-256. The check bytes turn away most wrong passwords early; about one in 65536
  // passes, so the full code still decides.
  if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), int(password.size()), header, int(saltSize), 1000,
                             int(2 * keySize + kCheckSize), keys) != 1 ||
      CRYPTO_memcmp(keys + 2 * keySize, header + saltSize, kCheckSize) != 0)
    return false;
  Hmac code(keys + keySize, keySize);
  // For AES-256 the frame takes 16 + 2 + 10 = 28 bytes, so a stored size of 20028 leaves 20000,
  // read as 8192, 8192 and 3616. The buffer can be reused because ExtractFile has already written
  // what it held.
  for (uint64_t left = raw.comp_size - saltSize - kCheckSize - kCodeSize; left > 0;) {
    const size_t chunk = size_t(std::min<uint64_t>(left, bytes.size()));
    if (!ReadExactly(source.get(), bytes.data(), chunk)) return false;
    code.Update(bytes.data(), chunk);
    left -= chunk;
  }
  uint8_t stored[kCodeSize];
  return ReadExactly(source.get(), stored, kCodeSize) && code.Matches(stored, kCodeSize);
}

std::string UnzipEnumerator::LimitText() const {
  // Names the limit that won. A 1000-byte archive under the defaults gives "the limit of 200000
  // bytes, 200 times the archive's 1000 (maxRatio)".
  if (allowed_ == limits.maxSize) return "the limit of " + std::to_string(limits.maxSize) + " bytes (maxSize)";
  return "the limit of " + std::to_string(allowed_) + " bytes, " + std::to_string(limits.maxRatio) +
         " times the archive's " + std::to_string(archiveSize_) + " (maxRatio)";
}

void UnzipEnumerator::Finish() {
  isCompleted_ = true;
  bytes.clear();
  bytes.shrink_to_fit();
  zipInputStream.reset();  // a read-only archive has nothing to fail at closing
  // Makes the next MoveNext open the archive again.
  open_ = false;
}

// Changes no state. An empty entry name marks an error of the archive as a whole and drops the
// entry part of the text.
void UnzipEnumerator::Fail(const std::string& entry, const std::string& message) const {
  std::string text = filename;
  if (!entry.empty()) text += ": entry '" + entry + "'";
  throw ZipError(text + ": " + message);
}

// Takes the pointer by value so that the coroutine's own copy keeps the enumerator alive between
// frames, even after the caller lets go.
Engine::Routine UnzipEnumerator::Drive(std::shared_ptr<UnzipEnumerator> enumerator) {
  while (enumerator->MoveNext()) co_await Engine::NextFrame{};
}

}  // namespace Velmora::Utils
