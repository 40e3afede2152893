#include "update/ZipUtil.h"

#include "update/UnzipEnumerator.h"

namespace Velmora::Utils {

bool ZipUtil::UnzipFile(const std::string& filename, const std::string& output, const std::string& password,
                        std::vector<std::string>* outputFiles) {
  UnzipEnumerator unzip;
  unzip.filename = filename;
  unzip.output = output;
  unzip.password = password;
  unzip.outputFiles = outputFiles;
  while (unzip.MoveNext()) {
  }
  return unzip.IsCompleted();
}

}  // namespace Velmora::Utils
