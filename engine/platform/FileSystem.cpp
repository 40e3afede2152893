#include "engine/platform/FileSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

namespace Engine {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path) {
  const int error = errno;  // read before building the message can disturb it
  throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
  static std::mt19937_64 random{std::random_device{}()};
  auto name = path.filename().string() + ".tmp" + std::to_string(random() % 1000000000);
  return path.parent_path() / name;
}

// A new temporary file beside `path`, never one that already exists (O_EXCL).
int CreateTemporaryBeside(const std::filesystem::path& path, std::filesystem::path& temporary) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary = TemporaryBeside(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::filesystem::path temporary;
  int fd = CreateTemporaryBeside(path, temporary);
  if (fd < 0) Fail("cannot create a temporary file for", path);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int saved = n == 0 ? EIO : errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      errno = saved;
      Fail("cannot write", path);
    }
    written += static_cast<size_t>(n);
  }
  // Close even when the flush fails, so a failure never leaks the descriptor.
  const bool flushed = ::fsync(fd) == 0;
  int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (!closed && flushed) saved = errno;
  if (!flushed || !closed) {
    ::unlink(temporary.c_str());
    errno = saved;
    Fail("cannot flush", path);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    Fail("cannot replace", path);
  }
  // The rename itself is durable only once the folder is flushed.
  auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view text) {
  WriteFileAtomically(path, std::span<const uint8_t>(
                                reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  if (size < 0) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

}  // namespace Engine
