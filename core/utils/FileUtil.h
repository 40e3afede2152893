#pragma once
// Whole-file reads and writes shared by the resource store and the hot update.
//
// Save replaces a file atomically (temporary file beside it, flushed, renamed
// over it), so a crash never leaves a half-written file under the real name.
// File-system errors (no permission, disk full, a file where a folder must be)
// are thrown to the caller. Paths use "/" as the separator.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Velmora::Utils {

class FileUtil {
 public:
  FileUtil() = delete;

  // Writes `bytes` as the whole content of `filename`. When the last "/" in the
  // name is past index 0, the folder before it is created with all missing
  // parents first ("a/b/c.bin" makes "a/b"; "x.bin" and "/x.bin" make none).
  // Throws std::filesystem::filesystem_error or std::system_error.
  static void Save(const std::string& filename, std::span<const uint8_t> bytes);

  // Saves `s` (UTF-8 text) as it is, without a byte-order mark.
  static void SaveString(const std::string& filename, std::string_view s);

  // The whole text of the file as UTF-8, or nullopt when there is no such file
  // (a folder, pipe or device is not a file, and is not read). A leading
  // byte-order mark of UTF-8, UTF-16 LE/BE or UTF-32 LE/BE selects the decoding
  // and is dropped; text without a mark is UTF-8. The result is always valid
  // UTF-8: each broken unit of UTF-16/32 and each byte of UTF-8 that does not
  // form a valid character becomes U+FFFD. An existing file that cannot be read
  // throws std::system_error.
  static std::optional<std::string> ReadString(const std::string& filename);
};

}  // namespace Velmora::Utils
