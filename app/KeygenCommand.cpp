/*
 * Makes a release signing key pair in the folder given by --out and prints where each half went.
 * Exit code 1 means the pair could not be written; command line problems return the code Check
 * gives.
 */
#include <iostream>

#include "app/CommandLine.h"
#include "app/Commands.h"
#include "tools/ReleaseSigner.h"

namespace App {

int KeygenCommand(const std::vector<std::string>& args) {
  CommandLine line(args);
  if (const auto exitCode = line.Check("keygen", {"out"}, {"out"})) return *exitCode;
  // Dereferenced without a test, so --out must stay in Check's required list.
  const std::filesystem::path folder = *line.Value("out");
  std::string error;
  if (!Velmora::Tools::WriteReleaseKeyPair(folder, error)) {
    std::cerr << "velmora keygen: " << error << std::endl;
    return 1;
  }
  std::cout << "velmora keygen: wrote " << (folder / Velmora::Tools::kPrivateKeyFile).string()
            << " (the signing key: keep it secret, pack with --sign-key) and "
            << (folder / Velmora::Tools::kPublicKeyFile).string()
            << " (the app's releasePublicKey setting)" << std::endl;
  return 0;
}

}  // namespace App
