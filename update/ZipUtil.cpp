/*
 * Runs an UnzipEnumerator to its end in one blocking loop; IsCompleted then separates a finished
 * walk from an archive that was never opened.
 */
#include "update/ZipUtil.h"

namespace Velmora::Utils {

bool ZipUtil::UnzipFile(const std::string& filename, const std::string& output, const std::string& password,
                        std::vector<std::string>* outputFiles, const UnzipLimits& limits) {
  UnzipEnumerator unzip;
  unzip.filename = filename;
  unzip.output = output;
  unzip.password = password;
  unzip.outputFiles = outputFiles;
  unzip.limits = limits;
  while (unzip.MoveNext()) {
  }
  return unzip.IsCompleted();
}

}  // namespace Velmora::Utils
