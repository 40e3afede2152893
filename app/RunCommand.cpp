#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/CommandLine.h"
#include "app/Commands.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"

namespace App {

int RunCommand(const std::vector<std::string>& args) {
  CommandLine line(args);
  for (const auto& unknown : line.Unknown({"scene", "frames", "fixed-step", "settings", "set"})) {
    std::cerr << "velmora run: unknown option " << unknown << "\n" << HelpText();
    return 2;
  }
  auto settings = Engine::Settings::Load(line.Value("settings").value_or(""), line.Values("set"));
  if (!settings) return 2;

  int64_t frames = 0;
  if (auto text = line.Value("frames")) {
    char* end = nullptr;
    frames = std::strtoll(text->c_str(), &end, 10);
    if (*end != '\0' || frames < 0) {
      std::cerr << "velmora run: --frames expects a whole number, not \"" << *text << "\"\n";
      return 2;
    }
  }
  std::unique_ptr<Engine::Clock> clock;
  if (auto step = line.Value("fixed-step")) {
    char* end = nullptr;
    double seconds = std::strtod(step->c_str(), &end);
    if (*end != '\0' || !(seconds > 0)) {
      std::cerr << "velmora run: --fixed-step expects seconds above 0, not \"" << *step << "\"\n";
      return 2;
    }
    clock = std::make_unique<Engine::SteppingClock>(seconds);
  } else {
    clock = std::make_unique<Engine::RealClock>(settings->frameRate);
  }

  settings->ApplyToDevice();
  Engine::Preferences::Open(settings->preferencesPath());
  Engine::Settings::Install(*settings);
  Engine::World::Reset(std::move(clock));
  RegisterAppTypes();

  std::string scene = line.Value("scene").value_or("Hello");
  if (!Engine::SceneManager::IsRegistered(scene)) {
    if (!std::filesystem::is_regular_file(scene)) {
      std::cerr << "velmora run: no built-in scene and no file named \"" << scene << "\"\n";
      return 2;
    }
    Engine::SceneManager::RegisterFile(scene, scene);
  }
  if (!Engine::SceneManager::LoadSceneNow(scene)) return 1;

  int64_t ran = Engine::World::Get().Run(frames);
  Engine::Log::InfoFormat("velmora: {0} frames in {1:f2} s of engine time", ran, Engine::Time::time());
  Engine::World::Reset();
  Engine::Preferences::Close();
  return 0;
}

}  // namespace App
