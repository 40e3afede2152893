#pragma once
// The data side of the update manifest (AutoUpdateConfig.h): reading the packaged
// copy, version numbers, the merge of file lists, and the two small texts of the
// progress display. The update behaviour forwards to these and keeps the display.
//
// Version numbers (_VerToInt): the text is split at every "."; each part that
// reads as a 32-bit integer (optional sign, surrounding white space) shifts the
// number by three decimal digits and is added; other parts are skipped. The
// arithmetic wraps in 32 bits. Only texts with the same number of parts, each
// below 1000, compare the way their writers mean:
//   1.2.3 -> 1002003   1.10 -> 1010   2 -> 2 (below 1.0 = 1000)   1.a.3 -> 1003   1.1000 -> 2000
//
// Progress format (`tip`, default kDefaultTip): a composite format filled each
// frame with {0} the current word, {1} the current file name, {2} _GetFileSize of
// the bytes of that file received, {3} _GetFileSize of its size, {4} the files
// finished, {5} the files to fetch.
//
// Needs the JSON mapper installed (JsonUtil::InstallMapper): ReadBaseData and
// _MergeVersions throw std::logic_error without it, a start-up order mistake.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/AutoUpdateConfig.h"

namespace App {

class UpdateManifest {
 public:
  UpdateManifest() = delete;

  // Preference keys (text values). Only keyInstallVersion is read back, at the next start.
  static constexpr std::string_view keyLocal = "zarel.local";                     // packaged manifest text, decoded
  static constexpr std::string_view keyRemote = "zarel.remote";                   // last remote answer, as received
  static constexpr std::string_view keyInstallVersion = "zarel.install_version";  // packaged version
  static constexpr std::string_view kDefaultTip = "{0} {1} ({2}/{3})";

  // Null, empty or white space only.
  static bool IsBlank(const std::optional<std::string>& text);

  // Reads the packaged manifest's text as stored: a text with no "{" at all is
  // Base64 of UTF-8 JSON (logged as "Read profile (by Base64) ..."), any other is
  // JSON. Stores the decoded text under keyLocal, parses it, logs "BaseVersion:"
  // followed by its version and stores the version under keyInstallVersion.
  // nullopt after an error line when the text is not Base64, not a manifest, or
  // has no `list`; keyInstallVersion is then left as it was.
  static std::optional<AutoUpdateConfig> ReadBaseData(std::string_view txt);

  // The version number of a text (see the top); 0 for null or empty.
  static int32_t _VerToInt(const std::optional<std::string>& ver);

  // Rewrites remoteData.list as baseData.list followed by every remote entry whose
  // `ver` is newer (strictly) than baseData.version, both in order, nothing
  // removed or de-duplicated; then remoteResponse becomes the JSON text of the
  // whole remoteData (what the installed manifest will hold). False, after an error
  // line and with nothing changed, when either list is missing.
  static bool _MergeVersions(const AutoUpdateConfig& baseData, AutoUpdateConfig& remoteData,
                             std::string& remoteResponse);

  // The word to show now: from the remote record's `words` when it has them (even
  // an empty list), else the packaged record's, else `text` (the label's text as
  // the scene set it). No word gives `text`, one gives it, n >= 2 give word number
  // floor(downloadSize / MiB) mod n, so the word changes with every mebibyte.
  // Either record may be null (not read yet).
  static std::string _GetWord(const AutoUpdateConfig* baseData, const AutoUpdateConfig* remoteData,
                              int32_t downloadSize, const std::string& text);

  // A short size text: above 1,048,576 "3.0MB" (MiB, one decimal); from 1025
  // "1.5KB" (KiB, one decimal); else the number itself ("512", "1024", "-3").
  static std::string _GetFileSize(int64_t size);

  // The seconds since 1970-01-01T00:00:00Z of an expiry text, exactly
  // "YYYY-MM-DDTHH:MM:SSZ" (UTC, as `velmora pack --expires-days` writes it);
  // nullopt for any other text or a date that does not exist.
  static std::optional<int64_t> ReadExpiry(std::string_view text);
  // The expiry text of `secondsSinceEpoch` (UTC), the form ReadExpiry reads.
  static std::string ExpiryText(int64_t secondsSinceEpoch);

  // Standard Base64 (A-Z a-z 0-9 + /, "=" padding) to bytes; spaces, tabs and
  // line breaks anywhere are skipped. nullopt when it is not Base64.
  static std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text);
};

}  // namespace App
