// libFuzzer target for the bundle reader: arbitrary bytes opened from memory
// and from a file at an offset, every asset taken as every type
// (tests/engine/assets/BundleExercise.h). Run it with scripts/fuzz.sh.
//
// With VELMORA_FUZZ_WRITE_SEEDS=DIR set it writes its seed bundles into DIR,
// adds the stored regression inputs (tests/data/fuzz/bundle/), and exits:
// that is how scripts/fuzz.sh seeds the corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/scene/Log.h"
#include "tests/engine/assets/BundleExercise.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetConsoleEnabled(false);  // damaged input logs on every run
  if (const char* folder = std::getenv("VELMORA_FUZZ_WRITE_SEEDS")) {
    int index = 0;
    for (const auto& seed : Engine::Testing::SeedBundles()) {
      std::ofstream out(std::filesystem::path(folder) / ("seed-" + std::to_string(index++) + ".bundle"),
                        std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
    std::error_code error;
    for (const auto& input :
         std::filesystem::directory_iterator(std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/fuzz/bundle", error))
      if (input.path().extension() != ".md")
        std::filesystem::copy_file(input.path(), std::filesystem::path(folder) / input.path().filename(),
                                   std::filesystem::copy_options::skip_existing, error);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Engine::Testing::ExerciseBundleBytes({data, size});
  return 0;
}
