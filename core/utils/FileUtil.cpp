#include "core/utils/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/platform/FileSystem.h"
#include "engine/platform/TextEncoding.h"

namespace Velmora::Utils {
namespace {

std::string FromUtf16(std::string_view bytes, bool bigEndian) {
  return Engine::Utf16BytesToUtf8({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                  bigEndian ? Engine::ByteOrder::BigEndian : Engine::ByteOrder::LittleEndian);
}

std::string FromUtf32(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  for (; i + 3 < bytes.size(); i += 4) {
    char32_t c = 0;
    for (int k = 0; k < 4; ++k) {
      const auto b = static_cast<uint8_t>(bytes[i + (bigEndian ? k : 3 - k)]);
      c = c << 8 | b;
    }
    const bool valid = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    Engine::AppendUtf8(out, valid ? c : Engine::kReplacementCharacter);
  }
  if (i < bytes.size()) Engine::AppendUtf8(out, Engine::kReplacementCharacter);
  return out;
}

// UTF-8 with each byte that does not form a valid character replaced by U+FFFD
// (the engine's rules, through its UTF-16 conversion).
std::string ValidUtf8(std::string_view bytes) { return Engine::Utf16ToUtf8(Engine::Utf8ToUtf16(bytes)); }

bool StartsWith(std::string_view bytes, std::initializer_list<uint8_t> mark) {
  if (bytes.size() < mark.size()) return false;
  size_t i = 0;
  for (uint8_t b : mark)
    if (static_cast<uint8_t>(bytes[i++]) != b) return false;
  return true;
}

// Replaces raw file bytes by their UTF-8 text. The longer UTF-32 LE mark must
// be tested before the UTF-16 LE mark it begins with.
void Decode(std::string& text) {
  const std::string_view bytes(text);
  if (StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) text = FromUtf32(bytes.substr(4), false);
  else if (StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) text = FromUtf32(bytes.substr(4), false);
  else if (StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) text = FromUtf32(bytes.substr(4), true);
  else if (StartsWith(bytes, {0xFF, 0xFE})) text = FromUtf16(bytes.substr(2), false);
  else if (StartsWith(bytes, {0xFE, 0xFF})) text = FromUtf16(bytes.substr(2), true);
  else text = ValidUtf8(bytes.substr(StartsWith(bytes, {0xEF, 0xBB, 0xBF}) ? 3 : 0));
}

[[noreturn]] void Fail(const char* what, const std::string& filename) {
  throw std::system_error(errno, std::generic_category(), std::string(what) + " " + filename);
}

}  // namespace

void FileUtil::Save(const std::string& filename, std::span<const uint8_t> bytes) {
  const auto slash = filename.rfind('/');
  if (slash != std::string::npos && slash > 0)
    std::filesystem::create_directories(filename.substr(0, slash));
  // The rename inside replaces any old file, which covers deleting it first.
  Engine::WriteFileAtomically(filename, bytes);
}

void FileUtil::SaveString(const std::string& filename, std::string_view s) {
  Save(filename, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

std::optional<std::string> FileUtil::ReadString(const std::string& filename) {
  const int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    Fail("cannot open", filename);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    Fail("cannot inspect", filename);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes(info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0, '\0');
  size_t used = 0;
  // Read to the end rather than trusting the size: the file may be growing, and
  // files such as those under /proc report 0.
  char more[4096];
  for (;;) {
    const bool inPlace = used < bytes.size();
    char* target = inPlace ? bytes.data() + used : more;
    const size_t room = inPlace ? bytes.size() - used : sizeof more;
    const ssize_t n = ::read(fd, target, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      Fail("cannot read", filename);
    }
    if (n == 0) break;
    if (!inPlace) bytes.append(more, static_cast<size_t>(n));
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(used);
  Decode(bytes);
  return bytes;
}

}  // namespace Velmora::Utils
