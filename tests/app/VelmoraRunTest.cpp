// Runs the real `velmora` executable and checks what a user sees.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/ImageDecoder.h"
#include "engine/render/Texture2D.h"
#include "tests/support/RunVelmora.h"

namespace {

using Velmora::Testing::RunVelmora;

// Gives the tests a scratch folder that exists before the test body starts and is deleted after
// it, even when an ASSERT has ended the body early. Scenes, settings, input files and preferences
// go in there, and the executable is told about them through its command line.
class VelmoraRunTest : public ::testing::Test {
 protected:
  std::filesystem::path folder = Velmora::Testing::TestFolder("run");
  void SetUp() override { std::filesystem::create_directories(folder); }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // The stream is a temporary, so the file is flushed and closed before the path is returned and a
  // child process can open it. An existing file is overwritten. A missing parent folder is not
  // created: a name such as "data/levels.dat" needs its folder made first.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(folder / name) << text;
    return (folder / name).string();
  }
  // Starts with a space so that it can be appended to a finished argument string. The preferences
  // land in the test's folder, so they vanish with it and do not carry over into another test.
  std::string Prefs() { return " --set preferencesFile=" + (folder / "prefs.json").string(); }
};

TEST_F(VelmoraRunTest, BuiltInSceneRunsUntilItQuits) {
  // Start at 0.125 s asks to quit 2 s later: frame 17 at 2.125 s.
  auto result = RunVelmora("run --scene Hello --fixed-step 0.125" + Prefs());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Hello from Velmora (Main)"), std::string::npos) << result.output;
  // The time is frames times the fixed step: 17 * 0.125 = 2.125, shown with two decimals as 2.13.
  EXPECT_NE(result.output.find("17 frames in 2.13 s"), std::string::npos) << result.output;
}

TEST_F(VelmoraRunTest, WithoutASceneTheAppStartsWithItsUpdate) {
  // As on a phone: the update scene first. Nothing is packaged here, so it fails at once.
  auto result = RunVelmora("run --fixed-step 0.1 --frames 50 --set packagedFolder=" + (folder / "packaged").string() +
                           " --set dataFolder=" + (folder / "data").string() + Prefs());
  // A failed update is exit code 1; code 2 is what the invocation tests below expect for bad
  // arguments.
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("[update] panel wait: Checking for updates"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("velmora run: update failed: "), std::string::npos) << result.output;
}

TEST_F(VelmoraRunTest, SceneFileRunsForTheGivenFrames) {
  std::string scene = Write("s.json", R"({"objects": [{"name": "Main", "behaviours": [
      {"type": "App.Greeter", "fields": {"message": "from a file", "interval": 10}}]}]})");
  auto result = RunVelmora("run --scene " + scene + " --frames 3 --fixed-step 0.5" + Prefs());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("from a file"), std::string::npos);
  // The run ends by its frame count here, not by a quit from the scene: 3 * 0.5 = 1.5 s.
  EXPECT_NE(result.output.find("3 frames in 1.50 s"), std::string::npos) << result.output;
}

TEST_F(VelmoraRunTest, BrokenPartsOfASceneAreReportedAndTheRestRuns) {
  // The unknown type stands first in the same list as the greeter, so the greeting proves that
  // loading went on past the bad entry and did not drop the whole object.
  std::string scene = Write("s.json", R"({"objects": [{"name": "Main", "behaviours": [
      {"type": "No.Such"}, {"type": "App.Greeter", "fields": {"message": "still here"}}]}]})");
  auto result = RunVelmora("run --scene " + scene + " --frames 2 --fixed-step 0.1" + Prefs());
  // A scene that loads only in part still counts as a successful run; the report in the output is
  // the only sign of it.
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("object \"Main\": names the unknown behaviour type \"No.Such\""), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("still here"), std::string::npos);
}

