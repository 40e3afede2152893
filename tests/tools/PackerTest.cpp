// Packs a small real content folder and reads the release back the way the
// host does: describe files, bundles at their offsets, the manifest, and the
// loader asking for resources by path.
#include "core/utils/HashUtil.h"
#include "tools/Packer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/AssetBundleLoader.h"
#include "core/AssetCollection.h"
#include "core/Loader.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Font.h"
#include "engine/assets/Material.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/platform/FileSystem.h"
#include "engine/scene/ObjectTemplate.h"
#include "tests/support/LoaderFixture.h"
#include "tools/ReleaseSigner.h"
#include "update/ReleaseSignature.h"

namespace Velmora::Tools {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Testing::Bytes;

// An RGBA gradient whose every pixel tells where it came from: (x * 16, y * 16, tint, 255), row 0 on top.
Bytes GradientPng(int width, int height, uint8_t tint) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.insert(pixels.end(), {uint8_t(x * 16), uint8_t(y * 16), tint, 255});
  Bytes png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<Bytes*>(context);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &png, width, height, 4, pixels.data(), width * 4);
  return png;
}

std::string FontFile() {
  for (const char* candidate : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"})
    if (fs::exists(candidate)) return candidate;
  return {};
}

std::string ReadText(const fs::path& path) {
  auto bytes = Engine::ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string DecodeBase64(const std::string& text) {
  std::string decoded(text.size(), '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  decoded.resize(size_t(std::max(length, 0)));
  while (!decoded.empty() && decoded.back() == '\0') decoded.pop_back();  // the padding's zero bytes
  return decoded;
}

const Bytes kScript = {'M', 'Z', 0, 1, 2, 0xff, 0};

// The release is packed into the fixture's packaged folder, so the bundle loader reads it as shipped.
class PackerTest : public Testing::LoaderFixture {
 protected:
  PackerTest() {
    Engine::Log::SetConsoleEnabled(false);
    content = root / "content";
    Put("Configs/level/Stage.1.json", R"({"stage": 1})");
    Put("Configs/script/ZarelProject.dll.bytes", std::string(kScript.begin(), kScript.end()));
    Put("Arts/bg.png", GradientPng(8, 4, 7));
    Put("Atlas/ui_common/btn_ok.png", GradientPng(4, 4, 100));
    Put("Atlas/ui_common/btn_no.png", GradientPng(6, 3, 200));
    Put("Audios/click.wav", Testing::Wav());
    Put("Publics/Materials/blur.mat", R"({"shader": "Velmora/Blur", "textures": {"_MainTex": "Arts/bg.png"}})");
    Put("Prefabs/hero.prefab", R"({"objects": [{"name": "Hero"}]})");
    Put("Prefabs/ui.prefab", R"({"objects": [{"name": "Ui"}]})");
    Put("Prefabs/ui/shop.prefab", R"({"objects": [{"name": "Shop", "behaviours": [
        {"type": "Test.Icon", "fields": {"icon": {"atlas": "ui_common", "sprite": "btn_ok"}}}]}]})");
    Put("readme.md", "not a resource");
    Put("Configs/.gitkeep", "");
    if (!FontFile().empty()) Put("Fonts/main.ttf", *Engine::ReadWholeFile(FontFile()));
    Layout(R"({
      // Nested folder bundles: Prefabs/ui is carved out of Prefabs.
      "bundles": [{"folder": "Configs"}, {"folder": "Prefabs"}, {"folder": "Prefabs/ui"}, {"folder": "Atlas"}],
      "dependencies": {"app/prefabs/ui": ["app/configs"]},
      "dataFiles": [{"file": "base.dat", "bundles": ["Android", "app/configs"]}, {"file": "res{n}.dat"}],
      "update": {"updateURL": "https://updates.example/version", "words": ["Checking", "Downloading"]}
    })");
  }
  ~PackerTest() override { Engine::Log::SetConsoleEnabled(true); }

  void Layout(const std::string& text) { Engine::WriteFileAtomically(layout, text); }
  fs::path Put(const std::string& path, const std::string& text) { return Put(path, Bytes(text.begin(), text.end())); }
  fs::path Put(const std::string& path, const Bytes& bytes) {
    fs::path file = content / path;
    fs::create_directories(file.parent_path());
    Engine::WriteFileAtomically(file, bytes);
    return file;
  }

  PackOptions Options(const fs::path& out) {
    PackOptions options;
    options.content = content;
    options.layout = layout;
    options.out = out;
    options.version = "1.2.0";
    return options;
  }
  PackResult Pack(const fs::path& out) { return PackRelease(Options(out)); }

  Json Manifest(const fs::path& out) { return Json::parse(ReadText(out / "update.txt")); }

  // Starts the bundle loader on the data files update.txt lists, in order, as the update flow does.
  void StartLoader() {
    std::vector<std::string> files;
    const Json manifest = Manifest(root / "packaged");
    for (const auto& item : manifest["list"])
      files.push_back(*Core::AssetBundleLoader::Instance().SearchFile(item["file"].get<std::string>()));
    Core::AssetBundleLoader::Instance().Startup(files);
  }

  fs::path content;
  fs::path layout = root / "layout.json";
};

