// `velmora demo`: the whole story in one process. It writes the demo game's two
// releases (demo/DemoContent.h) into a work folder, makes a signing key, starts
// the dev update server on a free loopback port, packs 1.0.0 as the packaged
// folder and a signed 1.0.1 for the server (both naming that port), and starts
// the app as a phone would: the built-in Update scene on a fresh data folder,
// which hands over to Main, whose Enter loads the downloaded script; the script
// plays its part and quits. A timed input file clicks the lobby's play button,
// as a player would. The summary at the end comes from the log: the
// update's downloads and every "[game ...]" line of the script; and from the
// capture output, what was heard when the script changed the music. With
// --screenshots DIR it writes what a player saw: first the error panel of a
// start while the server is down, then the update in progress and the lobby.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/CommandLine.h"
#include "app/Commands.h"
#include "demo/DemoContent.h"
#include "engine/audio/AudioSystem.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/World.h"
#include "engine/ui/Slider.h"
#include "tools/DevServer.h"
#include "tools/Packer.h"
#include "tools/ReleaseSigner.h"

namespace App {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPackaged = "1.0.0";
constexpr std::string_view kServed = "1.0.1";
constexpr std::string_view kGamePrefix = "[game ";
constexpr std::string_view kDownloaded = "download complete: ";
constexpr std::string_view kPackagedFiles = "packaged";    // DemoFile::release of the packaged folder's own files
constexpr std::string_view kMusicChange = "music fades to ";  // the script's line when it changes the music
constexpr std::string_view kQuit = "Quit ";

// What the capture output heard around a change of music at engine time `at`:
// the tone and loudness before it and after the fade (2 x 0.5 s), and when the
// old tone had fallen to half its loudness.
struct MusicChange {
  double hzBefore = 0, rmsBefore = 0, hzAfter = 0, rmsAfter = 0;
  double halfAfter = -1;  // seconds after the change; -1: never
};

std::vector<float> Left(const std::vector<float>& stereo) {
  std::vector<float> out;
  for (size_t i = 0; i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}
double Rms(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}
// From the rising zero crossings.
double Frequency(const std::vector<float>& samples) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  return crossings < 2 ? 0 : (crossings - 1) * Engine::AudioSystem::kSampleRate / (last - first);
}

MusicChange HearMusicChange(double at) {
  const Engine::AudioSystem& audio = Engine::AudioSystem::Get();
  MusicChange heard;
  const auto before = Left(audio.Captured(at - 0.4, 0.4));
  const auto after = Left(audio.Captured(at + 1.2, 0.4));
  heard.hzBefore = Frequency(before);
  heard.rmsBefore = Rms(before);
  heard.hzAfter = Frequency(after);
  heard.rmsAfter = Rms(after);
  constexpr double kWindow = 0.01;
  for (double t = at; t < at + 1; t += kWindow)
    if (Rms(Left(audio.Captured(t, kWindow))) <= heard.rmsBefore / 2) {
      heard.halfAfter = t - at;
      break;
    }
  return heard;
}

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// What the run logged that the summary needs.
class DemoRecord : public Engine::LogSink {
 public:
  DemoRecord() { Engine::Log::AddSink(this); }
  ~DemoRecord() override { Engine::Log::RemoveSink(this); }
  DemoRecord(const DemoRecord&) = delete;
  DemoRecord& operator=(const DemoRecord&) = delete;

  void Write(const Engine::LogLine& line) override {
    const std::string& text = line.text;
    if (text.starts_with(kGamePrefix)) {
      const size_t end = text.find("] ");
      if (end == std::string::npos) return;
      release = text.substr(kGamePrefix.size(), end - kGamePrefix.size());
      steps.push_back((line.level == Engine::LogLevel::Info ? "" : "(" + std::string(LogLevelName(line.level)) + ") ") +
                      text.substr(end + 2));
      if (steps.back().starts_with(kMusicChange)) musicChangedAt = Engine::Time::timeAsDouble();
      // While the run's world lives, its capture output still holds the change.
      if (steps.back().starts_with(kQuit) && musicChangedAt >= 0 &&
          Engine::AudioSystem::Get().output() == Engine::AudioOutput::Capture)
        music = HearMusicChange(musicChangedAt);
    } else if (auto at = text.find(kDownloaded); at != std::string::npos) {
      downloads.push_back(text.substr(at + kDownloaded.size()));
    }
  }

  bool HasStep(std::string_view start) const {
    return std::any_of(steps.begin(), steps.end(), [&](const std::string& step) { return step.starts_with(start); });
  }

