#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>

#include <poll.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/CommandLine.h"
#include "app/Commands.h"
#include "engine/input/InputFile.h"
#include "engine/gpu/GraphicsContext.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Time.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "update/AutoUpdate.h"
#include "update/UpdateManifest.h"

namespace App {

namespace {

// The data files and describe files named by the last update answer the app
// accepted (kept in the preferences), empty when there is none readable.
std::set<std::string> FilesOfLastAnswer() {
  std::set<std::string> files;
  const auto answer = nlohmann::json::parse(Engine::Preferences::GetString(UpdateManifest::keyRemote), nullptr, false);
  if (!answer.is_object() || !answer.contains("list") || !answer["list"].is_array()) return files;
  for (const nlohmann::json& item : answer["list"]) {
    if (!item.is_object() || !item.contains("file") || !item["file"].is_string()) continue;
    const std::string file = item["file"].get<std::string>();
    files.insert(file);
    files.insert(file + ".des");
  }
  return files;
}

// Reports the update scene on the console of a headless run: every panel change
// and the progress line (at most ten times a second of engine time). On the error
// panel it presses try-again after `retryAfter` seconds, or when Enter is typed
// on a console; with neither it ends the run with the error. A failed update is
// never exit code 0: a run that ends on the error panel (--frames) fails too.
class UpdateConsole {
 public:
  explicit UpdateConsole(std::optional<double> retryAfter)
      : retryAfter_(retryAfter), interactive_(::isatty(STDIN_FILENO) == 1) {}

  // Once per frame, after the frame.
  void Poll() {
    AutoUpdate* updater = FindUpdater();
    if (updater && updater != watched_.get()) Watch(*updater);
    if (!watched_ || !failedAt_) return;
    if (retryAfter_ ? Engine::Time::time() - *failedAt_ >= *retryAfter_ : interactive_ && EnterTyped()) {
      failedAt_.reset();
      std::cout << "[update] try again" << std::endl;
      if (Engine::Button* button = TryAgainButton(*watched_); !button || !button->Press()) watched_->OnClickTryAgain();
    }
  }

  // Once the run is over, before the world goes.
  int Finish() {
    if (exitCode_ == 0 && watched_ && watched_->state() == AutoUpdate::State::Failed) Failed(*watched_);
    return exitCode_;
  }

 private:
  static AutoUpdate* FindUpdater() {
    for (Engine::SceneObject* root : Engine::World::Get().roots())
      if (auto* updater = root->GetBehaviourInChildren<AutoUpdate>(true)) return updater;
    return nullptr;
  }
  static Engine::Button* TryAgainButton(const AutoUpdate& updater) {
    return updater.errPanel ? updater.errPanel->GetBehaviourInChildren<Engine::Button>(true) : nullptr;
  }
  static bool EnterTyped() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) <= 0) return false;
    std::string line;
    return static_cast<bool>(std::getline(std::cin, line));
  }

  void Watch(AutoUpdate& updater) {
    watched_ = &updater;
    updater.onReport = [this](const std::string& panel, const std::string& text) {
      if (panel == "progress") {
        if (lastProgressAt_ && Engine::Time::time() - *lastProgressAt_ < 0.1) return;
        lastProgressAt_ = Engine::Time::time();
        std::cout << "[update] " << text << std::endl;
        return;
      }
      std::cout << "[update] panel " << panel << (text.empty() ? "" : ": " + text) << std::endl;
      if (panel != "error") return;
      failedAt_ = Engine::Time::time();
      if (retryAfter_) {
        std::cout << "[update] trying again in " << *retryAfter_ << " s" << std::endl;
      } else if (interactive_) {
        std::cout << "[update] press Enter to try again" << std::endl;
      } else {
        Failed(*watched_);
        Engine::World::Get().RequestQuit();
      }
    };
  }

  void Failed(const AutoUpdate& updater) {
    std::cerr << "velmora run: update failed: " << updater.failure() << std::endl;
    exitCode_ = 1;
  }

  std::optional<double> retryAfter_;
  bool interactive_;
  Engine::Ref<AutoUpdate> watched_;
  std::optional<float> failedAt_;
  std::optional<float> lastProgressAt_;
  int exitCode_ = 0;
};