TEST_F(PackerTest, TheLoaderFindsEveryResourceByItsPath) {
  const PackResult result = Pack(root / "packaged");
  ASSERT_TRUE(result.ok()) << log.Text();
  StartLoader();

  EXPECT_EQ(Loader::LoadText("level/Stage.1", ".json"), R"({"stage": 1})");
  EXPECT_EQ(Loader::LoadBinary("script/ZarelProject.dll", ".bytes"), kScript);
  EXPECT_NE(Loader::LoadPrefab("hero"), nullptr);
  EXPECT_NE(Loader::LoadPrefab("ui"), nullptr) << "Prefabs/ui.prefab belongs to the bundle the loader opens for it";
  EXPECT_NE(Loader::LoadPrefab("ui/shop"), nullptr);
  auto clip = Loader::LoadAudio("click", ".wav");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->samples(), 4);

  auto texture = Loader::LoadTexture2D("bg", ".png");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width(), 8);
  auto sprite = Loader::LoadSprite("bg", ".png");
  EXPECT_EQ(sprite->rect(), (Engine::Rect{0, 0, 8, 4}));
  EXPECT_EQ(sprite->texture()->height(), 4);

  auto material = Loader::LoadMaterial("blur");
  ASSERT_NE(material, nullptr) << log.Text();
  ASSERT_NE(material->mainTexture(), nullptr);
  EXPECT_EQ(material->mainTexture()->width(), 8);
  EXPECT_TRUE(log.Contains("Publics/Materials/blur.mat: its texture Arts/bg.png lives in bundle app/arts/bg"));

  EXPECT_TRUE(log.Contains("readme.md: skipped")) << log.Text();
  EXPECT_FALSE(log.Contains(".gitkeep"));

  if (FontFile().empty()) GTEST_SKIP() << "no TrueType font on this machine to pack";
  auto font = Loader::LoadFont("main", ".ttf");
  ASSERT_NE(font, nullptr);
  EXPECT_FALSE(font->familyName().empty());
}

TEST_F(PackerTest, CompressFoldersStoreTheirAssetsCompressedAndTheLoaderReadsThemUnchanged) {
  std::string table = "[";
  for (int i = 0; i < 2000; ++i)
    table += (i ? "," : "") + std::string("{\"level\": ") + std::to_string(i) + ", \"stars\": " +
             std::to_string(i % 3) + ", \"boss\": false}";
  table += "]";
  Put("Configs/level/Table.json", table);
  Layout(R"({"bundles": [{"folder": "Configs"}], "compress": ["Configs", "Arts"]})");
  const PackResult result = Pack(root / "packaged");
  ASSERT_TRUE(result.ok()) << log.Text();
  // Table.json shrinks; Stage.1.json's and the script's few bytes and the PNG do not, and stay stored.
  EXPECT_EQ(result.compression.assets, 1u) << log.Text();
  EXPECT_LE(result.compression.storedBytes * 3, result.compression.unpackedBytes);
  EXPECT_TRUE(log.Contains("compression: 1 asset of ")) << log.Text();
  EXPECT_TRUE(log.Contains(", 1 asset compressed")) << log.Text();

  StartLoader();
  EXPECT_EQ(Loader::LoadText("level/Table", ".json"), table);
  EXPECT_EQ(Loader::LoadText("level/Stage.1", ".json"), R"({"stage": 1})");
  EXPECT_EQ(Loader::LoadBinary("script/ZarelProject.dll", ".bytes"), kScript);
  ASSERT_NE(Loader::LoadTexture2D("bg", ".png"), nullptr);
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0) << log.Text();
}

