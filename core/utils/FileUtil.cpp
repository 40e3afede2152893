#include "core/utils/FileUtil.h"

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
  auto read = Engine::ReadRegularFile(filename);
  if (!read) {
    if (read.error().reason == Engine::FileReadError::Reason::Unreadable)
      throw std::system_error(read.error().code, "cannot read " + filename);
    return std::nullopt;
  }
  std::string bytes(read->begin(), read->end());
  Decode(bytes);
  return bytes;
}

}  // namespace Velmora::Utils
