/*
 * Writes bundles with AssetBundleWriter, opens them from memory or from inside a larger file, and
 * checks the assets or the errors that come back. The first tests follow a bundle from opening
 * through loading, at once or over frames, to unloading, where Ref and weak_ptr show which objects
 * outlive it. Two tables of damage follow: broken container bytes make opening itself fail, while
 * a broken asset fails alone in a bundle that stays usable. Expected problems are counted in the
 * fixture's log, so an error reported twice fails a test just like one that is not reported.
 */
#include "engine/assets/AssetBundle.h"

#include <fstream>

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Font.h"
#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/TextAsset.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "tests/engine/assets/AssetTest.h"

namespace Engine::Testing {
namespace {

using AssetBundleTest = AssetTest;

// The name can be chosen because two open bundles may not share one.
std::vector<uint8_t> TextBundle(const std::string& name = "app/text") {
  return AssetBundleWriter(name)
      .Add("hello", AssetType::Text, "Hello, bundle")
      .Add("other", AssetType::Text, "second")
      .Write();
}

std::string Text(AssetBundle& bundle, const char* asset) {
  auto text = bundle.LoadAsset<TextAsset>(asset);
  return text ? text->text() : "<none>";
}

TEST_F(AssetBundleTest, OpensInPlaceAtAnOffsetAndReadsAssetBytesOnlyWhenTaken) {
  const std::vector<uint8_t> bytes = TextBundle();
  // An odd number, so a read that forgets to add the prefix, or that counts on alignment, does not
  // land on the bundle by chance.
  const size_t prefix = 37;
  auto path = WriteAtOffset("data.bin", bytes, prefix, 100);

  AssetBundle* bundle = AssetBundle::LoadFromFile(path, 0, prefix);
  ASSERT_NE(bundle, nullptr) << log.Text();
  EXPECT_EQ(bundle->bundleName(), "app/text");
  // The bundle's own length, not that of the file around it.
  EXPECT_EQ(bundle->totalLength(), bytes.size());
  EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"hello", "other"}));
  EXPECT_TRUE(bundle->Contains("other"));
  // Asset names keep their case, unlike the bundle names in a manifest.
  EXPECT_FALSE(bundle->Contains("Hello"));

  // Change the asset's bytes in place after opening: the bundle reads them only now.
  const AssetBundle::Entry& entry = bundle->entries()[0];
  {
    // Opening for both reading and writing keeps the file's contents; out alone would empty it.
    // The stream closes at the end of the block, so the change is in the file before the bundle
    // reads it.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // An entry's offset counts from the start of the bundle, so the prefix must be added to get
    // the place in the file.
    file.seekp(static_cast<std::streamoff>(prefix + entry.offset));
    file.write("J", 1);
  }
  EXPECT_EQ(Text(*bundle, "hello"), "Jello, bundle");
  // Two loads give the same object, not two equal ones.
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("hello"), bundle->LoadAsset<TextAsset>("hello"));
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(AssetBundleTest, OpensFromMemory) {
  AssetBundle* bundle = AssetBundle::LoadFromMemory(TextBundle());
  ASSERT_NE(bundle, nullptr) << log.Text();
  EXPECT_EQ(Text(*bundle, "other"), "second");
  // A missing name gives null without an error line, as the check of the log below confirms.
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("missing"), nullptr);
  EXPECT_EQ(bundle->LoadAsset<Texture2D>("hello"), nullptr);  // a name with another type
  EXPECT_NE(bundle->LoadAsset("hello"), nullptr);             // any type
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles(), std::vector<AssetBundle*>{bundle});
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(AssetBundleTest, GivesBackEveryAssetType) {
  // Top row red, bottom row blue: the texture's row 0 is the image's bottom row.
  auto png = MakePng(8, 4, [](int, int y) { return y == 0 ? Color32{255, 0, 0, 255} : Color32{0, 0, 255, 255}; });
  // Two frames of stereo sound as 16-bit samples: zero and half scale, then the lowest and the
  // highest value.
  std::vector<uint8_t> pcm;
  // The cast keeps the bits of negative values, so -32768 becomes 0x8000 and is stored as the
  // bytes 00 80.
  for (int16_t v : {0, 16384, -32768, 32767}) PutLE(pcm, static_cast<uint16_t>(v), 2);
  auto manifest = AssetBundleManifest::Create({{"app/ui", {}}, {"app/shop", {"app/ui"}}});

  // The assets refer to each other by name in two ways: the sprite, atlas and material name the
  // texture by its asset name, "tex", but the material names its shader by the shader's own name,
  // "Game/Glow", and not by "blur".
  auto bytes =
      AssetBundleWriter("app/all")
          .Add("tex", AssetType::Texture, png)
          .Add("icon", AssetType::Sprite, R"({"texture": "tex", "rect": [2, 0, 4, 2], "pivot": [0, 1], "pixelsPerUnit": 50})")
          .Add("atlas", AssetType::SpriteAtlas,
               R"({"tag": "ui_common", "texture": "tex", "sprites": [{"name": "a", "rect": [0, 0, 4, 4]},
                  {"name": "b", "rect": [4, 0, 4, 4], "pivot": [1, 1], "pixelsPerUnit": 10}]})")
          .Add("beep", AssetType::AudioClip, MakeWav(1, 2, 22050, 16, pcm))
          .Add("blur", AssetType::Shader, R"({"name": "Game/Glow"})")
          .Add("mat", AssetType::Material,
               R"({"shader": "Game/Glow", "floats": {"_Size": 2}, "vectors": {"_Offset": [1, 2]},
                  "colors": {"_Color": [1, 0.5, 0.25]}, "textures": {"_MainTex": "tex", "_Mask": null}})")
          .Add("font", AssetType::Font, MakeFont(u"Velmora Sans"))
          .Add("panel", AssetType::ObjectTemplate, R"({"objects": [{"name": "Panel"}]})")
          .Add("target", AssetType::RenderTexture, R"({"width": 256, "height": 128, "depth": 16, "format": "RGB565"})")
          .Add("AssetBundleManifest", AssetType::Manifest, manifest->ToJson())
          .Add("notes", AssetType::Text, "notes")
          .Write();
  AssetBundle* bundle = AssetBundle::LoadFromMemory(bytes);
  ASSERT_NE(bundle, nullptr) << log.Text();

  auto texture = bundle->LoadAsset<Texture2D>("tex");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width(), 8);
  EXPECT_EQ(texture->height(), 4);
  EXPECT_EQ(texture->format(), TextureFormat::RGBA32);
  EXPECT_TRUE(texture->isReadable());
  EXPECT_EQ(texture->GetPixels32()[0], (Color32{0, 0, 255, 255}));
  // Width 8 times row 3 is the first pixel of the top row.
  EXPECT_EQ(texture->GetPixels32()[8 * 3], (Color32{255, 0, 0, 255}));

  auto sprite = bundle->LoadAsset<Sprite>("icon");
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->texture(), texture);  // the bundle's one texture object
  EXPECT_EQ(sprite->rect(), (Rect{2, 0, 4, 2}));
  EXPECT_EQ(sprite->pivot(), (Vector2{0, 1}));
  EXPECT_EQ(sprite->pixelsPerUnit(), 50);
  // The JSON gives no name, so the sprite has that of its asset.
  EXPECT_EQ(sprite->name, "icon");

  auto atlas = bundle->LoadAsset<SpriteAtlas>("atlas");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->tag(), "ui_common");
  EXPECT_EQ(atlas->spriteCount(), 2);
  ASSERT_NE(atlas->GetSprite("b"), nullptr);
  EXPECT_EQ(atlas->GetSprite("b")->rect(), (Rect{4, 0, 4, 4}));
  EXPECT_EQ(atlas->GetSprite("b")->pixelsPerUnit(), 10);
  // This sprite's JSON leaves the value out, so the default applies.
  EXPECT_EQ(atlas->GetSprite("a")->pixelsPerUnit(), Sprite::kDefaultPixelsPerUnit);
  EXPECT_EQ(atlas->GetSprite("c"), nullptr);

  auto clip = bundle->LoadAsset<AudioClip>("beep");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 22050);
  // Counted for each channel: four values over two channels make 2.
  EXPECT_EQ(clip->samples(), 2);
  // Each value is divided by 32768, so 16384 gives 0.5 and the highest value stays just below 1.
  EXPECT_EQ(clip->data(), (std::vector<float>{0.0f, 0.5f, -1.0f, 32767 / 32768.0f}));

  auto material = bundle->LoadAsset<Material>("mat");
  ASSERT_NE(material, nullptr);
  ASSERT_NE(material->shader, nullptr);  // the bundle's own shader, found by its shader name
  EXPECT_EQ(material->shader->shaderName(), "Game/Glow");
  EXPECT_EQ(material->shader, bundle->LoadAsset<Shader>("blur"));
  EXPECT_EQ(material->GetFloat("_Size"), 2);
  // The JSON lists two numbers; the rest of the vector is filled with 0.
  EXPECT_EQ(material->GetVector("_Offset"), (Vector4{1, 2, 0, 0}));
  // Three numbers are enough for a colour, and the missing alpha becomes 1, not 0.
  EXPECT_EQ(material->color(), (Color{1, 0.5f, 0.25f, 1}));
  EXPECT_EQ(material->mainTexture(), texture);
  // A null in the JSON still declares the property: the material has it, with no texture in it.
  EXPECT_TRUE(material->HasTexture("_Mask"));
  EXPECT_EQ(material->GetTexture("_Mask"), nullptr);

  auto font = bundle->LoadAsset<Font>("font");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->familyName(), "Velmora Sans");
  EXPECT_EQ(font->bytes(), MakeFont(u"Velmora Sans"));

  auto panel = bundle->LoadAsset<ObjectTemplate>("panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->rootCount(), 1u);

  auto target = bundle->LoadAsset<RenderTexture>("target");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->width(), 256);
  EXPECT_EQ(target->height(), 128);
  EXPECT_EQ(target->depth(), 16);
  EXPECT_EQ(target->format(), "RGB565");

  auto loadedManifest = bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
  ASSERT_NE(loadedManifest, nullptr);
  EXPECT_EQ(loadedManifest->GetAllDependencies("app/shop"), std::vector<std::string>{"app/ui"});

  EXPECT_EQ(Text(*bundle, "notes"), "notes");
  // Warnings count as well, so no asset may load with a complaint.
  EXPECT_EQ(log.Count(LogLevel::Error) + log.Count(LogLevel::Warning), 0) << log.Text();
}