  std::string release;                 // of the script that ran
  std::vector<std::string> steps;      // the script's lines without their prefix
  std::vector<std::string> downloads;  // file names
  double musicChangedAt = -1;          // engine time of the script's change of music
  std::optional<MusicChange> music;    // measured when the script quit, from the capture output
};

// The pictures of --screenshots, each taken at the end of a frame that shows
// what it is of.
class DemoPictures {
 public:
  explicit DemoPictures(fs::path folder) : folder_(std::move(folder)) {}

  // Each frame of the update-and-play run. The update picture is the first
  // frame whose bar is part-filled, else the last frame the bar was shown;
  // the lobby's is the frame after the game started its view.
  void WhilePlaying(const DemoRecord& record) {
    if (!updateFixed_ && Engine::SceneObject::Find("Update/LoadingPanel")) {
      const Engine::SceneObject* bar = Engine::SceneObject::Find("Update/LoadingPanel/Bar");
      const Engine::Slider* slider = bar ? bar->GetBehaviour<Engine::Slider>() : nullptr;
      const float value = slider ? slider->value() : 0;
      update_ = Engine::Renderer::CaptureScreen();
      updateFixed_ = value > 0 && value < 1;
    }
    if (!lobbyTaken_ && record.HasStep("StartView LobbyView") && ++framesInLobby_ == 2) {
      lobbyTaken_ = true;
      Write(Engine::Renderer::CaptureScreen(), "lobby.png");
    }
  }
  // Each frame of the run with the server down: the first frame of the error panel ends it.
  void WhileOffline() {
    if (errorTaken_ || !Engine::SceneObject::Find("Update/ErrPanel")) return;
    errorTaken_ = true;
    Write(Engine::Renderer::CaptureScreen(), "error.png");
    Engine::World::Get().RequestQuit();
  }

  // Writes the update picture; false after naming every picture that is missing.
  bool Finish() {
    Write(update_, "update.png");
    if (!updateWritten_) std::cerr << "velmora demo: no picture of the update in progress (update.png)\n";
    if (!lobbyTaken_) std::cerr << "velmora demo: no picture of the lobby (lobby.png)\n";
    if (!errorTaken_) std::cerr << "velmora demo: no picture of the error panel (error.png)\n";
    return updateWritten_ && lobbyTaken_ && errorTaken_ && !failed_;
  }

 private:
  void Write(const std::shared_ptr<Engine::Texture2D>& picture, const char* name) {
    const bool written = picture && Engine::Renderer::WritePng(*picture, (folder_ / name).string());
    if (!written) failed_ = true;
    if (written && std::string_view(name) == "update.png") updateWritten_ = true;
  }

  fs::path folder_;
  std::shared_ptr<Engine::Texture2D> update_;
  bool updateFixed_ = false, updateWritten_ = false, lobbyTaken_ = false, errorTaken_ = false, failed_ = false;
  int framesInLobby_ = 0;
};

bool WriteBytes(const fs::path& file, std::span<const uint8_t> bytes) {
  try {
    fs::create_directories(file.parent_path());
    Engine::WriteFileAtomically(file, bytes);
    return true;
  } catch (const std::exception& error) {
    std::cerr << "velmora demo: cannot write " << file.string() << ": " << error.what() << std::endl;
    return false;
  }
}

bool WriteText(const fs::path& file, std::string_view text) {
  return WriteBytes(file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// Where a release's content is written out for the packer.
fs::path ContentFolder(const fs::path& work, std::string_view release) {
  return work / ("content-" + std::string(release));
}

// A fresh folder under the system's temporary folder.
fs::path MakeTemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "velmora-demo-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

bool Pack(Velmora::Tools::PackOptions options, const std::string& url) {
  options.texts.updateURL = url + "version";
  options.texts.downloadRoot = url + "files/";
  return Velmora::Tools::PackRelease(options).ok();
}

}  // namespace

int DemoCommand(const std::vector<std::string>& args) {
  CommandLine line(args);
  if (const auto exitCode = line.Check("demo", {"work", "frames", "window", "screenshots"})) return *exitCode;
  // Enough for the update and the game at 30 frames a second; a run that hangs still ends.
  const std::string frames = line.Value("frames").value_or("1800");
  if (frames.empty() || frames.find_first_not_of("0123456789") != std::string::npos) {
    std::cerr << "velmora demo: --frames expects a whole number, not \"" << frames << "\"\n";
    return 2;
  }
  fs::path work;
  bool temporary = !line.Value("work");
  if (temporary) {
    work = MakeTemporaryFolder();
    if (work.empty()) {
      std::cerr << "velmora demo: cannot make a temporary folder" << std::endl;
      return 1;
    }
  } else {
    work = *line.Value("work");
    // A fresh start every time: the data folder above all must not hold an earlier run's files.
    std::error_code error;
    for (const fs::path& old : {ContentFolder(work, kPackaged), ContentFolder(work, kServed), work / "packaged",
                                work / "release", work / "data", work / "keys", work / "prefs.json"})
      fs::remove_all(old, error);
  }
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code error;
      if (!folder.empty()) fs::remove_all(folder, error);
    }
  } cleanup{temporary ? work : fs::path()};

