// Runs `velmora pack` as a release engineer would and checks what comes out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/AssetCollection.h"
#include "core/utils/JsonUtil.h"
#include "engine/anim/SkeletonData.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/ImageDecoder.h"
#include "engine/assets/Sprite.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/Texture2D.h"
#include "tests/support/RunVelmora.h"

namespace {

namespace fs = std::filesystem;

using Velmora::Testing::ReadFile;
using Velmora::Testing::RunVelmora;

// Fixture for tests that run `velmora pack` through RunVelmora on a scratch folder. SetUp lays
// down a small content folder, Write adds input files, and Pack only builds the argument string,
// so a test can extend it before running it. The checks then read the exit code, the printed
// output and the files left in `out`.
class VelmoraPackTest : public ::testing::Test {
 protected:
  // Must stay declared before `content` and `out`: members are initialised in declaration order,
  // and both paths are built from this one.
  fs::path folder = Velmora::Testing::TestFolder("pack");
  fs::path content = folder / "content";
  fs::path out = folder / "out";

  // Clears first as well as in TearDown, since a run that was killed leaves its files behind.
  // `out` is not created here, so any manifest found in it comes from the test's own commands.
  void SetUp() override {
    fs::remove_all(folder);
    Write("content/Configs/a.json", R"({"a": 1})");
    Write("content/Configs/b.txt", "bee");
  }
  void TearDown() override { fs::remove_all(folder); }
  // Creates missing parent folders, replaces an existing file and returns the full path, ready to
  // be spliced into a command line. The temporary stream closes at the end of its statement, so
  // the text is on disk before the path is returned.
  std::string Write(const std::string& name, const std::string& text) {
    fs::create_directories((folder / name).parent_path());
    std::ofstream(folder / name) << text;
    return (folder / name).string();
  }
  // `more` is appended directly after the version, so it must begin with a space: " --base64"
  // gives "--version 2.0.1 --base64".
  std::string Pack(const std::string& more = {}) {
    return "pack --content " + content.string() + " --out " + out.string() + " --version 2.0.1" + more;
  }
};

TEST_F(VelmoraPackTest, PacksAContentFolderIntoARelease) {
  // The layout lies beside the content folder, not in it, so it is not packed as an asset.
  const std::string layout = Write("layout.json", R"({"bundles": [{"folder": "Configs"}]})");
  auto result = RunVelmora(Pack(" --layout " + layout + " --tag beta --word Loading --word Almost"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("bundle app/configs: 2 assets"), std::string::npos) << result.output;
  // The layout names one folder, yet two bundles are expected: the data file holds another one
  // besides app/configs.
  EXPECT_NE(result.output.find("data file res.dat: 2 bundles"), std::string::npos) << result.output;

  const auto manifest = nlohmann::json::parse(ReadFile(out / "update.txt"));
  EXPECT_EQ(manifest["version"], "2.0.1");
  EXPECT_EQ(manifest["tag"], "beta");
  EXPECT_EQ(manifest["words"], nlohmann::json::array({"Loading", "Almost"}));
  // Stops the test here if the list is empty, because indexing a const JSON array out of range is
  // undefined.
  ASSERT_EQ(manifest["list"].size(), 1u);
  EXPECT_EQ(manifest["list"][0]["file"], "res.dat");
  EXPECT_EQ(manifest["list"][0]["size"], fs::file_size(out / "res.dat"));
  EXPECT_TRUE(fs::exists(out / "res.dat.des"));
}

TEST_F(VelmoraPackTest, Base64ManifestHasNoBrace) {
  auto result = RunVelmora(Pack(" --base64"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string text = ReadFile(out / "update.txt");
  EXPECT_FALSE(text.empty());
  // The base64 alphabet has no brace, so a manifest written as plain JSON is caught here. An empty
  // file would pass too, hence the check before it.
  EXPECT_EQ(text.find('{'), std::string::npos) << text;
  // Without a layout every file is a bundle of its own.
  EXPECT_NE(result.output.find("bundle app/configs/a: 1 asset,"), std::string::npos) << result.output;
}

// In this table exit code 2 goes with a command line that could not be taken (an option missing,
// unknown or with an unusable value), and 1 with a request that was understood but refused. So 0
// days gives 2, while 40000 days gives 1.
TEST_F(VelmoraPackTest, BadInvocationsExitWithAClearMessage) {
  struct Case {
    std::string args;
    int exitCode;
    std::string message;
  } cases[] = {
      {"pack --content " + content.string() + " --out " + out.string(), 2, "--version is required"},
      {Pack(" --colour red"), 2, "unknown option --colour"},
      {"pack --content " + (folder / "none").string() + " --out " + out.string() + " --version 1", 1,
       "does not exist or is not a folder"},
      {Pack(" --layout " + Write("bad.json", R"({"dataFiles": []})")), 1, "dataFiles: must be a non-empty array"},
      {Pack(" --set noSuchSetting=1 --set frameRate=zero"), 2, "frameRate"},
      {Pack(" --expires-days soon"), 2, "--expires-days needs a whole number of days from 1 to 36500"},
      {Pack(" --expires-days 0"), 2, "--expires-days needs a whole number"},
      {Pack(" --expires-days 40000 --release " + (folder / "release").string()), 1,
       "--expires-days must be a whole number from 1 to 36500"},
      {Pack(" --expires-days 7"), 1, "(--expires-days) goes into the remote manifest of a release folder"},
      {Pack(" --rollout quarter"), 2, "--rollout needs a share of devices from 0 to 1"},
      {Pack(" --rollout 1.5 --release " + (folder / "release").string()), 1, "is not a share from 0 to 1"},
      // Unsigned, anyone between the server and the app could change the share.
      {Pack(" --rollout 0.25 --release " + (folder / "release").string()), 1,
       "(--rollout) goes only into a signed remote manifest; give --release and --sign-key"},
  };
  for (const auto& c : cases) {
    auto result = RunVelmora(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.args << "\n" << result.output;
    // All rows share `out`, so a manifest written by one row would also fail the rows after it.
    EXPECT_FALSE(fs::exists(out / "update.txt")) << c.args;
  }
}

// A skeleton file and its texture, packed into one bundle, come back as the skeleton they were.
TEST_F(VelmoraPackTest, ASkeletonSurvivesThePackingRoundTrip) {
  auto texture = Engine::Texture2D::Create(32, 16, Engine::TextureFormat::RGBA32);
  const std::vector<uint8_t> png = Engine::EncodeToPNG(*texture);
  fs::create_directories(content / "Anims");
  std::ofstream(content / "Anims/hand.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                     std::streamsize(png.size()));
  // "arm" is listed before its parent "root" on purpose, to exercise bone ordering. The sprite
  // names its texture by the lower-case path inside the bundle, not by the file's path on disk.
  Write("content/Anims/puppet.skeleton", R"({
    "bones": [{"name": "arm", "parent": "root", "rotation": 30}, {"name": "root"}],
    "attachments": {"open": {"sprite": {"texture": "assets/app/anims/hand.png", "rect": [0, 0, 16, 16]}}},
    "slots": [{"name": "hand", "bone": "arm", "attachment": "open"}],
    "animations": {"click": {"duration": 0.5, "bones": {"arm": {"rotate": [{"time": 0, "value": 0}, {"time": 0.5, "value": 90}]}}}}
  })");
  // Grouping by folder puts the skeleton and its texture into one bundle named app/anims, the name
  // looked up below.
  const std::string layout = Write("layout.json", R"({"bundles": [{"folder": "Anims"}]})");
  auto result = RunVelmora(Pack(" --layout " + layout));
  ASSERT_EQ(result.exitCode, 0) << result.output;

  const fs::path data = out / "res.dat";
  Velmora::Utils::JsonUtil::InstallMapper();  // as start-up does, for reading the describe file
  auto describe = Velmora::Core::AssetCollection::Parser(data.string(), *Engine::ReadWholeFile(data.string() + ".des"));
  ASSERT_NE(describe, nullptr);
  auto entry = describe->items.find("app/anims");
  ASSERT_NE(entry, describe->items.end()) << result.output;
  // Offsets in the describe file do not count the key's length, so it is added: with a 16-byte
  // key, an offset of 100 means byte 116 of the data file.
  Engine::AssetBundle* bundle =
      Engine::AssetBundle::LoadFromFile(data, 0, uint64_t(entry->second.off) + describe->key.size());
  ASSERT_NE(bundle, nullptr);
  auto skeleton = bundle->LoadAsset<Engine::SkeletonData>("assets/app/anims/puppet.skeleton");
  ASSERT_NE(skeleton, nullptr);
  ASSERT_EQ(skeleton->bones().size(), 2u);
  // Parents come before children after loading, so "root" is at index 0 and the 30 degree rotation
  // of "arm" is found at index 1.
  EXPECT_EQ(skeleton->bones()[0].name, "root");
  EXPECT_FLOAT_EQ(skeleton->bones()[1].setup.rotation, 30);
  ASSERT_EQ(skeleton->slots().size(), 1u);
  // Follows the chain from slot to attachment to sprite to texture. The width of 32 is that of the
  // whole texture, not of the sprite's 16 x 16 rectangle.
  const auto& sprite = skeleton->attachments()[skeleton->slots()[0].attachment].sprite;
  EXPECT_EQ(sprite->texture()->width(), 32);
  ASSERT_NE(skeleton->FindAnimation("click"), nullptr);
  EXPECT_FLOAT_EQ(skeleton->FindAnimation("click")->duration, 0.5f);
  bundle->Unload(true);
}

TEST_F(VelmoraPackTest, ASkeletonWithACycleFailsThePackWithOneError) {
  // Each bone names the other as its parent, so there is no root to start from. The valid Configs
  // files are still in the content, which shows that one bad asset fails the whole pack.
  Write("content/Anims/loop.skeleton", R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]})");
  auto result = RunVelmora(Pack());
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("Error: pack: Anims/loop.skeleton: the engine cannot read it as Skeleton: the bones \"a\" -> "
                               "\"b\" -> \"a\" are each other's parents"),
            std::string::npos)
      << result.output;
  // Counts every occurrence, resuming one character past the last match, so a second report of the
  // same problem would raise the count to 2.
  size_t errors = 0;
  for (size_t at = result.output.find("Error: pack:"); at != std::string::npos;
       at = result.output.find("Error: pack:", at + 1))
    ++errors;
  EXPECT_EQ(errors, 1u) << result.output;
  EXPECT_FALSE(fs::exists(out / "update.txt"));
}

}  // namespace