// Loads an asset in a routine and notes the frame numbers before and after the wait, so the test
// can tell on which frame the routine resumed.
class Waiter : public Behaviour {
 public:
  // A field rather than a local, so the test can look at the request while the routine is waiting.
  std::shared_ptr<AssetBundleRequest> request;
  // The value -1 marks a point the routine has not reached.
  int64_t startedFrame = -1;
  int64_t resumedFrame = -1;
  // The routine keeps a reference to the bundle, which therefore has to stay alive until the load
  // has been asked for.
  Routine Load(AssetBundle& bundle) {
    request = bundle.LoadAssetAsync<TextAsset>("hello");
    startedFrame = Time::frameCount();
    co_await request;
    resumedFrame = Time::frameCount();
  }
};

TEST_F(AssetBundleTest, AsyncLoadIsDecidedAtOnceAndCompletesOnALaterFrame) {
  AssetBundle* bundle = AssetBundle::LoadFromMemory(TextBundle());
  ASSERT_NE(bundle, nullptr);
  // Moves the frame counter to 2, so the frame numbers checked below are not zero.
  Step(2);
  Waiter& waiter = SceneObject::Create("Waiter").AddBehaviour<Waiter>();
  // Runs the routine up to its first wait, which is why the request exists below without a further
  // step.
  waiter.StartRoutine(waiter.Load(*bundle));

  ASSERT_NE(waiter.request, nullptr);
  EXPECT_FALSE(waiter.request->isDone());
  // The asset can already be taken although the request is not done; waiting only delays the
  // routine to the next frame.
  ASSERT_NE(waiter.request->asset(), nullptr);
  EXPECT_EQ(waiter.request->asset(), bundle->LoadAsset<TextAsset>("hello"));
  Step();
  EXPECT_TRUE(waiter.request->isDone());
  EXPECT_EQ(waiter.startedFrame, 2);
  EXPECT_EQ(waiter.resumedFrame, 3);

  // A name that is not there completes as well, with a null asset, so a routine waiting for it
  // does not hang.
  auto missing = bundle->LoadAssetAsync<TextAsset>("missing");
  Step();
  EXPECT_TRUE(missing->isDone());
  EXPECT_EQ(missing->asset(), nullptr);
}

