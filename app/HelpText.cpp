#include "app/Commands.h"
#include "engine/platform/Settings.h"

namespace App {

std::string HelpText() {
  std::string text =
      "Usage: velmora <command> [options]\n"
      "\n"
      "Commands:\n"
      "  run     Start the engine on a scene and run frames.\n"
      "            --scene NAME|FILE      a built-in scene (default: Hello) or a scene file\n"
      "            --frames N             stop after N frames (default: run until the scene quits)\n"
      "            --fixed-step SECONDS   step engine time by a fixed amount, without pacing\n"
      "            --settings FILE        the settings file (JSON)\n"
      "            --set NAME=VALUE       override one setting (repeatable)\n"
      "  help    Show this text.\n"
      "\n"
      "Settings:";
  for (const auto& name : Engine::Settings::FieldNames()) text += " " + name;
  text += "\n";
  return text;
}

}  // namespace App