  std::cout << "== velmora demo in " << work.string() << std::endl;
  for (const Velmora::Demo::DemoFile& file : Velmora::Demo::DemoFiles())
    if (file.release != kPackagedFiles && !WriteBytes(ContentFolder(work, file.release) / file.path, file.bytes))
      return 1;
  if (!WriteText(work / "layout.json", Velmora::Demo::DemoLayout())) return 1;

  std::string error;
  if (!Velmora::Tools::WriteReleaseKeyPair(work / "keys", error)) {
    std::cerr << "velmora demo: " << error << std::endl;
    return 1;
  }

  std::cout << "== the update server" << std::endl;
  std::error_code ignored;
  fs::create_directories(work / "release", ignored);  // DevServer::Start names the problem
  Velmora::Tools::DevServerOptions serverOptions;
  serverOptions.release = work / "release";
  serverOptions.log = [](const std::string& text) { std::cout << ("[server] " + text + "\n") << std::flush; };
  auto server = Velmora::Tools::DevServer::Start(serverOptions, error);
  if (!server) {
    std::cerr << "velmora demo: " << error << std::endl;
    return 1;
  }
  server->Note("listening on " + server->url());

  std::cout << "== packing release " << kPackaged << " (packaged) and " << kServed << " (served, signed)" << std::endl;
  Velmora::Tools::PackOptions packaged;
  packaged.content = ContentFolder(work, kPackaged);
  packaged.layout = work / "layout.json";
  packaged.out = work / "packaged";
  packaged.version = kPackaged;
  Velmora::Tools::PackOptions served = packaged;
  served.content = ContentFolder(work, kServed);
  served.out.clear();
  served.release = work / "release";
  served.previous = packaged.out;
  served.signKey = work / "keys" / Velmora::Tools::kPrivateKeyFile;
  served.version = kServed;
  if (!Pack(packaged, server->url()) || !Pack(served, server->url())) {
    std::cerr << "velmora demo: packing the demo's releases failed" << std::endl;
    return 1;
  }
  // Files the app ships beside its data files (the intro video).
  for (const Velmora::Demo::DemoFile& file : Velmora::Demo::DemoFiles())
    if (file.release == kPackagedFiles && !WriteBytes(packaged.out / file.path, file.bytes)) return 1;

  // The player: clicks on the lobby's play button (at the screen's centre, 100 pixels
  // down) every third frame, through the input state and the pointer event system.
  // Until the lobby is shown the clicks hit nothing; the game gives up long before the last.
  std::string clicks;
  const int64_t lastClick = std::min<int64_t>(std::strtoll(frames.c_str(), nullptr, 10), 6000);
  for (int64_t frame = 3; frame <= lastClick; frame += 3)
    clicks += "{\"frame\": " + std::to_string(frame) + ", \"click\": {\"x\": 640, \"y\": 260}}\n";
  // And with a second finger on the lobby's list of levels (its window spans 210..510 at x 240):
  // every 6 frames a quick drag two items up, then a tap on the item near the window's top.
  for (int64_t frame = 2; frame <= lastClick; frame += 6)
    clicks += "{\"frame\": " + std::to_string(frame) +
              ", \"drag\": {\"from\": [240, 260], \"to\": [240, 380], \"frames\": 2, \"id\": 1}}\n"
              "{\"frame\": " + std::to_string(frame + 4) + ", \"tap\": {\"id\": 1, \"x\": 240, \"y\": 450}}\n";
  if (!WriteText(work / "input.jsonl", clicks)) return 1;