TEST_F(AssetBundleTest, UnloadWithItsAssetsDestroysWhatWasTaken) {
  AssetBundle* bundle = AssetBundle::LoadFromMemory(TextBundle());
  ASSERT_NE(bundle, nullptr);
  // A Ref turns false once its object is destroyed, which the raw pointer cannot tell.
  Ref<AssetBundle> bundleRef(bundle);
  auto text = bundle->LoadAsset<TextAsset>("hello");
  Ref<TextAsset> held(text);

  bundle->Unload(true);
  EXPECT_FALSE(bundleRef);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  EXPECT_FALSE(held);
  // The shared pointer keeps the object's memory alive, so it can still be asked, but it is marked
  // as destroyed although someone holds it.
  EXPECT_TRUE(text->IsDestroyed());
}

TEST_F(AssetBundleTest, UnloadKeepingItsAssetsLeavesThemToTheStore) {
  AssetBundle* bundle = AssetBundle::LoadFromMemory(TextBundle());
  ASSERT_NE(bundle, nullptr);
  Ref<AssetBundle> bundleRef(bundle);
  auto text = bundle->LoadAsset<TextAsset>("hello");
  Ref<TextAsset> held(text);
  // A weak pointer, so that the test itself does not keep this asset in use.
  std::weak_ptr<TextAsset> other = bundle->LoadAsset<TextAsset>("other");

  bundle->Unload(false);
  EXPECT_FALSE(bundleRef);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  EXPECT_TRUE(held);
  EXPECT_EQ(text->text(), "Hello, bundle");
  EXPECT_FALSE(other.expired());  // only the store holds it, until the unused pass

  // Takes one asset, "other". The first is spared because text still holds it.
  EXPECT_EQ(AssetStore::UnloadUnusedAssets(), 1u);
  EXPECT_TRUE(other.expired());
  EXPECT_TRUE(held);  // still held here
  text.reset();
  // The Ref is still there but does not count as a use, so dropping the last shared pointer is
  // enough for the asset to go.
  EXPECT_EQ(AssetStore::UnloadUnusedAssets(), 1u);
  EXPECT_FALSE(held);

  // The name is free again.
  EXPECT_NE(AssetBundle::LoadFromMemory(TextBundle()), nullptr);
}

