#pragma once
// The demo game's content as built into the executable (demo/CMakeLists.txt):
// the files of each release's content folder, laid out for the packer, and the
// layout file both releases are packed with. `velmora demo` writes them out
// and packs them.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Velmora::Demo {

struct DemoFile {
  std::string_view release;  // "1.0.0"; "packaged": a file of the packaged folder, not packed
  std::string_view path;     // in the content folder, "/" separated: "Configs/game.json"
  std::span<const uint8_t> bytes;
};

// Every file of every release, release by release.
const std::vector<DemoFile>& DemoFiles();
// demo/layout.json.
std::string_view DemoLayout();

}  // namespace Velmora::Demo