  std::optional<DemoPictures> pictures;
  if (auto folder = line.Value("screenshots")) {
    std::error_code made;
    fs::create_directories(*folder, made);
    if (made) {
      std::cerr << "velmora demo: cannot make " << *folder << ": " << made.message() << std::endl;
      return 1;
    }
    pictures.emplace(*folder);
  }
  const auto runArgs = [&] {
    return std::vector<std::string>{"--scene", "Update", "--frames", frames,
                                    "--set", "packagedFolder=" + packaged.out.string(),
                                    "--set", "dataFolder=" + (work / "data").string(),
                                    "--set", "preferencesFile=" + (work / "prefs.json").string(),
                                    "--set", "releasePublicKey=" + (work / "keys" / Velmora::Tools::kPublicKeyFile).string()};
  };

  if (pictures) {
    // The releases name this port, so the server comes back on it after a start
    // that finds it down: the update fails with the error panel, and the next
    // start, on the same data folder, updates as a player's retry would.
    std::cout << "== the app with the server down" << std::endl;
    server->Stop();
    RunCommand(runArgs(), [&] { pictures->WhileOffline(); });
    serverOptions.port = server->port();
    server = Velmora::Tools::DevServer::Start(serverOptions, error);
    if (!server) {
      std::cerr << "velmora demo: " << error << std::endl;
      return 1;
    }
    server->Note("listening again on " + server->url());
  }

  std::cout << "== the app: update, then the game" << std::endl;
  DemoRecord record;
  std::vector<std::string> playArgs = runArgs();
  // In a window the person at it clicks; headless, the input file does.
  if (line.Has("window"))
    playArgs.push_back("--window");
  else
    playArgs.insert(playArgs.end(), {"--input", (work / "input.jsonl").string()});
  const int ran = RunCommand(playArgs, [&] {
    if (pictures) pictures->WhilePlaying(record);
  });
  server->Stop();
  const bool picturesWritten = !pictures || pictures->Finish();

  std::string installed;
  if (auto bytes = Engine::ReadWholeFile(work / "data" / "update.txt")) {
    const auto manifest = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (manifest.is_object()) installed = manifest.value("version", "");
  }

  std::cout << "== what happened" << std::endl;
  std::string files;
  for (const auto& file : record.downloads) files += (files.empty() ? "" : ", ") + file;
  std::cout << "update: " << kPackaged << " -> " << (installed.empty() ? "(not installed)" : installed)
            << (files.empty() ? "" : ", downloaded and verified " + files) << std::endl;
  for (const auto& step : record.steps)
    if (!step.starts_with("Update ")) std::cout << "script " << record.release << ": " << step << std::endl;
  // The title tone (440 Hz) until the lobby opened, the lobby tone (660 Hz) after the fade.
  bool musicChanged = false;
  if (record.music) {
    const MusicChange& heard = *record.music;
    musicChanged = std::abs(heard.hzBefore - 440) < 10 && std::abs(heard.hzAfter - 660) < 10 && heard.halfAfter >= 0;
    std::cout << "music: " << Fixed(heard.hzBefore, 0) << " Hz at RMS " << Fixed(heard.rmsBefore, 3)
              << " until the lobby opened, half as loud " << Fixed(heard.halfAfter, 2) << " s later, then "
              << Fixed(heard.hzAfter, 0) << " Hz at RMS " << Fixed(heard.rmsAfter, 3) << std::endl;
  } else if (record.musicChangedAt >= 0) {
    musicChanged = true;  // heard on the audio device, not measured
  }

  std::vector<std::string> missing;
  if (installed != kServed) missing.push_back("release " + std::string(kServed) + " installed");
  if (record.release != kServed) missing.push_back("the script of release " + std::string(kServed));
  for (const char* step : {"Awake", "config ", "StartView MainView", "music Title",
                           "OnEvent OnEvent from Video (data video_started", "StartView LobbyView", "music fades to Lobby",
                           "asset trigger copied Spark into Runner (a copy of the template Spark)",
                           "OnEvent OnClick", "lobby lists ", "Selected level ", "OnMessage ",
                           "OnEvent OnEvent from Video (data video_end", "Quit "})
    if (!record.HasStep(step)) missing.push_back("script step \"" + std::string(step) + "\"");
  if (record.musicChangedAt >= 0 && !musicChanged) missing.push_back("the change of music heard");
  if (!picturesWritten) missing.push_back("the pictures of --screenshots");
  if (ran != 0 || !missing.empty()) {
    std::string list;
    for (const auto& what : missing) list += (list.empty() ? "" : ", ") + what;
    std::cerr << "velmora demo: failed" << (ran != 0 ? " (the run exited with " + std::to_string(ran) + ")" : "")
              << (list.empty() ? "" : "; missing: " + list) << std::endl;
    return 1;
  }
  std::cout << "velmora demo: done" << std::endl;
  return 0;
}

}  // namespace App