TEST_F(PackerTest, AtlasSpritesKeepTheirImagesPixelForPixel) {
  ASSERT_TRUE(Pack(root / "packaged").ok()) << log.Text();
  StartLoader();

  auto atlas = Loader::LoadSpriteAtlas("ui_common");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->tag(), "ui_common");
  EXPECT_EQ(atlas->spriteCount(), 2);
  // The loader's atlas lookup for "ui..." names: ui/common/btn_no is btn_no of the atlas ui_common.
  auto sprite = Loader::LoadSprite("ui/common/btn_no", ".png");
  ASSERT_EQ(sprite->atlasTag(), "ui_common");
  const Engine::Rect rect = sprite->rect();
  ASSERT_EQ(rect.width, 6);
  ASSERT_EQ(rect.height, 3);
  const Engine::Texture2D& page = *sprite->texture();
  const auto pixels = page.GetPixels32();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      // Image row y (from the top) is texture row rect.y + 2 - y (rows count from the bottom).
      const Engine::Color32 got = pixels[size_t(rect.y + 2 - y) * page.width() + size_t(rect.x + x)];
      EXPECT_EQ(got, (Engine::Color32{uint8_t(x * 16), uint8_t(y * 16), 200, 255})) << "at " << x << ", " << y;
    }
}

TEST_F(PackerTest, DescribeFilesIndexTheBundlesAtTheirOffsets) {
  const PackResult result = Pack(root / "packaged");
  ASSERT_TRUE(result.ok()) << log.Text();
  const Json manifest = Manifest(root / "packaged");

  EXPECT_EQ(manifest["version"], "1.2.0");
  EXPECT_EQ(manifest["tag"], "_");
  EXPECT_EQ(manifest["updateURL"], "https://updates.example/version");
  EXPECT_EQ(manifest["words"], Json::array({"Checking", "Downloading"}));
  ASSERT_EQ(manifest["list"].size(), 2u);
  EXPECT_EQ(manifest["list"][0]["file"], "base.dat");
  EXPECT_EQ(manifest["list"][1]["file"], "res0.dat");

  std::map<std::string, std::vector<std::string>> assetsByBundle;
  for (const auto& item : manifest["list"]) {
    const fs::path data = root / "packaged" / item["file"].get<std::string>();
    EXPECT_EQ(item["size"], fs::file_size(data));
    EXPECT_EQ(item["ver"], "1.2.0");
    EXPECT_EQ(item["remote"], false);
    auto describe = Core::AssetCollection::Parser(data.string(), *Engine::ReadWholeFile(data.string() + ".des"));
    ASSERT_NE(describe, nullptr);
    EXPECT_EQ(describe->key.size(), 16u);
    for (const auto& [name, entry] : describe->items) {
      Engine::AssetBundle* bundle = Engine::AssetBundle::LoadFromFile(data, 0, uint64_t(entry.off) + describe->key.size());
      ASSERT_NE(bundle, nullptr) << name;
      EXPECT_EQ(bundle->bundleName(), name);
      EXPECT_EQ(int64_t(bundle->totalLength()), entry.len);
      assetsByBundle[name] = bundle->GetAllAssetNames();
      bundle->Unload(true);
    }
  }
  EXPECT_EQ(assetsByBundle["app/configs"],
            (std::vector<std::string>{"assets/app/configs/level/stage.1.json",
                                      "assets/app/configs/script/zarelproject.dll.bytes"}));
  EXPECT_EQ(assetsByBundle["app/atlas"],
            (std::vector<std::string>{"assets/app/atlas/ui_common.png", "assets/app/atlas/ui_common.spriteatlas"}));
  EXPECT_EQ(assetsByBundle["app/prefabs/ui"],
            (std::vector<std::string>{"assets/app/prefabs/ui.prefab", "assets/app/prefabs/ui/shop.prefab"}));
  EXPECT_EQ(assetsByBundle["Android"], std::vector<std::string>{"AssetBundleManifest"});
  std::vector<std::string> packed;
  for (const auto& [name, assets] : assetsByBundle) packed.push_back(name);
  std::vector<std::string> expected = {"Android", "app/arts/bg", "app/atlas", "app/audios/click", "app/configs",
                                       "app/prefabs", "app/prefabs/ui", "app/publics/materials/blur"};
  if (!FontFile().empty()) expected.insert(expected.begin() + 5, "app/fonts/main");
  EXPECT_EQ(packed, expected);
}

