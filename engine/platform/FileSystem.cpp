/*
 * Replaces files by way of a temporary neighbour, sweeps up such neighbours after interrupted
 * writes, and reads regular files whole. A write goes through create, WriteAll, fsync, close,
 * rename and FlushFolder, in that order. On the write side errors travel in errno until Fail
 * throws them; the read side returns them as values. The sweepers recognise files by the name
 * pattern that TemporaryBeside builds, so the two must change together.
 */
#include "engine/platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "engine/scene/Log.h"

namespace Engine {
namespace {

// Takes the error from errno, so a caller that cleans up first has to put errno back before
// calling.
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path) {
  const int error = errno;  // read before building the message can disturb it
  throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

// The same folder keeps the file on the target's file system, which rename needs. The generator is
// seeded once per process, and the number stays below 1000000000, so a name ends in one to nine
// digits.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
  static std::mt19937_64 random{std::random_device{}()};
  auto name = path.filename().string() + std::string(kTemporaryFileMarker) + std::to_string(random() % 1000000000);
  return path.parent_path() / name;
}

// A new temporary file beside `path`, never one that already exists (O_EXCL).
int CreateTemporaryBeside(const std::filesystem::path& path, std::filesystem::path& temporary) {
  // Only a name already taken is worth another try; any other error returns at once. After 16
  // taken names errno is still EEXIST for the caller to report.
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary = TemporaryBeside(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void RemoveEach(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    std::error_code error;
    // remove gives false without an error when the file is already gone, and that case passes
    // silently. A failure does not stop the remaining files.
    if (std::filesystem::remove(file, error)) {
      Log::Info("Removed " + file.string() + ", left by an interrupted write");
    } else if (error) {
      Log::WarningFormat("Cannot remove {0}, left by an interrupted write: {1}", file.string(), error.message());
    }
  }
}

// symlink_status looks at the link itself, so a link to a regular file does not count. If the
// status cannot be read the type is not regular either, and the file is left alone.
bool IsRegularFile(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  return entry.symlink_status(error).type() == std::filesystem::file_type::regular;
}

}  // namespace

bool IsTemporaryFileName(std::string_view name) {
  // The last marker counts, with a name before it and only digits after it: "a.velmora-tmp-12"
  // matches, ".velmora-tmp-12" and "a.velmora-tmp-12.bak" do not.
  const size_t marker = name.rfind(kTemporaryFileMarker);
  return marker != std::string_view::npos && marker > 0 &&
         AllDigits(name.substr(marker + kTemporaryFileMarker.size()));
}

void RemoveTemporaryFiles(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return;
  // Collected first and removed after the walk, so the folders do not change under the iterator.
  // If the walk stops on an error, the files found up to then are still removed.
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && walk != end; walk.increment(error)) {
    if (IsRegularFile(*walk) && IsTemporaryFileName(walk->path().filename().string())) found.push_back(walk->path());
  }
  if (error) {
    Log::WarningFormat("Cannot look through {0} for files left by interrupted writes: {1}", folder.string(),
                       error.message());
  }
  RemoveEach(found);
}