TEST_F(VelmoraRunTest, FilesAKilledRunLeftHalfWrittenAreRemovedAtStart) {
  namespace fs = std::filesystem;
  const fs::path data = folder / "data";
  // Write cannot create folders, so both levels must exist before the loops below fill them.
  fs::create_directories(data / "WebCache");
  // Covers the places that are swept: the folder of the preferences file, the data folder and
  // WebCache inside it. The names end in a temporary suffix with a number, in the partial suffix,
  // or in both, one after the other.
  const std::vector<std::string> left = {"prefs.json.velmora-tmp-31337", "data/update.txt.velmora-tmp-42",
                                         "data/WebCache/bg.png.velmora-tmp-7", "data/levels.dat.velmora-partial",
                                         "data/levels.dat.des.velmora-partial.velmora-tmp-9"};
  // Near misses that must survive: a suffix that ends in a word instead of a number, another style
  // of temporary name, and the finished files "levels.dat" and "update.txt" whose leftovers lie
  // right beside them.
  const std::vector<std::string> kept = {"thesis.txt", "notes.velmora-tmp-draft", "data/levels.dat",
                                         "data/update.txt", "data/update.txt.tmp12345"};
  for (const auto& name : left) Write(name, "cut off");
  for (const auto& name : kept) Write(name, "kept");
  // An empty scene leaves the start of the run as the only thing under test.
  std::string scene = Write("s.json", R"({"objects": []})");
  auto result = RunVelmora("run --scene " + scene + " --frames 1 --set dataFolder=" + data.string() + Prefs());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  for (const auto& name : left) EXPECT_FALSE(fs::exists(folder / name)) << name << "\n" << result.output;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name << "\n" << result.output;
}

TEST_F(VelmoraRunTest, BadInvocationsExitWithAClearMessage) {
  // The files are written while this table is being initialised, so they exist before the first
  // run. Bad arguments and bad settings give 2; a scene file that is found but cannot be parsed
  // gives 1. The two frameRate values fail differently: 1e400 is too large even for a double,
  // while 3.3e21 fits a double but not the allowed range.
  struct Case {
    std::string args;
    int exitCode;
    std::string message;
  } cases[] = {
      {"run --scene " + (folder / "missing.json").string(), 2, "no built-in scene and no file"},
      {"run --frames ten", 2, "--frames expects a whole number"},
      {"run --colour red", 2, "unknown option --colour"},
      {"run --scene " + Write("bad.json", "{oops"), 1, "not valid JSON"},
      {"run --settings " + Write("huge.json", R"({"frameRate": 1e400})"), 2,
       "\"frameRate\" must be a whole number from 1 to 2147483647"},
      {"run --set frameRate=3.3e21", 2, "\"frameRate\" must be a whole number from 1 to 2147483647"},
      {"launch", 2, "unknown command \"launch\""},
      {"--help", 0, "run "},
  };
  for (const auto& c : cases) {
    // The preferences option follows even "launch" and "--help", and the message expected is still
    // the one for the case itself.
    auto result = RunVelmora(c.args + Prefs());
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.args << "\n" << result.output;
  }
}

// A folder or a pipe named where a file is expected is refused before it is
// read (a pipe would hang the read, a folder used to abort the run).
TEST_F(VelmoraRunTest, AFolderOrAPipeWhereAFileIsExpectedIsOneClearError) {
  const std::string dir = (folder / "dir").string();
  const std::string pipe = (folder / "pipe").string();
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(folder / "content");
  // Without the pipe its case below would only test a missing file, so the test stops here if it
  // cannot be made. Nobody opens the pipe for writing, which is why a plain open for reading would
  // block.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Ends in a space because each pack case appends its options directly. The content folder
  // exists, so the path under test is what pack has to complain about.
  const std::string pack = "pack --content " + (folder / "content").string() + " --version 1 ";
  // The exit code depends on the option: a bad settings path is 2 for both run and pack, a bad
  // layout or signing key is 1.
  struct Case {
    std::string args;
    int exitCode;
    std::string message;
  } cases[] = {
      {"run --frames 1 --settings " + dir, 2, dir + " is a folder, not a file"},
      {"run --frames 1 --settings " + pipe, 2, pipe + " is not a regular file"},
      {pack + "--out " + (folder / "out").string() + " --layout " + dir, 1, dir + " is a folder, not a file"},
      {pack + "--release " + (folder / "release").string() + " --sign-key " + dir, 1,
       "signing key: " + dir + " is a folder, not a file"},
      {pack + "--out " + (folder / "out").string() + " --settings " + dir, 2, dir + " is a folder, not a file"},
  };
  for (const auto& c : cases) {
    auto result = RunVelmora(c.args + Prefs());
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args << "\n" << result.output;
    size_t found = 0;
    // Counts the message by searching again from one character past the last match. A count of 2
    // would mean that the same error was reported at two levels.
    for (size_t at = result.output.find(c.message); at != std::string::npos; at = result.output.find(c.message, at + 1))
      ++found;
    EXPECT_EQ(found, 1u) << c.args << "\n" << result.output;
  }
}

}  // namespace

