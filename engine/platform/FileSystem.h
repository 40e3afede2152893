#pragma once
// Whole-file reads and crash-safe whole-file writes.
//
// WriteFileAtomically never leaves a half-written file under the real name: it
// writes a temporary file beside the target, flushes it to the disk, then
// renames it over the target (and flushes the folder). A crash at any instant
// leaves either the old content or the new one.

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

// The whole content, or nullopt when the file does not exist or cannot be read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path);

}  // namespace Engine
