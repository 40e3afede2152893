#pragma once
// What a test of an update run looks at in a data folder: files' SHA-256 as
// the manifests write it, and the partial files a download or an assembly
// leaves until it finishes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/utils/HashUtil.h"

namespace Velmora::Testing {

// The suffix of a file still being downloaded or assembled.
inline constexpr std::string_view kPartial = ".velmora-partial";

inline std::string Sha256(std::string_view bytes) {
  return Utils::HashUtil::SHA256Hash({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// The names of the partial files anywhere under `folder`.
inline std::vector<std::string> PartialFiles(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (entry.path().filename().string().ends_with(kPartial)) found.push_back(entry.path().filename().string());
  return found;
}

}  // namespace Velmora::Testing