TEST_F(AssetBundleTest, EngineDestroyOnABundleUnloadsIt) {
  AssetBundle* bundle = AssetBundle::LoadFromMemory(TextBundle());
  ASSERT_NE(bundle, nullptr);
  Ref<TextAsset> held(bundle->LoadAsset<TextAsset>("hello"));
  // Has the effect of Unload(false): the bundle leaves the list of open ones and the asset taken
  // from it stays.
  Destroy(bundle);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  EXPECT_TRUE(held);
}

TEST_F(AssetBundleTest, RefusesASecondOpenBundleOfTheSameName) {
  ASSERT_NE(AssetBundle::LoadFromMemory(TextBundle("app/ui")), nullptr);
  // The first bundle came from memory and this one from a file. The name alone decides, not where
  // the bytes are.
  auto path = WriteAtOffset("ui.bundle", TextBundle("app/ui"), 0);
  EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error, "'app/ui' is already open"), 1) << log.Text();
  // All three counts are 1, so it is a single line that gives both the name and the path.
  EXPECT_EQ(log.Count(LogLevel::Error, path.string()), 1) << log.Text();
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
}

// Layout of TextBundle("ui") with one asset "a": table at 20 (name length, "ui",
// count), the entry at 28 (name length, "a", type at 31, offset at 32, length at 40).
std::vector<uint8_t> OneAsset() { return AssetBundleWriter("ui").Add("a", AssetType::Text, "abc").Write(); }
// Writes the low bytes of the value, lowest first: 2 in four bytes becomes 02 00 00 00. The caller
// must keep the whole range inside the vector, since nothing here checks it.
void Put(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// One way to break the bundle from OneAsset. The name becomes part of the test's name, so it may
// hold only letters and digits and must not occur twice. The message is a piece of the error line
// expected for it.
struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
  const char* message;
};

// AssetTest already brings the test base class, so the parameter comes from WithParamInterface,
// which adds none.
class DamagedBundleTest : public AssetTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedBundleTest, GivesNullAndOneErrorLine) {
  // The table's changes also reach into the header, where the version is at 4, the total length at
  // 8 and the table length at 16.
  std::vector<uint8_t> bytes = OneAsset();
  // The entry ends at 48 and three bytes of data follow. The damage below writes to fixed
  // positions, so a change of the format has to stop the test here instead of giving misleading
  // failures.
  ASSERT_EQ(bytes.size(), 51u);
  GetParam().apply(bytes);

  EXPECT_EQ(AssetBundle::LoadFromMemory(bytes), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  // Bytes without a file have no path, so the line says "memory" in its place.
  EXPECT_EQ(log.Count(LogLevel::Error, "memory"), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error, GetParam().message), 1) << log.Text();