// The pictures `--screenshot FRAME:FILE` asks for, taken after their frames are drawn.
class Screenshots {
 public:
  // False after printing the problem with an entry.
  bool Parse(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      const size_t colon = entry.find(':');
      const std::string number = entry.substr(0, colon);
      char* end = nullptr;
      const long long frame = std::strtoll(number.c_str(), &end, 10);
      if (colon == std::string::npos || colon == 0 || *end != '\0' || frame < 1 || colon + 1 == entry.size()) {
        std::cerr << "velmora run: --screenshot expects FRAME:FILE.png (FRAME a whole number from 1), not \"" << entry
                  << "\"\n";
        return false;
      }
      pending_.push_back({frame, entry.substr(colon + 1)});
    }
    return true;
  }
  bool empty() const { return pending_.empty(); }

  // Once per frame, after the frame was drawn.
  void Take() {
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->frame != Engine::Time::frameCount()) {
        ++it;
        continue;
      }
      auto picture = Engine::Renderer::CaptureScreen();
      if (!picture || !Engine::Renderer::WritePng(*picture, it->file)) failed_ = true;
      it = pending_.erase(it);
    }
  }

  // Once the run is over: 1 when a picture was not written or its frame never came.
  int Finish() const {
    for (const Shot& shot : pending_)
      std::cerr << "velmora run: the run ended before frame " << shot.frame << ", so \"" << shot.file
                << "\" was not written\n";
    return failed_ || !pending_.empty() ? 1 : 0;
  }

 private:
  struct Shot {
    int64_t frame;
    std::string file;
  };
  std::vector<Shot> pending_;
  bool failed_ = false;
};

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
  CommandLine line(args);
  if (const auto exitCode = line.Check("run", {"scene", "frames", "fixed-step", "settings", "set", "retry-after", "input", "screenshot"})) return *exitCode;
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
  std::optional<double> retryAfter;
  if (auto text = line.Value("retry-after")) {
    char* end = nullptr;
    double seconds = std::strtod(text->c_str(), &end);
    if (*end != '\0' || !(seconds >= 0)) {
      std::cerr << "velmora run: --retry-after expects seconds (0 or more), not \"" << *text << "\"\n";
      return 2;
    }
    retryAfter = seconds;
  }
  // What a person would do at the screen, read whole before anything runs.
  std::shared_ptr<Engine::InputFile> input;
  if (auto path = line.Value("input")) {
    auto loaded = Engine::InputFile::Load(*path);
    if (!loaded) {
      std::cerr << "velmora run: " << loaded.error() << "\n";
      return 2;
    }
    input = std::move(loaded.value());
  }
  Screenshots screenshots;
  if (!screenshots.Parse(line.Values("screenshot"))) return 2;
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
  // What a killed run left half-written in the data folder (the store sweeps its
  // own folder); a cut download of a file the last answer still lists stays, to be continued.
  Engine::RemoveTemporaryFiles(settings->dataFolder);
  Engine::Preferences::Open(settings->preferencesPath());
  const std::set<std::string> listed = FilesOfLastAnswer();
  AutoUpdate::RemoveLeftovers(settings->dataFolder,
                              [&listed](std::string_view name) { return listed.contains(std::string(name)); });
  Engine::Settings::Install(*settings);
  // The screen is drawn headless; without a context the run goes on without
  // drawing, unless it was asked for pictures.
  std::string graphicsError;
  auto graphics = Engine::GraphicsContext::CreateHeadless(Engine::Device::screenWidth(), Engine::Device::screenHeight(),
                                                          graphicsError);
  if (!graphics && !screenshots.empty()) {
    std::cerr << "velmora run: no graphics context to take --screenshot with: " << graphicsError << "\n";
    return 1;
  }
  if (!graphics) std::cerr << "velmora run: no graphics context, nothing is drawn: " << graphicsError << "\n";
  Engine::GraphicsContext::Install(std::move(graphics));
  Engine::World::Reset(std::move(clock));
  Engine::Renderer::Attach();
  RegisterAppTypes();
  Engine::Input::AddSource(input);

  // Without a scene the app starts as on a phone: the update scene, then the game.
  std::string scene = line.Value("scene").value_or("Update");
  if (!Engine::SceneManager::IsRegistered(scene)) {
    if (!std::filesystem::is_regular_file(scene)) {
      std::cerr << "velmora run: no built-in scene and no file named \"" << scene << "\"\n";
      return 2;
    }
    Engine::SceneManager::RegisterFile(scene, scene);
  }
  UpdateConsole console(retryAfter);
  Engine::World::Get().AddFrameHook(Engine::FramePhase::AfterFrame, [&console] { console.Poll(); });
  Engine::World::Get().AddFrameHook(Engine::FramePhase::AfterFrame, [&screenshots] { screenshots.Take(); });
  if (!Engine::SceneManager::LoadSceneNow(scene)) return 1;
  console.Poll();  // the update scene reports from its first frame on

  int64_t ran = Engine::World::Get().Run(frames);
  Engine::Log::InfoFormat("velmora: {0} frames in {1:f2} s of engine time", ran, Engine::Time::time());
  int exitCode = console.Finish();
  if (const int shotsCode = screenshots.Finish(); exitCode == 0) exitCode = shotsCode;
  Engine::World::Reset();
  Engine::Preferences::Close();
  return exitCode;
}

}  // namespace App