void RemoveTemporaryFilesOf(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string prefix = file.filename().string() + std::string(kTemporaryFileMarker);
  std::error_code error;
  if (file.filename().empty() || !fs::is_directory(folder, error)) return;
  std::vector<fs::path> found;
  for (fs::directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && walk != end; walk.increment(error)) {
    const std::string name = walk->path().filename().string();
    // The digits must follow the prefix directly, so for "a" the file
    // "a.velmora-tmp-7.velmora-tmp-9" stays: it belongs to a write of "a.velmora-tmp-7".
    if (IsRegularFile(*walk) && name.starts_with(prefix) && AllDigits(std::string_view(name).substr(prefix.size()))) {
      found.push_back(file.parent_path() / name);
    }
  }
  if (error) {
    Log::WarningFormat("Cannot look through {0} for files left by interrupted writes: {1}", folder.string(),
                       error.message());
  }
  RemoveEach(found);
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::filesystem::path temporary;
  int fd = CreateTemporaryBeside(path, temporary);
  if (fd < 0) Fail("cannot create a temporary file for", path);
  if (!WriteAll(fd, bytes)) {
    // close and unlink may overwrite errno, and Fail must report the write's error.
    const int saved = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    errno = saved;
    Fail("cannot write", path);
  }
  // Close even when the flush fails, so a failure never leaks the descriptor.
  const bool flushed = ::fsync(fd) == 0;
  int saved = errno;
  const bool closed = ::close(fd) == 0;
  // The first failure is the one reported: close's error counts only if the flush succeeded.
  if (!closed && flushed) saved = errno;
  if (!flushed || !closed) {
    ::unlink(temporary.c_str());
    errno = saved;
    Fail("cannot flush", path);
  }
  // Reached only with the content flushed and closed, so the real name never points at data that
  // has not been flushed.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    Fail("cannot replace", path);
  }
  // The rename itself is durable only once the folder is flushed.
  FlushFolder(path.parent_path());
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    // A short write goes on where it stopped: if 4096 of 10000 bytes were taken, the next call
    // offers the 5904 left.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 does not set errno, and trying again could loop forever.
      if (n == 0) errno = EIO;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, std::string_view text) {
  return WriteAll(fd, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void FlushFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view text) {
  WriteFileAtomically(path, std::span<const uint8_t>(
                                reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Result<std::vector<uint8_t>, FileReadError> ReadRegularFile(const std::filesystem::path& path) {
  using Reason = FileReadError::Reason;
  auto failure = [&](Reason reason, int error, std::string what) {
    return FileReadError{reason, error ? std::error_code(error, std::generic_category()) : std::error_code(),
                         path.string() + " " + what};
  };
  auto systemFailure = [&](int error) {
    if (error == ENOENT || error == ENOTDIR) return failure(Reason::Missing, error, "does not exist");
    return failure(Reason::Unreadable, error, "cannot be read (" + std::generic_category().message(error) + ")");
  };
  auto notRegular = [&](const struct stat& info) {
    return failure(Reason::NotRegular, 0, S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file");
  };

  // Checked before opening: opening a pipe would wait for a writer, and a device may act on being opened.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return systemFailure(errno);
  if (!S_ISREG(info.st_mode)) return notRegular(info);
  // O_NONBLOCK: a pipe put in the file's place after the check still cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return systemFailure(errno);
  // Checked again on the descriptor, because the path may have come to name something else since
  // the stat.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    ::close(fd);
    // If fstat itself failed, info still holds the regular file seen by stat, which leads to the
    // system error; otherwise the new type is the reason.
    return S_ISREG(info.st_mode) ? systemFailure(error) : notRegular(info);
  }

  std::vector<uint8_t> bytes(info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0);
  size_t used = 0;
  // To the end rather than to the size: the file may be growing, and some report 0.
  uint8_t more[4096];
  for (;;) {
    // Reads fill the expected size first, then go through the small buffer. For an unchanged file
    // of 10000 bytes, once those are in, one more read into the buffer returns 0 and ends the loop
    // without growing the vector.
    const bool inPlace = used < bytes.size();
    uint8_t* target = inPlace ? bytes.data() + used : more;
    const size_t room = inPlace ? bytes.size() - used : sizeof more;
    const ssize_t n = ::read(fd, target, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return systemFailure(error);
    }
    if (n == 0) break;
    if (!inPlace) bytes.insert(bytes.end(), more, more + n);
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  // Cuts the unused tail when the file turned out shorter than its reported size.
  bytes.resize(used);
  return bytes;
}

// An empty file gives an empty vector; nullopt stands for failure only.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  auto read = ReadRegularFile(path);
  if (!read) return std::nullopt;
  return std::move(read).value();
}

}  // namespace Engine