  // The same bytes inside a data file, past a prefix, read the same way.
  log.Clear();
  auto path = WriteAtOffset("damaged.bin", bytes, 13);
  EXPECT_EQ(AssetBundle::LoadFromFile(path, 0, 13), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error, path.string()), 1) << log.Text();
  // A refused bundle must not stay in the list, where its name would block a later one.
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

// Rows sit on the edges of the checks. EntryPastTheEnd makes the data 48 + 4 = 52, one past the
// total of 51. EntryLengthWrapsAround picks a length whose sum with 48 overflows to 7, so a check
// that simply adds the two would accept it. BytesAfterTheLastEntry lengthens the table from 28 to
// 29 bytes and moves the data to 49 with length 2, which leaves one unused table byte as the sole
// problem.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedBundleTest,
    ::testing::Values(
        Damage{"BadMagic", [](auto& b) { b[0] = 'X'; }, "bad magic"},
        Damage{"Empty", [](auto& b) { b.clear(); }, "truncated header"},
        Damage{"TruncatedHeader", [](auto& b) { b.resize(12); }, "truncated header"},
        Damage{"UnknownVersion", [](auto& b) { b[4] = 3; }, "format version 3"},
        Damage{"TablePastTheTotalLength", [](auto& b) { Put(b, 16, 40, 4); }, "shorter than the header and table"},
        Damage{"HugeTable", [](auto& b) { Put(b, 16, 0xFFFFFFF0u, 4); }, "exceeds the limit"},
        Damage{"TotalLengthPastTheEnd", [](auto& b) { Put(b, 8, 52, 8); }, "runs past the end"},
        Damage{"TotalLengthHuge", [](auto& b) { Put(b, 8, UINT64_MAX, 8); }, "runs past the end"},
        Damage{"CutShort", [](auto& b) { b.resize(40); }, "runs past the end"},
        Damage{"BundleNamePastTheTable", [](auto& b) { Put(b, 20, 0xFFFF, 2); }, "bundle name runs past"},
        Damage{"HugeCount", [](auto& b) { Put(b, 24, 0xFFFFFFFFu, 4); }, "asset count 4294967295"},
        Damage{"CountOneTooMany", [](auto& b) { Put(b, 24, 2, 4); }, "asset count 2"},
        Damage{"AssetNamePastTheTable", [](auto& b) { Put(b, 28, 200, 2); }, "the name runs past"},
        Damage{"UnknownType", [](auto& b) { b[31] = 200; }, "unknown asset type 200"},
        Damage{"EntryPastTheEnd", [](auto& b) { Put(b, 40, 4, 8); }, "lies outside the data region"},
        Damage{"EntryInsideTheTable", [](auto& b) { Put(b, 32, 20, 8); }, "lies outside the data region"},
        Damage{"EntryOffsetPastTheEnd", [](auto& b) { Put(b, 32, 60, 8); Put(b, 40, 0, 8); },
               "lies outside the data region"},
        Damage{"EntryLengthWrapsAround", [](auto& b) { Put(b, 40, UINT64_MAX - 40, 8); },
               "lies outside the data region"},
        Damage{"BytesAfterTheLastEntry", [](auto& b) { Put(b, 16, 29, 4); Put(b, 32, 49, 8); Put(b, 40, 2, 8); },
               "1 bytes follow the last entry"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssetBundleTest, FileProblemsGiveNullAndOneErrorLineNamingTheFile) {
  // Ten bytes of prefix and 51 of bundle make a file of 61 bytes. Offset 12 starts two bytes into
  // the bundle, 61 is exactly the end, where no header is left to read, and 62 is the first offset
  // beyond it.
  auto path = WriteAtOffset("short.bin", OneAsset(), 10);
  struct Case {
    std::filesystem::path path;
    uint64_t offset;
    const char* message;
  } cases[] = {
      {Path("missing.bin"), 0, "No such file"},
      {path, 12, "bad magic"},
      {path, 61, "truncated header"},
      {path, 62, "past the end of the file"},
      {path, UINT64_MAX, "past the end of the file"},
  };
  for (const Case& c : cases) {
    // Adds the row's message to any failure in this pass of the loop, since the checks look the
    // same for each row.
    SCOPED_TRACE(c.message);
    // The log gathers lines across rows, so the counts below need it empty.
    log.Clear();
    EXPECT_EQ(AssetBundle::LoadFromFile(c.path, 0, c.offset), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Error, c.path.string()), 1) << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Error, c.message), 1) << log.Text();
  }
  // The file is cut after the bundle's header and table, inside its data.
  auto cut = OneAsset();
  // Drops the last byte of the data. The header and table are whole, so opening notices this only
  // by comparing the total length with what the file holds.
  auto cutPath = WriteAtOffset("cut.bin", std::vector<uint8_t>(cut.begin(), cut.end() - 1), 10);
  log.Clear();
  EXPECT_EQ(AssetBundle::LoadFromFile(cutPath, 0, 10), nullptr);
  // The 50 bytes are counted from the bundle's offset; the file itself has 60.
  EXPECT_EQ(log.Count(LogLevel::Error, "total length 51 runs past the end of the file (50 bytes)"), 1) << log.Text();
}