TEST_F(PackerTest, TheManifestHoldsDeclaredAndFoundDependencies) {
  ASSERT_TRUE(Pack(root / "packaged").ok()) << log.Text();
  StartLoader();
  const auto& manifest = Core::AssetBundleLoader::Instance().manifest;
  ASSERT_NE(manifest, nullptr);
  // The shop template names an atlas sprite (found); the layout adds app/configs.
  EXPECT_EQ(manifest->GetDirectDependencies("app/prefabs/ui"),
            (std::vector<std::string>{"app/atlas", "app/configs"}));
  EXPECT_TRUE(manifest->GetDirectDependencies("app/prefabs").empty());
  // Opening the shop's bundle opens the atlas first, so its late-bound sprite can bind.
  ASSERT_NE(Core::AssetBundleLoader::Instance().Load("app/prefabs/ui/shop"), nullptr);
  EXPECT_TRUE(IsOpen("app/atlas"));
}

TEST_F(PackerTest, Base64ManifestDecodesToTheSameJson) {
  ASSERT_TRUE(Pack(root / "plain").ok());
  PackOptions options = Options(root / "encoded");
  options.base64 = true;
  options.texts.tag = "beta";
  options.texts.tip = "{0}/{1}";
  ASSERT_TRUE(PackRelease(options).ok());

  const std::string encoded = ReadText(root / "encoded" / "update.txt");
  EXPECT_EQ(encoded.find('{'), std::string::npos) << "the host tells Base64 from JSON by the absence of \"{\"";
  Json decoded = Json::parse(DecodeBase64(encoded));
  EXPECT_EQ(decoded["tag"], "beta");
  EXPECT_EQ(decoded["tip"], "{0}/{1}");
  decoded["tag"] = "_";
  decoded.erase("tip");
  Json plain = Manifest(root / "plain");
  for (Json* manifest : {&decoded, &plain})  // every pack scrambles its describe files with fresh keys
    for (auto& item : (*manifest)["list"]) item.erase("desSha256");
  EXPECT_EQ(decoded, plain);
}

TEST_F(PackerTest, EveryPackScramblesWithAFreshKey) {
  ASSERT_TRUE(Pack(root / "first").ok());
  ASSERT_TRUE(Pack(root / "second").ok());
  auto describe = [&](const std::string& folder) {
    const fs::path data = root / folder / "base.dat";
    return Core::AssetCollection::Parser(data.string(), *Engine::ReadWholeFile(data.string() + ".des"));
  };
  auto first = describe("first"), second = describe("second");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->key, second->key);
  ASSERT_EQ(first->items.size(), second->items.size());
  for (const auto& [name, item] : first->items) EXPECT_EQ(second->items.at(name).off, item.off) << name;
}

TEST_F(PackerTest, MaxSizeSpreadsTheBundlesOverNumberedFiles) {
  Layout(R"({"dataFiles": [{"file": "part{n}-{version}.dat", "maxSize": 600}]})");
  const PackResult result = Pack(root / "packaged");
  ASSERT_TRUE(result.ok()) << log.Text();
  ASSERT_GT(result.dataFiles.size(), 2u);
  std::multiset<std::string> described;
  size_t shared = 0;  // files holding several bundles: the ones maxSize bounds
  for (size_t n = 0; n < result.dataFiles.size(); ++n) {
    const PackedDataFile& file = result.dataFiles[n];
    EXPECT_EQ(file.file, "part" + std::to_string(n) + "-1.2.0.dat");
    const fs::path data = root / "packaged" / file.file;
    // A bundle larger than maxSize stands alone; every other file stays within it.
    shared += file.bundles.size() > 1;
    EXPECT_TRUE(file.bundles.size() == 1 || fs::file_size(data) <= 600u)
        << file.file << ": " << fs::file_size(data) << " bytes";
    auto describe = Core::AssetCollection::Parser(data.string(), *Engine::ReadWholeFile(data.string() + ".des"));
    for (const auto& [name, item] : describe->items) described.insert(name);
  }
  EXPECT_GT(shared, 0u);
  EXPECT_EQ(described.size(), result.bundles.size());
  for (const auto& bundle : result.bundles) EXPECT_EQ(described.count(bundle.name), 1u) << bundle.name;
  // Without folder bundles every file is a bundle of its own, still found by its path.
  StartLoader();
  EXPECT_EQ(Loader::LoadText("level/Stage.1", ".json"), R"({"stage": 1})");
  EXPECT_NE(Loader::LoadPrefab("ui/shop"), nullptr);
}

