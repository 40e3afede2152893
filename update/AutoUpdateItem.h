#pragma once
// One data file of a release, as the update manifest lists it (AutoUpdateConfig.h).
//
// The data file's describe file is `file` followed by ".des"; the two always
// travel together. A text member is std::nullopt where the manifest has no text
// (the member is missing or JSON null).
//
// JSON: each field is the member of the same name, matched exactly (letter case
// included); a missing member keeps the initial value below. A member of the
// wrong kind throws nlohmann's type_error, a whole number that does not fit
// `size` its out_of_range. The mapping lives in AutoUpdateConfig.cpp with the
// manifest's. `sha256` and `desSha256` are written only when not empty, so a
// manifest without digests reads and writes back without them.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace App {

struct AutoUpdateItem {
  // Name relative to the packaged folder and the data folder ("a/b.bin" lies in sub-folder "a").
  std::optional<std::string> file;
  // Length in bytes. 0 or less: a download is not tested against a length;
  // below 0: the file is never copied from the packaged folder.
  int32_t size = 0;
  // Version text of the release in which the file entered; decides the merge.
  std::optional<std::string> ver;
  // True: not shipped in the packaged folder, only downloaded.
  bool remote = false;
  // SHA-256 of the data file as 64 hex digits (either letter case); empty: not checked.
  std::string sha256;
  // SHA-256 of the describe file, likewise.
  std::string desSha256;

  bool operator==(const AutoUpdateItem&) const = default;
};

void to_json(nlohmann::json& json, const AutoUpdateItem& item);
void from_json(const nlohmann::json& json, AutoUpdateItem& item);

}  // namespace App
