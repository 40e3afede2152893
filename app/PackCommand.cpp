/*
 * Turns the `velmora pack` command line into one PackOptions, hands it to the packer and reports
 * the outcome. Settings are loaded and installed before the packer runs, since its output depends
 * on them. Bad usage or unloadable settings return 2 before any packing starts, while a failed
 * pack returns 1.
 */
#include <iostream>

#include "app/CommandLine.h"
#include "app/Commands.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Log.h"
#include "tools/Packer.h"

namespace App {

int PackCommand(const std::vector<std::string>& args) {
  CommandLine line(args);
  const std::vector<std::string> known = {"content",  "layout",        "out",        "release", "previous",
                                          "sign-key", "version",       "base64",     "settings", "set",
                                          "tag",      "update-url",    "download-root", "identifier", "tip",
                                          "word",     "expires-days", "rollout"};
  // Content and version are required here because both are dereferenced below without a test.
  if (const auto exitCode = line.Check("pack", known, {"content", "version"})) return *exitCode;
  if (!line.Value("out") && !line.Value("release")) {
    std::cerr << "velmora pack: --out or --release is required (or both)\n" << CommandHelp("pack");
    return 2;
  }
  // The settings give the describe files' first key, which the app reading them must share.
  auto settings = Engine::Settings::Load(line.Value("settings").value_or(""), line.Values("set"));
  if (!settings) return 2;
  Engine::Settings::Install(*settings);

  Velmora::Tools::PackOptions options;
  options.content = *line.Value("content");
  // For these paths an option left out and one given as an empty text become the same empty value.
  options.layout = line.Value("layout").value_or("");
  options.out = line.Value("out").value_or("");
  options.release = line.Value("release").value_or("");
  options.previous = line.Value("previous").value_or("");
  options.signKey = line.Value("sign-key").value_or("");
  options.version = *line.Value("version");
  options.base64 = line.Has("base64");
  if (auto days = line.Value("expires-days")) {
    // Whole days only; the packer checks the range.
    size_t used = 0;
    try {
      // stoi stops at the first character it cannot use and stores the count read in `used`: "30d"
      // gives 30 with used 2 against a size of 3, so it is refused below. Text without digits, or
      // a number too large for int, throws and leaves used at 0.
      options.expiresDays = std::stoi(*days, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // Zero is refused here, but a negative number such as -3 passes and is left to the packer.
    if (used == 0 || used != days->size() || options.expiresDays == 0) {
      std::cerr << "velmora pack: --expires-days needs a whole number of days from 1 to "
                << Velmora::Tools::kMaxExpiresDays << ", not \"" << *days << "\"\n";
      return 2;
    }
  }
  if (auto share = line.Value("rollout")) {
    // A share from 0 to 1; the packer checks the range and that the release is signed.
    size_t used = 0;
    try {
      options.rollout = std::stod(*share, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // Same whole-text test as for the days: "0.25x" is read up to 4 of 5 characters and refused.
    // Unlike there, 0 is let through.
    if (used == 0 || used != share->size()) {
      std::cerr << "velmora pack: --rollout needs a share of devices from 0 to 1 (0.25 for a quarter), not \""
                << *share << "\"\n";
      return 2;
    }
  }
  // These stay optional, so the packer can tell an option left out from one given as an empty
  // text.
  options.texts.tag = line.Value("tag");
  options.texts.updateURL = line.Value("update-url");
  options.texts.downloadRoot = line.Value("download-root");
  options.texts.identifier = line.Value("identifier");
  options.texts.tip = line.Value("tip");
  // Without any --word the default in `options` is left as it is, not replaced by an empty list.
  if (auto words = line.Values("word"); !words.empty()) options.texts.words = words;

  const Velmora::Tools::PackResult result = Velmora::Tools::PackRelease(options);
  if (!result.ok()) {
    Engine::Log::Error("velmora pack: failed with " + std::to_string(result.errors.size()) +
                       (result.errors.size() == 1 ? " problem" : " problems"));
    return 1;
  }
  Engine::Log::Info("velmora pack: " + std::to_string(result.bundles.size()) + " bundles in " +
                    std::to_string(result.dataFiles.size()) + " data files, written to " +
                    (options.out.empty() ? std::string()
                                         : options.out.string() + (options.release.empty() ? "" : " and ")) +
                    (options.release.empty() ? std::string() : "the release folder " + options.release.string()));
  return 0;
}

}  // namespace App
