#pragma once
// Unpacks a whole zip archive from a local file into a folder in one call.
//
// The same walk as UnzipEnumerator (see there for the entry rules, the skipped
// unsafe names, passwords and the errors), run to its end at once.

#include <string>
#include <vector>

#include "update/UnzipEnumerator.h"

namespace Velmora::Utils {

class ZipUtil {
 public:
  ZipUtil() = delete;

  // Extracts `filename` into `output` (created when missing). `password` may be
  // empty; `outputFiles`, when set, receives the archive name of every file
  // written, in archive order; `limits` bound how far the archive may expand.
  // True when the whole archive was walked; false for
  // an empty name or an archive file that cannot be opened (logged). Throws
  // ZipError or a file-system error as UnzipEnumerator::MoveNext does; the
  // files written before stay.
  [[nodiscard]] static bool UnzipFile(const std::string& filename, const std::string& output,
                                      const std::string& password = {},
                                      std::vector<std::string>* outputFiles = nullptr,
                                      const UnzipLimits& limits = {});
};

}  // namespace Velmora::Utils
