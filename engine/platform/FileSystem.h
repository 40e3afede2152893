#pragma once
// Whole-file reads and crash-safe whole-file writes.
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
#include <string_view>
#include <vector>

namespace Engine {

// Throws std::system_error naming the path on failure; the old file is then untouched
// and no temporary file is left behind.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void WriteFileAtomically(const std::filesystem::path& path, std::string_view text);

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

// The whole content, or nullopt when the file does not exist or cannot be read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path);

}  // namespace Engine
