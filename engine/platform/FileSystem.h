#pragma once
// Whole-file reads and crash-safe whole-file writes.
//
// ReadRegularFile is the one whole-file reader: it reads regular files only
// (symbolic links followed) and refuses folders, pipes, devices and sockets
// before reading a byte, so a wrong path can neither hang a read nor fill the
// memory. Its error names the path and says what is wrong, ready for a log line.
//
// WriteFileAtomically never leaves a half-written file under the real name: it
// writes a temporary file beside the target, flushes it to the disk, then
// renames it over the target (and flushes the folder). A crash at any instant
// leaves either the old content or the new one.
//
// A process killed in the middle of a write (kill -9, power loss) leaves its
// temporary file behind. Temporary files are named "<file>.velmora-tmp-<digits>"
// so that they can be told from anything else; RemoveTemporaryFiles and
// RemoveTemporaryFilesOf sweep them, and the app does so at start-up.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/scene/Result.h"

namespace Engine {

// Throws std::system_error naming the path on failure; the old file is then untouched
// and no temporary file is left behind.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void WriteFileAtomically(const std::filesystem::path& path, std::string_view text);

// The two steps of a durable write, for writers that keep their own descriptor
// (a file created with O_EXCL, a file streamed in parts):
// WriteAll writes every byte, going on after interruptions and short writes;
// false, with errno set, when the system refuses (a write that makes no progress
// is EIO). The descriptor's offset then stands somewhere inside the bytes.
bool WriteAll(int fd, std::span<const uint8_t> bytes);
bool WriteAll(int fd, std::string_view text);
// Makes the creations, renames and removals made in `folder` durable ("" is the
// current folder). Best effort: the entries are already in place, so a folder
// that cannot be opened or flushed only loses durability and is not reported.
void FlushFolder(const std::filesystem::path& folder);

// Marks the temporary files of WriteFileAtomically: the target's name, this, then digits.
inline constexpr std::string_view kTemporaryFileMarker = ".velmora-tmp-";
// Whether `name` (a file name without its folder) is that of a temporary file.
bool IsTemporaryFileName(std::string_view name);
// Removes the temporary files under `folder`, sub-folders included (links are
// not followed), one information line each; only regular files are removed. A
// missing folder is no error; a folder that cannot be read is one warning.
void RemoveTemporaryFiles(const std::filesystem::path& folder);
// Removes the temporary files that writes of `file` left beside it, and no others.
void RemoveTemporaryFilesOf(const std::filesystem::path& file);

struct FileReadError {
  enum class Reason {
    Missing,     // nothing at the path (or a part of it is no folder)
    NotRegular,  // a folder, pipe, device or socket
    Unreadable,  // exists, but opening or reading failed (`code` says why)
  };
  Reason reason;
  std::error_code code;  // the system's error; empty for NotRegular
  std::string message;   // "conf/settings.json is a folder, not a file"
};

// The whole content of the regular file at `path`, read to its end (files that
// report no size, such as those under /proc, are read whole too).
Result<std::vector<uint8_t>, FileReadError> ReadRegularFile(const std::filesystem::path& path);

// ReadRegularFile for callers that need no reason: the content, or nullopt.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path);

}  // namespace Engine
