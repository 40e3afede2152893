/*
 * Builds the general help and each command's own help from one constant table, so both show the
 * same option text. HelpText joins every entry in table order, while CommandHelp picks one by
 * name. The names of the settings are not written here: SettingNames asks Engine::Settings for
 * them on each call. CommandLine::Check prints CommandHelp both for --help and after reporting a
 * bad option. The option lines are plain text that nothing ties to the names a command passes to
 * Check, so an option has to be added in both places.
 */
#include <array>
#include <string_view>

#include "app/Commands.h"
#include "engine/platform/Settings.h"

namespace App {
namespace {

// One row of the help table. The views point at string literals, which last as long as the
// program, so the table can be constexpr and owns no memory.
struct Command {
  std::string_view name;
  // Holds its own indentation and ends with a newline, because HelpText joins the entries with
  // nothing between them.
  std::string_view help;  // its line in the list of commands and its options
  // A flag rather than text in the row, since the names come from a call at run time and cannot be
  // part of a constant.
  bool takesSettings;     // ends with the names --set accepts
};

// In the order `velmora --help` lists them.
constexpr std::array kCommands = {
    Command{"run",
        "  run     Start the engine on a scene and run frames.\n"
        "            --scene NAME|FILE      a built-in scene (Update, Main, Hello; default: Update, the\n"
        "                                   app's start) or a scene file\n"
        "            --frames N             stop after N frames (default: run until the scene quits)\n"
        "            --fixed-step SECONDS   step engine time by a fixed amount, without pacing\n"
        "            --settings FILE        the settings file (JSON)\n"
        "            --set NAME=VALUE       override one setting (repeatable)\n"
        "            --retry-after SECONDS  on the update scene's error panel, press try-again after\n"
        "                                   SECONDS (default: Enter on a console; without one the\n"
        "                                   run prints the error and exits with 1)\n"
        "            --input FILE           feed the input state from a timed input file (JSON lines of\n"
        "                                   touches, clicks, drags, keys and gyroscope samples)\n"
        "            --screenshot FRAME:FILE.png  write what the screen shows at frame FRAME (from 1)\n"
        "                                   as a PNG file (repeatable)\n",
        true},
    Command{"pack",
        "  pack    Pack a content folder into a release: bundles, data and describe files, update.txt.\n"
        "            --content DIR          the content folder (Configs/, Prefabs/, Arts/, Atlas/, ...)\n"
        "            --out DIR              where the release is written (created): the app's packaged folder\n"
        "            --release DIR          (also) write a release folder for serving: remote.json, files/\n"
        "            --version V            the release version\n"
        "            --previous DIR         the previous release's --out or --release folder: unchanged data\n"
        "                                   files keep the version they entered in (docs/releasing.md)\n"
        "            --sign-key FILE        Ed25519 private key (PEM) that signs remote.json (remote.json.sig)\n"
        "            --expires-days N       remote.json expires N days from now (its \"expires\", signed\n"
        "                                   with it); signed apps then refuse it (docs/releasing.md)\n"
        "            --rollout SHARE        out to this share of devices first (0 to 1; signed releases only)\n"
        "            --layout FILE          folder bundles, dependencies, data files (JSON; docs/packing.md)\n"
        "            --base64               write update.txt as Base64 of its JSON\n"
        "            --tag T, --update-url URL, --download-root URL, --identifier ID, --tip TEXT\n"
        "                                   update.txt members (they replace the layout's)\n"
        "            --word TEXT            a text shown while updating (repeatable)\n"
        "            --settings FILE        the settings file (its describeFirstKey keys the describe files)\n"
        "            --set NAME=VALUE       override one setting (repeatable)\n",
        true},
    Command{"serve",
        "  serve   Serve a release folder as the update server: the version query and the download root.\n"
        "            --release DIR          the release folder made by `pack --release`\n"
        "            --port N               the port (default 0: any free port; the URL is printed)\n"
        "            --host ADDRESS         the address to listen on (default 127.0.0.1)\n"
        "            --cert FILE, --key FILE  serve HTTPS with this PEM certificate and key\n",
        false},
    Command{"keygen",
        "  keygen  Make a release signing key pair.\n"
        "            --out DIR              writes DIR/release.key (secret) and DIR/release.pub\n",
        false},
    Command{"demo",
        "  demo    The demo game end to end: pack releases 1.0.0 and 1.0.1 (signed), serve 1.0.1 on a\n"
        "          free loopback port, update a fresh data folder from 1.0.0, play the game, summarise.\n"
        "            --work DIR             keep the releases, keys and data folder here (an earlier\n"
        "                                   demo's files there are removed first; default: a temporary\n"
        "                                   folder, removed at the end)\n"
        "            --frames N             stop the run after N frames (default 1800)\n",
        false},
    Command{"api",
        "  api     Write the script API assembly that game scripts compile against.\n"
        "            --out DIR              writes DIR/Velmora.dll (docs/scripting.md)\n",
        false},
};

// Puts a space before each name, so the names a and b would give "Settings: a b" and a newline;
// with no names, "Settings:" stands alone.
std::string SettingNames() {
  std::string text = "Settings:";
  for (const auto& name : Engine::Settings::FieldNames()) text += " " + name;
  return text + "\n";
}

}  // namespace

std::string HelpText() {
  std::string text =
      "Usage: velmora <command> [options]\n"
      "       velmora <command> --help   (or -h) shows one command's options\n"
      "\n"
      "Commands:\n";
  // A new row in kCommands shows up here and in CommandHelp without further code.
  for (const Command& command : kCommands) text += command.help;
  // help has no row in the table, so its line is added by hand, and CommandHelp("help") finds
  // nothing.
  text += "  help    Show this text.\n\n" + SettingNames();
  return text;
}

// Compares names exactly, case included. For "keygen" the result is the usage line, a blank line
// and the row's text; for "run" another blank line and the settings follow. The row's text is
// converted to std::string because, up to C++23, a string and a string_view cannot be joined with
// +.
std::string CommandHelp(const std::string& name) {
  for (const Command& command : kCommands)
    if (command.name == name)
      return "Usage: velmora " + name + " [options]\n\n" + std::string(command.help) +
             (command.takesSettings ? "\n" + SettingNames() : "");
  // An unknown name gives an empty string, so callers can print the result without testing it.
  return {};
}

}  // namespace App