// A button on an overlay canvas, and an object its click shows: the greeting says it was clicked.
constexpr const char* kButtonScene = R"({"objects": [
  {"id": 1, "name": "UI", "behaviours": [{"type": "Engine.UI.Canvas"}], "children": [
    {"id": 2, "name": "Play", "rect": {"anchoredPosition": [0, 0], "sizeDelta": [200, 80]},
     "behaviours": [{"type": "Engine.UI.Image"},
                    {"type": "Engine.UI.Button", "fields": {"onClick": [{"target": 3, "method": "SetActive", "argument": true}]}}]}]},
  {"id": 3, "name": "Clicked", "active": false,
   "behaviours": [{"type": "App.Greeter", "fields": {"message": "the button was clicked", "interval": 100}}]}]})";

TEST_F(VelmoraRunTest, AnInputFileClicksAButtonThroughThePointerEventSystem) {
  std::string scene = Write("s.json", kButtonScene);
  // The screen is 800x600: the button spans 300..500 x 260..340. The first click misses it.
  std::string input = Write("input.jsonl", "// a miss, then a hit\n"
                                           "{\"frame\": 2, \"click\": {\"x\": 100, \"y\": 100}}\n"
                                           "{\"time\": 0.5, \"click\": {\"x\": 400, \"y\": 300}}\n");
  // Ten frames of 0.1 s make 1 s, which covers both the click at frame 2 and the one at 0.5 s. The
  // screen size is fixed because the button is placed relative to the screen: 400 is the middle of
  // 800, give or take half of the width 200.
  auto result = RunVelmora("run --scene " + scene + " --input " + input +
                           " --frames 10 --fixed-step 0.1 --set screenWidth=800 --set screenHeight=600" + Prefs());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The name in brackets is the greeter's object, so this shows that the click reached the button
  // and that its onClick switched on object 3.
  EXPECT_NE(result.output.find("the button was clicked (Clicked)"), std::string::npos) << result.output;

  // The counterpart: the same scene with only the miss must stay silent. Otherwise the greeting
  // above could have come without any hit.
  std::string missOnly = Write("miss.jsonl", "{\"frame\": 2, \"click\": {\"x\": 100, \"y\": 100}}\n");
  result = RunVelmora("run --scene " + scene + " --input " + missOnly +
                      " --frames 10 --fixed-step 0.1 --set screenWidth=800 --set screenHeight=600" + Prefs());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("the button was clicked"), std::string::npos) << result.output;
}

TEST_F(VelmoraRunTest, AMalformedInputFileLineIsOneErrorNamingTheLine) {
  std::string scene = Write("s.json", kButtonScene);
  std::string input = Write("input.jsonl", "{\"frame\": 2, \"click\": {\"x\": 1, \"y\": 1}}\n\n"
                                           "{\"frame\": 3, \"key\": \"NoSuchKey\"}\n");
  auto result = RunVelmora("run --scene " + scene + " --input " + input + " --frames 3" + Prefs());
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_NE(result.output.find("velmora run: input file " + input +
                               " line 3: names no key code the engine knows: \"NoSuchKey\""),
            std::string::npos)
      << result.output;
}

namespace {

// A camera clearing to red under a canvas with a green image on its left half.
class VelmoraScreenshotTest : public VelmoraRunTest {
 protected:
  // The image's anchors run from 0 to 0.5 across and over the full height. On a screen 40 wide it
  // covers x from 0 to 20, and the rest shows the camera's clear colour.
  std::string Scene() {
    return Write("shot.json", R"({"objects": [
      {"name": "Camera", "behaviours": [{"type": "Engine.Camera",
        "fields": {"clearFlags": "SolidColor", "backgroundColor": [1, 0, 0, 1]}}]},
      {"name": "Canvas", "rect": {}, "behaviours": [{"type": "Engine.UI.Canvas"}], "children": [
        {"name": "Left", "rect": {"anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0]},
         "behaviours": [{"type": "Engine.UI.Image", "fields": {"color": [0, 1, 0, 1]}}]}]}]})");
  }
  // The decoder's error text is dropped, so a caller has to test the pointer before using the
  // picture.
  static std::shared_ptr<Engine::Texture2D> ReadPng(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. The stream
    // buffer iterators copy raw bytes without skipping whitespace, which a PNG needs.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    return Engine::DecodeImage(bytes, error);
  }
};

