/*
 * Writes the bytes from ApiAssemblyBytes to Velmora.dll in the --out folder, then prints how to
 * compile against it; a write that throws gives exit code 1.
 */
#include <iostream>

#include "app/CommandLine.h"
#include "app/Commands.h"
#include "bridge/ScriptApi.h"
#include "engine/platform/FileSystem.h"

namespace App {

int ApiCommand(const std::vector<std::string>& args) {
  CommandLine line(args);
  if (const auto exitCode = line.Check("api", {"out"}, {"out"})) return *exitCode;
  // The dereference is valid because Check has already returned an exit code unless --out has a
  // value.
  const std::filesystem::path file = std::filesystem::path(*line.Value("out")) / "Velmora.dll";
  try {
    std::filesystem::create_directories(file.parent_path());
    Engine::WriteFileAtomically(file, Velmora::ScriptApi::ApiAssemblyBytes());
  } catch (const std::exception& error) {
    std::cerr << "velmora api: cannot write " << file.string() << ": " << error.what() << std::endl;
    return 1;
  }
  std::cout << "velmora api: wrote " << file.string() << " (compile scripts with mcs -target:library -r:"
            << file.string() << ")" << std::endl;
  return 0;
}

}  // namespace App