// Contents that do not fit their asset type. They are a std::string because they may contain zero
// bytes, as the row WavWithoutData does, which passes its length of 12 for that reason.
struct BadAsset {
  const char* name;
  AssetType type;
  std::string bytes;
};

class DamagedAssetTest : public AssetTest, public ::testing::WithParamInterface<BadAsset> {};

// Opening succeeds even with broken contents, because an asset's bytes are judged when it is
// loaded. The single error line must name both the bundle and the asset.
TEST_P(DamagedAssetTest, GivesNullAndOneErrorLineNamingBundleAndAsset) {
  auto bytes = AssetBundleWriter("app/bad")
                   .Add("tex", AssetType::Texture, MakePng(4, 4))
                   .Add("broken", GetParam().type, GetParam().bytes)
                   .Write();
  AssetBundle* bundle = AssetBundle::LoadFromMemory(bytes);
  ASSERT_NE(bundle, nullptr) << log.Text();
  EXPECT_EQ(bundle->LoadAsset("broken", GetParam().type), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error, "AssetBundle 'app/bad': asset 'broken'"), 1) << log.Text();
  EXPECT_NE(bundle->LoadAsset<Texture2D>("tex"), nullptr);  // the rest of the bundle is fine
}

// Rows fail at different depths: some bytes are not of the format at all, others are well formed
// but lack a needed field, have a value of the wrong kind or point to something that is not there.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedAssetTest,
    ::testing::Values(
        BadAsset{"PngCutShort", AssetType::Texture, [] {
                   // With x and y up to 15 the products stay at or below 135, so they fit a byte.
                   auto png = MakePng(16, 16, [](int x, int y) { return Color32{uint8_t(x * 9), uint8_t(y * 7), 3, 255}; });
                   // The first half keeps the start of a real PNG, so the loader recognises the
                   // format and then runs out of data. The lambda is called on the spot, as the
                   // row needs the string itself.
                   return std::string(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
                 }()},
        BadAsset{"NotAnImage", AssetType::Texture, "GIF89a not really"},
        BadAsset{"WavWithoutData", AssetType::AudioClip, std::string("RIFF\x04\0\0\0WAVE", 12)},
        BadAsset{"NotAWav", AssetType::AudioClip, "OggS...."},
        BadAsset{"SpriteNotJson", AssetType::Sprite, "{\"texture\": "},
        BadAsset{"SpriteOutsideItsTexture", AssetType::Sprite, R"({"texture": "tex", "rect": [2, 2, 4, 4]})"},
        BadAsset{"SpriteOfAMissingTexture", AssetType::Sprite, R"({"texture": "nope", "rect": [0, 0, 1, 1]})"},
        BadAsset{"AtlasWithoutSprites", AssetType::SpriteAtlas, R"({"tag": "t", "texture": "tex"})"},
        BadAsset{"AtlasRectNotNumbers", AssetType::SpriteAtlas,
                 R"({"tag": "t", "texture": "tex", "sprites": [{"name": "a", "rect": [0, 0, "1", 1]}]})"},
        BadAsset{"MaterialColourTooShort", AssetType::Material, R"({"shader": "UI/Default", "colors": {"_Color": [1]}})"},
        BadAsset{"MaterialWithoutShader", AssetType::Material, R"({"floats": {}})"},
        BadAsset{"ShaderWithoutName", AssetType::Shader, R"({"shader": "x"})"},
        BadAsset{"FontGarbage", AssetType::Font, "this is not a font at all"},
        BadAsset{"TemplateNotJson", AssetType::ObjectTemplate, "{objects: []}"},
        BadAsset{"TemplateWithoutObjects", AssetType::ObjectTemplate, R"({"roots": []})"},
        BadAsset{"RenderTextureTooLarge", AssetType::RenderTexture, R"({"width": 1e9, "height": 4})"},
        BadAsset{"ManifestNotAnObject", AssetType::Manifest, R"(["app/ui"])"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Engine::Testing