TEST_F(VelmoraScreenshotTest, EachScreenshotIsWhatTheScreenShowsAtItsFrame) {
  const std::string shot1 = (folder / "one.png").string(), shot2 = (folder / "two.png").string();
  // One run takes both pictures, at its first and its last frame, so frames are counted from 1 and
  // the last one is included.
  auto result = RunVelmora("run --scene " + Scene() + " --frames 3 --fixed-step 0.1 --set screenWidth=40" +
                           " --set screenHeight=30 --screenshot 1:" + shot1 + " --screenshot 3:" + shot2 + Prefs());
  ASSERT_EQ(result.exitCode, 0) << result.output;
  for (const std::string& file : {shot1, shot2}) {
    auto picture = ReadPng(file);
    ASSERT_TRUE(picture) << file;
    EXPECT_EQ(picture->width(), 40);
    EXPECT_EQ(picture->height(), 30);
    // Row 15 is half the height, so the check holds whether rows are counted from the top or the
    // bottom. Channels of 0 and 1 survive 8-bit storage exactly, which allows a comparison without
    // tolerance.
    EXPECT_EQ(picture->GetPixel(5, 15), (Engine::Color{0, 1, 0, 1})) << file;   // the image on the left
    EXPECT_EQ(picture->GetPixel(35, 15), (Engine::Color{1, 0, 0, 1})) << file;  // the camera's clear on the right
  }
}

TEST_F(VelmoraScreenshotTest, AScreenshotTheRunNeverReachesOrCannotReadIsAnError) {
  auto late = RunVelmora("run --scene " + Scene() + " --frames 2 --fixed-step 0.1 --screenshot 5:" +
                         (folder / "late.png").string() + Prefs());
  // The arguments were well formed and the run took place, so this is 1 and not 2.
  EXPECT_EQ(late.exitCode, 1) << late.output;
  EXPECT_NE(late.output.find("the run ended before frame 5"), std::string::npos) << late.output;
  EXPECT_FALSE(std::filesystem::exists(folder / "late.png"));

  // In order: no frame number, frame 0 although counting starts at 1, a frame that is no number,
  // and an empty file name.
  for (const char* bad : {"x.png", "0:x.png", "two:x.png", "3:"}) {
    auto result = RunVelmora("run --scene " + Scene() + " --frames 1 --screenshot " + std::string(bad) + Prefs());
    EXPECT_EQ(result.exitCode, 2) << bad << "\n" << result.output;
    EXPECT_NE(result.output.find("--screenshot expects FRAME:FILE.png"), std::string::npos) << result.output;
  }
}

TEST_F(VelmoraScreenshotTest, WithoutAGraphicsContextTheRunSaysSoOnceAndGoesOnUnlessAskedForPictures) {
  // Mesa finds no driver to draw with.
  ::setenv("LIBGL_DRIVERS_PATH", (folder / "no drivers").c_str(), 1);
  // Both runs finish before the variable is unset and before anything is checked, so a failing
  // ASSERT cannot leave it set for later tests in this process.
  auto plain = RunVelmora("run --scene " + Scene() + " --frames 2 --fixed-step 0.1" + Prefs());
  auto pictures = RunVelmora("run --scene " + Scene() + " --frames 2 --fixed-step 0.1 --screenshot 1:" +
                             (folder / "x.png").string() + Prefs());
  ::unsetenv("LIBGL_DRIVERS_PATH");
  EXPECT_EQ(plain.exitCode, 0) << plain.output;
  const std::string line = "velmora run: no graphics context, nothing is drawn: ";
  // Must be an ASSERT: if the line were missing, npos + 1 would wrap to 0 and the next search
  // would start from the beginning.
  ASSERT_NE(plain.output.find(line), std::string::npos) << plain.output;
  EXPECT_EQ(plain.output.find(line, plain.output.find(line) + 1), std::string::npos) << "one line only";
  EXPECT_NE(plain.output.find("2 frames in 0.20 s"), std::string::npos) << plain.output;
  // The same missing context is fatal once a picture is asked for, since the run could not deliver
  // it.
  EXPECT_EQ(pictures.exitCode, 1) << pictures.output;
  EXPECT_NE(pictures.output.find("velmora run: no graphics context to take --screenshot with: "), std::string::npos)
      << pictures.output;
  EXPECT_FALSE(std::filesystem::exists(folder / "x.png"));
}

}  // namespace
