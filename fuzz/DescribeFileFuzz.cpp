// libFuzzer target for describe files: arbitrary bytes decoded by
// AssetCollection::Parser must never crash, read out of bounds or throw,
// whatever the key length, the scrambled text or its JSON. Run it with
// scripts/fuzz.sh DescribeFileFuzz SECONDS.
//
// With VELMORA_FUZZ_WRITE_SEEDS=DIR set it writes seed describe files made by
// the packer's encoder into DIR and exits: that is how scripts/fuzz.sh seeds
// the corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>

#include "core/AssetCollection.h"
#include "core/utils/JsonUtil.h"
#include "engine/scene/Log.h"
#include "tools/DescribeFile.h"

namespace {

using Velmora::Core::AssetCollection;
using Velmora::Core::AssetDescribeItem;

void WriteSeeds(const std::filesystem::path& folder) {
  const std::vector<std::vector<AssetDescribeItem>> lists = {
      {},
      {{"ui/main", 0, 1234}, {"Android", 1234, 99}},
      {{"a", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}, {"a", -1, 0}},
  };
  int index = 0;
  for (const auto& items : lists) {
    for (size_t keyLength : {1, 3, 16}) {
      const auto bytes = Velmora::Tools::EncodeDescribeFile(
          items, Velmora::Tools::FreshDescribeKey(keyLength), AssetCollection::FirstKey());
      std::ofstream(folder / ("seed-" + std::to_string(index++) + ".des"), std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Velmora::Utils::JsonUtil::InstallMapper();
  Engine::Log::SetConsoleEnabled(false);  // rejected input logs a line on every run
  if (const char* folder = std::getenv("VELMORA_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto describe = AssetCollection::Parser("fuzz/res", std::span<const uint8_t>(data, size));
  if (!describe) return 0;
  // A decoded describe is consistent: its key has the stored length and every item sits under its own name.
  if (describe->key.size() != data[0]) std::abort();
  for (const auto& [name, item] : describe->items)
    if (name != item.key) std::abort();
  return 0;
}