TEST_F(PackerTest, MistakesFailWithAClearMessageAndNoManifest) {
  struct Case {
    std::string layout;  // the layout file's text; empty: the fixture's
    std::function<void(PackOptions&)> change;
    std::string message;
  } cases[] = {
      {"{oops", {}, "not valid JSON"},
      {R"({"bundle": []})", {}, "unknown member \"bundle\""},
      {R"({"bundles": [{"folder": "Configs"}, {"folder": "Configs/"}]})", {}, "\"Configs\" is named twice"},
      {R"({"bundles": [{"folder": "Nope"}]})", {}, "the folder \"Nope\" is not in the content"},
      {R"({"bundles": [{"folder": "../Configs"}]})", {}, "must not contain \".\" or \"..\""},
      {R"({"bundles": [{"folder": "Atlas/ui_common", "perFile": true}]})", {}, "gives no bundle no file to hold"},
      {R"({"bundles": [{"perFile": true}]})", {}, "needs a \"folder\""},
      {R"({"dataFiles": [{"file": "a.dat", "bundles": ["app/nothing*"]}, {"file": "b.dat"}]})", {},
       "the pattern \"app/nothing*\" matches no bundle"},
      {R"({"dataFiles": [{"file": "a.dat", "bundles": ["app/configs*"]}]})", {}, "matches no data file"},
      {R"({"dataFiles": [{"file": "a.dat", "bundles": ["*"]}, {"file": "b.dat", "bundles": ["app/*"]}]})", {},
       "gets no bundle: earlier data files take every bundle it names"},
      {R"({"dataFiles": [{"file": "a.dat"}, {"file": "b.dat"}]})", {}, "can get no bundle"},
      {R"({"dataFiles": [{"file": "a.dat", "maxSize": 1000}]})", {}, "needs \"{n}\""},
      {R"({"dataFiles": [{"file": "sub/a.dat"}]})", {}, "must be a plain file name"},
      {R"({"dependencies": {"app/audios/click": ["app/nothing"]}})", {}, "\"app/nothing\" is not a bundle of this pack"},
      {R"({"keyLength": 0})", {}, "keyLength: must be a whole number from 1 to 255"},
      {R"({"compress": ["Configs/../Arts"]})", {}, "compress[0]: \"Configs/../Arts\" must not contain"},
      {R"({"compress": "Configs"})", {}, "compress: must be an array of texts"},
      {R"({"compress": ["Nothing"]})", {}, "compress[0]: the folder \"Nothing\" holds no file to pack"},
      {R"({"update": {"words": "Loading"}})", {}, "update.words: must be an array of texts"},
      {"", [](PackOptions& o) { o.content = o.content / "missing"; }, "does not exist or is not a folder"},
      {"", [](PackOptions& o) { o.out = o.content / "Configs" / "out"; }, "lies inside the content folder"},
      {"", [](PackOptions& o) { o.version = " "; }, "needs a version"},
      {"", [](PackOptions& o) { o.layout = o.layout.string() + ".missing"; }, ".missing does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout + " / " + c.message);
    if (!c.layout.empty()) Layout(c.layout);
    PackOptions options = Options(root / "out");
    if (c.change) c.change(options);
    log.Clear();
    const PackResult result = PackRelease(options);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(log.Count(Engine::LogLevel::Error, c.message) > 0) << log.Text();
    EXPECT_FALSE(fs::exists(root / "out" / "update.txt"));
    EXPECT_TRUE(fs::exists(content / "Configs/level/Stage.1.json"));
  }
}

TEST_F(PackerTest, BrokenContentFailsThePack) {
  struct Case {
    std::string path, text, message;
  } cases[] = {
      {"Prefabs/bad.prefab", "{not json", "Prefabs/bad.prefab: the engine cannot read it as ObjectTemplate"},
      {"Audios/bad.wav", "RIFF", "Audios/bad.wav: the engine cannot read it as AudioClip"},
      {"Publics/Materials/m.mat", R"({"shader": "Unlit/Texture", "textures": {"_MainTex": "Arts/none.png"}})",
       "the texture \"Arts/none.png\" of _MainTex is not in the content"},
      {"Configs/A.json", "{}", "give the same asset name \"assets/app/configs/a.json\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.path == "Configs/A.json") Put("Configs/a.json", "{}");
    const fs::path file = Put(c.path, c.text);
    log.Clear();
    EXPECT_FALSE(Pack(root / "out").ok());
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    fs::remove(file);
    fs::remove(content / "Configs/a.json");
  }
}

TEST_F(PackerTest, LinksOutOfTheContentFolderFailThePack) {
  const fs::path outside = root / "outside";
  fs::create_directories(outside);
  Engine::WriteFileAtomically(outside / "secret.json", std::string(R"({"secret": "do not ship"})"));
  struct Case {
    std::string link;
    fs::path target;
  } cases[] = {
      {"Configs/secret.json", outside / "secret.json"},
      {"Configs/shared", outside},
      {"Configs/up.json", fs::path("..") / ".." / "outside" / "secret.json"},  // relative, out through ".."
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(c.target, content / c.link);
    log.Clear();
    EXPECT_FALSE(Pack(root / "out").ok());
    EXPECT_TRUE(log.Contains(c.link + ": a link that leads out of the content folder")) << log.Text();
    EXPECT_FALSE(fs::exists(root / "out" / "update.txt"));
    fs::remove(content / c.link);
  }

  // A link to a file of the content packs that file; one to a folder of it is skipped, and so said.
  fs::create_symlink("level/Stage.1.json", content / "Configs/alias.json");
  fs::create_directory_symlink("level", content / "Configs/levels");
  log.Clear();
  ASSERT_TRUE(Pack(root / "packaged").ok()) << log.Text();
  EXPECT_TRUE(log.Contains("Configs/levels: skipped; a link to a folder")) << log.Text();
  StartLoader();
  EXPECT_EQ(Loader::LoadText("alias", ".json"), R"({"stage": 1})");
}

TEST_F(PackerTest, HiddenFilesThatLookLikeResourcesAreSkippedWithAWarning) {
  Put("Configs/..json", "{}");
  Put("Prefabs/.draft.prefab", R"({"objects": []})");
  Put(".git/config", "[core]");
  const PackResult result = Pack(root / "packaged");
  ASSERT_TRUE(result.ok()) << log.Text();
  EXPECT_TRUE(log.Contains("Configs/..json: skipped; its name begins with \".\"")) << log.Text();
  EXPECT_TRUE(log.Contains("Prefabs/.draft.prefab: skipped")) << log.Text();
  // Hidden files that are no resources pass in silence.
  EXPECT_FALSE(log.Contains(".gitkeep")) << log.Text();
  EXPECT_FALSE(log.Contains(".git/")) << log.Text();
}

// --- Digests, release folders, versions of files, signing ------------------------------------

std::string Sha256Of(const fs::path& file) {
  return Velmora::Utils::HashUtil::SHA256Hash(Engine::ReadWholeFile(file).value_or(Bytes{}));
}

// A release fit for serving: the fixture's layout with a download root.
PackOptions ServedOptions(PackOptions options, const fs::path& release) {
  options.release = release;
  options.texts.downloadRoot = "https://cdn.example/game/";
  return options;
}

TEST_F(PackerTest, EveryEntryCarriesTheDigestsOfItsPair) {
  ASSERT_TRUE(Pack(root / "packaged").ok()) << log.Text();
  const Json manifest = Manifest(root / "packaged");
  for (const auto& item : manifest["list"]) {
    const fs::path data = root / "packaged" / item["file"].get<std::string>();
    EXPECT_EQ(item["sha256"], Sha256Of(data)) << data;
    EXPECT_EQ(item["desSha256"], Sha256Of(data.string() + ".des")) << data;
  }
}

TEST_F(PackerTest, ReleaseFolderServesWhatThePackagedFolderShips) {
  PackOptions options = ServedOptions(Options(root / "packaged"), root / "release");
  ASSERT_TRUE(PackRelease(options).ok()) << log.Text();

  // remote.json is update.txt's record, byte for byte; files/ holds the very same pairs.
  const std::string remote = ReadText(root / "release" / "remote.json");
  EXPECT_EQ(remote, ReadText(root / "packaged" / "update.txt"));
  EXPECT_EQ(remote.front(), '{');
  const Json manifest = Json::parse(remote);
  EXPECT_EQ(manifest["downloadRoot"], "https://cdn.example/game/");
  EXPECT_EQ(manifest["updateURL"], "https://updates.example/version");
  for (const auto& item : manifest["list"]) {
    const std::string file = item["file"].get<std::string>();
    for (const std::string& name : {file, file + ".des"})
      EXPECT_EQ(Engine::ReadWholeFile(root / "release" / "files" / name), Engine::ReadWholeFile(root / "packaged" / name))
          << name;
  }
  EXPECT_FALSE(fs::exists(root / "release" / "remote.json.sig"));

  // A release folder alone; a Base64 update.txt never makes the answer Base64.
  options.out.clear();
  options.release = root / "alone";
  options.base64 = true;
  ASSERT_TRUE(PackRelease(options).ok()) << log.Text();
  EXPECT_EQ(ReadText(root / "alone" / "remote.json").front(), '{');
  EXPECT_TRUE(fs::exists(root / "alone" / "files" / "base.dat"));
  EXPECT_FALSE(fs::exists(root / "alone" / "update.txt"));
}

TEST_F(PackerTest, SignatureCoversTheExactBytesOfTheRemoteManifest) {
  std::string error;
  const auto signer = ReleaseSigner::Generate(error);
  ASSERT_TRUE(signer) << error;
  Engine::WriteFileAtomically(root / "release.key", signer->PrivateKeyPem());
  PackOptions options = ServedOptions(Options(root / "packaged"), root / "release");
  options.signKey = root / "release.key";
  const PackResult result = PackRelease(options);
  ASSERT_TRUE(result.ok()) << log.Text();

  const Bytes remote = *Engine::ReadWholeFile(root / "release" / "remote.json");
  const std::string signature = ReadText(root / "release" / "remote.json.sig");
  EXPECT_EQ(signature, result.signature + "\n");
  EXPECT_TRUE(App::VerifyReleaseSignature(remote, signature, signer->PublicKeyPem()));

  // Packed again unsigned, the folder keeps no signature of an older manifest.
  options.signKey.clear();
  ASSERT_TRUE(PackRelease(options).ok()) << log.Text();
  EXPECT_FALSE(fs::exists(root / "release" / "remote.json.sig"));
}

TEST_F(PackerTest, ReleaseMistakesFailBeforeAnythingIsWritten) {
  auto writeKey = [&](const std::string& name, EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    Engine::WriteFileAtomically(root / name, std::string_view(data, size_t(length)));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return root / name;
  };
  const fs::path ecKey = writeKey("ec.key", EVP_EC_gen("P-256"));
  Engine::WriteFileAtomically(root / "junk.key", "-----BEGIN PRIVATE KEY-----\nnope\n-----END PRIVATE KEY-----\n");
  fs::create_directories(root / "empty");
  struct Case {
    std::function<void(PackOptions&)> change;
    std::string message;
  } cases[] = {
      {[](PackOptions& o) { o.texts.downloadRoot.reset(); }, "a release folder needs a downloadRoot"},
      {[](PackOptions& o) { o.texts.updateURL = " "; }, "a release folder needs an updateURL"},
      {[&](PackOptions& o) { o.release.clear(), o.signKey = ecKey; }, "give --release too"},
      {[&](PackOptions& o) { o.signKey = root / "none.key"; }, "none.key does not exist"},
      {[&](PackOptions& o) { o.signKey = root / "junk.key"; }, "is not a PEM private key"},
      {[&](PackOptions& o) { o.signKey = ecKey; }, "is not an Ed25519 key"},
      {[&](PackOptions& o) { o.previous = root / "none"; }, "none\" is not a folder"},
      {[&](PackOptions& o) { o.previous = root / "empty"; }, "holds neither remote.json nor update.txt"},
      {[&](PackOptions& o) { o.release = content / "release"; }, "the release folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    PackOptions options = ServedOptions(Options(root / "out"), root / "release");
    c.change(options);
    log.Clear();
    ASSERT_FALSE(PackRelease(options).ok());
    EXPECT_TRUE(log.Count(Engine::LogLevel::Error, c.message) > 0) << log.Text();
    EXPECT_FALSE(fs::exists(root / "release" / "remote.json"));
    EXPECT_FALSE(fs::exists(root / "out" / "update.txt"));
  }
}

// Release 1.2.0, then 1.3.0 with a new data file, a changed one and unchanged
// ones, packed with the previous release given as each kind of folder.
TEST_F(PackerTest, UnchangedDataFilesKeepTheVersionTheyEnteredIn) {
  auto layoutWith = [&](const std::string& moreDataFiles) {
    Layout(R"({"bundles": [{"folder": "Configs"}, {"folder": "Prefabs"}], "dataFiles": [
        {"file": "android-{version}.dat", "bundles": ["Android"]}, {"file": "configs.dat", "bundles": ["app/configs"]},
        {"file": "prefabs.dat", "bundles": ["app/prefabs*"]}, )" + moreDataFiles + R"( {"file": "res.dat"}],
        "update": {"updateURL": "https://updates.example/version"}})");
  };
  struct Case {
    std::string kind;
    std::function<void(PackOptions&)> first;  // how release 1.2.0 is packed into `previous`
    fs::path previous, files;                 // the folder given as --previous, and where its pairs lie
  } cases[] = {
      {"an output folder", [](PackOptions&) {}, root / "v1-out", root / "v1-out"},
      {"an output folder with a Base64 update.txt", [](PackOptions& o) { o.base64 = true; }, root / "v1-base64",
       root / "v1-base64"},
      {"a release folder", [](PackOptions& o) { o = ServedOptions(o, o.out), o.out.clear(); }, root / "v1-release",
       root / "v1-release" / "files"},
  };
  layoutWith("");
  for (const Case& c : cases) {
    PackOptions options = Options(c.previous);
    c.first(options);
    ASSERT_TRUE(PackRelease(options).ok()) << c.kind << "\n" << log.Text();
  }

  Put("Prefabs/hero.prefab", R"({"objects": [{"name": "Hero", "active": false}]})");
  Put("Levels/two.json", R"({"level": 2})");
  layoutWith(R"({"file": "levels-{version}.dat", "bundles": ["app/levels/*"]},)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    PackOptions options = ServedOptions(Options(root / "v2"), root / "v2-release");
    options.version = "1.3.0";
    options.previous = c.previous;
    log.Clear();
    ASSERT_TRUE(PackRelease(options).ok()) << log.Text();

    std::map<std::string, std::string> vers;
    const Json remote = Json::parse(ReadText(options.release / "remote.json"));
    for (const auto& item : remote["list"])
      vers[item["file"].get<std::string>()] = item["ver"].get<std::string>();
    EXPECT_EQ(vers, (std::map<std::string, std::string>{{"android-1.3.0.dat", "1.3.0"},
                                                         {"configs.dat", "1.2.0"},
                                                         {"levels-1.3.0.dat", "1.3.0"},
                                                         {"prefabs.dat", "1.3.0"},
                                                         {"res.dat", "1.2.0"}}));
    // An unchanged pair is served byte for byte as before, describe file included.
    for (const std::string name : {"configs.dat", "configs.dat.des", "res.dat.des"})
      EXPECT_EQ(Engine::ReadWholeFile(options.release / "files" / name), Engine::ReadWholeFile(c.files / name))
          << name;
    EXPECT_EQ(log.Count(Engine::LogLevel::Warning, "changed since the previous release but kept its name"), 1)
        << log.Text();
    EXPECT_TRUE(log.Contains("data file prefabs.dat changed since the previous release")) << log.Text();
  }
}

TEST_F(PackerTest, AnUnchangedFileKeepsItsVersionWhenItsDescribeFileCannotBeReused) {
  ASSERT_TRUE(Pack(root / "v1").ok()) << log.Text();
  Engine::Settings settings = Engine::Settings::Current();
  settings.describeFirstKey = "Ab12";
  Engine::Settings::Install(settings);
  PackOptions options = Options(root / "v2");
  options.version = "1.3.0";
  options.previous = root / "v1";
  log.Clear();
  ASSERT_TRUE(PackRelease(options).ok()) << log.Text();

  const Json manifest = Manifest(root / "v2");
  for (const auto& item : manifest["list"]) {
    const std::string file = item["file"].get<std::string>();
    EXPECT_EQ(item["ver"], "1.2.0") << file;
    EXPECT_NE(ReadText(root / "v2" / (file + ".des")), ReadText(root / "v1" / (file + ".des"))) << file;
    EXPECT_TRUE(log.Contains("data file " + file + " is unchanged, but the previous describe file beside it does not "
                             "read the same with this describeFirstKey"))
        << log.Text();
  }
}

}  // namespace
}  // namespace Velmora::Tools
