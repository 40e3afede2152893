/*
 * Exercises Loader from names to loaded objects: how a path becomes a bundle and an asset name,
 * what the cache keeps, when bundles are closed again, and how web downloads land in a folder on
 * disk. A test publishes bundles with Serve, calls Loader, and uses Opens and IsOpen to see
 * whether a bundle was touched. Timed passes and asynchronous bundle loads need a Loader behaviour
 * from AddLoader and frames from Step, each 0.125 s. Opens counts from the last log.Clear, so a
 * test that wants to prove a cache hit clears the log first.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "core/Loader.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BuiltIn.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/TextAsset.h"
#include "engine/scene/HostState.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/web/WebService.h"
#include "tests/engine/web/LoopbackServer.h"
#include "tests/net/NetTest.h"
#include "tests/support/LoaderFixture.h"

namespace Velmora {
namespace {

namespace fs = std::filesystem;
using Core::AssetBundleLoader;
using Engine::AssetType;
using Engine::LogLevel;
using Engine::SceneObject;
using Testing::Bytes;
using Testing::Png;
using Testing::Stored;
using Testing::TestBundle;

// --- Stored forms ---------------------------------------------------------------

TestBundle AtlasBundle(const std::string& tag, const std::vector<std::string>& sprites) {
  // Builds the JSON array by hand, with a comma only ahead of the second and later entries. The
  // sprites share one 4 x 4 area of an 8 x 8 texture, which the atlas refers to by the asset name
  // atlas_tex.
  std::string list;
  for (const std::string& sprite : sprites)
    list += std::string(list.empty() ? "" : ",") + R"({"name": ")" + sprite + R"(", "rect": [0, 0, 4, 4]})";
  return {"app/atlas/" + tag,
          {{"assets/app/atlas/" + tag + ".spriteatlas", AssetType::SpriteAtlas,
            Stored(R"({"tag": ")" + tag + R"(", "texture": "atlas_tex", "sprites": [)" + list + "]}")},
           {"atlas_tex", AssetType::Texture, Png(8, 8)}}};
}

// Loose sprites under Arts/: each an 8 x 8 sprite of its own texture.
TestBundle ArtsBundle(const std::vector<std::string>& names) {
  TestBundle bundle{"app/arts", {}};
  for (const std::string& name : names) {
    // icon/gold becomes the sprite assets/app/arts/icon/gold.png plus the texture icon/gold_tex.
    // The JSON finds its texture by that name, so the two strings have to be built alike.
    bundle.assets.push_back({"assets/app/arts/" + name + ".png", AssetType::Sprite,
                             Stored(R"({"texture": ")" + name + R"(_tex", "rect": [0, 0, 8, 8]})")});
    bundle.assets.push_back({name + "_tex", AssetType::Texture, Png(8, 8)});
  }
  return bundle;
}

// The asset name is in lower case because Loader lower-cases the path it asks for. The root is
// called Main, so a copy with another name shows that Loader renamed it; Title is there to show
// that children are copied.
const TestBundle kPrefabs{"app/prefabs",
                          {{"assets/app/prefabs/ui/shop/main.prefab", AssetType::ObjectTemplate,
                            Stored(R"({"objects": [{"name": "Main", "children": [{"name": "Title"}]}]})")}}};

class LoaderTest : public Testing::LoaderFixture {
 protected:
  // A Loader behaviour on its own object, as the start-up places it.
  Loader& AddLoader(float bundleInterval = 3, float assetsInterval = 60) {
    // An interval of 0 switches that pass off, which lets a test watch the other one alone. The
    // passes run only while this object is active.
    SceneObject& game = SceneObject::Create("Game");
    game.SetActive(false);  // set the fields before it wakes
    Loader& loader = game.AddBehaviour<Loader>();
    loader.intervalOfUnloadBundle = bundleInterval;
    loader.intervalOfUnloadAssets = assetsInterval;
    game.SetActive(true);
    return loader;
  }
  static std::string NameOf(const std::shared_ptr<Engine::Sprite>& sprite) { return sprite ? sprite->name : "(null)"; }
};

// --- Naming ---------------------------------------------------------------------

TEST(LoaderNaming, BundleAndAssetNamesFollowThePath) {
  struct Case {
    std::string path;
    std::optional<std::string> bundle;
    std::string bundleName;
    std::string assetName;
  };
  // Without a named bundle, Configs/level/Stage.1.json loses its last extension, is lower-cased,
  // has the remaining dot turned into an underscore and gets the prefix, giving
  // app/configs/level/stage_1. The asset name is only lower-cased behind assets/app/, so it keeps
  // both dots.
  const Case cases[] = {
      {"Configs/level/Stage.1.json", std::nullopt, "app/configs/level/stage_1",
       "assets/app/configs/level/stage.1.json"},
      {"Configs/level/Stage.1.json", "publics", "app/publics", "assets/app/configs/level/stage.1.json"},
      {"Arts/Icon/X.png", "UI/Mixed", "app/UI/Mixed", "assets/app/arts/icon/x.png"},  // a named bundle is taken as is
      {"Configs/README", std::nullopt, "app/configs/readme", "assets/app/configs/readme"},  // no "." at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Loader::GetBundleName(c.path, c.bundle), c.bundleName) << c.path;
    EXPECT_EQ(Loader::GetAssetName(c.path), c.assetName) << c.path;
  }
}

TEST_F(LoaderTest, TextComesFromTheBundleItsPathNames) {
  Serve({{"app/configs/level/stage_1", {{"assets/app/configs/level/stage.1.json", AssetType::Text, Stored("one")}}}});
  EXPECT_EQ(Loader::LoadText("level/Stage.1", ".json"), "one");
  EXPECT_EQ(Opens("app/configs/level/stage_1"), 1);
}

TEST_F(LoaderTest, AFolderBundleServesEveryPathBelowIt) {
  // The path of the first text names app/configs/level/stage_1, which is not served, so the text
  // has to be found in the bundle of a folder above it. A file the bundle lacks is an ordinary
  // answer, without warning or error.
  Serve({{"app/configs",
          {{"assets/app/configs/level/stage.1.json", AssetType::Text, Stored("one")},
           {"assets/app/configs/raw.bin", AssetType::Text, Bytes{0, 1, 255}}}}});
  EXPECT_EQ(Loader::LoadText("level/Stage.1", ".json"), "one");
  EXPECT_EQ(Loader::LoadBinary("raw", ".bin"), (Bytes{0, 1, 255}));
  EXPECT_EQ(Loader::LoadText("level/Stage.2", ".json"), std::nullopt);
  EXPECT_EQ(Loader::LoadBinary("absent", ".bin"), std::nullopt);
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(LoaderTest, ANamedBundleIsOpenedWhateverThePath) {
  Serve({{"app/publics", {{"assets/app/configs/shared.txt", AssetType::Text, Stored("shared")}}}, {"app/configs", {}}});
  auto text = Loader::Load<Engine::TextAsset>("Configs/shared.txt", "publics");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "shared");
  EXPECT_EQ(Opens("app/publics"), 1);
  EXPECT_EQ(Opens("app/configs"), 0);
}

TEST_F(LoaderTest, ThePathsAreReadOnEveryLoad) {
  Serve({{"app/texts", {{"assets/app/texts/a.json", AssetType::Text, Stored("a")}}}});
  // Finds nothing because the default folder leads to Configs/a.json; after the change the same
  // call asks for Texts/a.json in app/texts.
  EXPECT_EQ(Loader::LoadText("a", ".json"), std::nullopt);
  Loader::PathOfText = "Texts/";
  EXPECT_EQ(Loader::LoadText("a", ".json"), "a");
}

TEST_F(LoaderTest, NothingLoadsWhileBundlesAreNotInUse) {
  Serve({{"app/configs", {{"assets/app/configs/a.json", AssetType::Text, Stored("a")}}}});
  AssetBundleLoader::IsUsing = false;
  EXPECT_EQ(Loader::LoadText("a", ".json"), std::nullopt);
  // A sprite request answers with the empty sprite instead of null, so the caller has something to
  // draw even now.
  EXPECT_EQ(Loader::LoadSprite("ui/common/x", ".png"), Loader::LoadEmptySprite());
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

// --- Templates and audio --------------------------------------------------------

TEST_F(LoaderTest, TheCopyOfATemplateIsNamedAfterTheFirstSlash) {
  Serve({kPrefabs});
  SceneObject& canvas = SceneObject::Create("Canvas");
  // With the parent at x = 10, a copy that kept its world pose would end up at local x = -10; zero
  // shows that the template's local pose is kept.
  canvas.transform().localPosition = {10, 0, 0};
  SceneObject* shop = Loader::LoadGameObject("ui/shop/main", &canvas);
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->name, "shop/main");
  EXPECT_EQ(shop->transform().parent(), &canvas);
  EXPECT_EQ(shop->transform().localPosition, (Engine::Vector3{0, 0, 0}));  // local pose, not the world one
  EXPECT_NE(shop->transform().Find("Title"), nullptr);

  auto prefab = Loader::LoadPrefab("ui/shop/main");
  EXPECT_EQ(Loader::LoadGameObject(prefab, "plain", nullptr)->name, "plain");
  EXPECT_EQ(Loader::LoadGameObject(nullptr, "x/y", nullptr), nullptr);
  EXPECT_EQ(Loader::LoadGameObject("ui/absent", nullptr), nullptr);
}

TEST_F(LoaderTest, TemplatesAndClipsStayCachedUntilTheUnusedResourcePass) {
  Serve({kPrefabs, {"app/audios", {{"assets/app/audios/click.wav", AssetType::AudioClip, Testing::Wav()}}}});
  AddLoader(0, 1);
  auto prefab = Loader::LoadPrefab("ui/shop/main");
  auto clip = Loader::LoadAudio("click", ".wav");
  ASSERT_NE(prefab, nullptr);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(Loader::LoadPrefab("ui/absent"), nullptr);
  // Closes the bundles, so that a later answer must come from the cache or show up as an open. The
  // log is cleared next because Opens counts from there.
  AssetBundleLoader::Instance().UnLoadAll(std::nullopt, false);
  log.Clear();

  EXPECT_EQ(Loader::LoadPrefab("ui/shop/main"), prefab);
  EXPECT_EQ(Loader::LoadAudio("click", ".wav"), clip);
  EXPECT_EQ(Opens("app/prefabs") + Opens("app/audios"), 0);

  Step(8);  // the unused-resource pass at 1 s drops entries of life 0
  EXPECT_NE(Loader::LoadPrefab("ui/shop/main"), nullptr);
  EXPECT_NE(Loader::LoadAudio("click", ".wav"), nullptr);
  EXPECT_EQ(Opens("app/prefabs"), 1);
  EXPECT_EQ(Opens("app/audios"), 1);
}

TEST_F(LoaderTest, AMissingTemplateIsRememberedOnlyUntilTheNextPass) {
  Serve({kPrefabs});
  AddLoader(0, 1);
  EXPECT_EQ(Loader::LoadPrefab("ui/absent"), nullptr);
  // With the bundle still open, the second search would not count as an open, and the check below
  // could not tell a search from a cached miss.
  AssetBundleLoader::Instance().UnLoadAll(std::nullopt, false);
  log.Clear();
  EXPECT_EQ(Loader::LoadPrefab("ui/absent"), nullptr);
  EXPECT_EQ(Opens("app/prefabs"), 1) << "a miss is written with life 0 but not answered from the cache";
}

// --- Atlases and sprites --------------------------------------------------------

TEST_F(LoaderTest, AMissingAtlasIsNotLookedForAgainUntilClearCache) {
  // The second argument of Serve names bundles that are tried but cannot be opened, and Opens
  // counts the attempt. Unlike a missing template, a missing atlas is remembered, so the count
  // stays at 1 until ClearCache forgets it.
  Serve({}, {"app/atlas/ui_shop"});
  EXPECT_EQ(Loader::LoadSpriteAtlas("ui_shop"), nullptr);
  EXPECT_EQ(Opens("app/atlas/ui_shop"), 1);
  EXPECT_EQ(Loader::LoadSpriteAtlas("ui_shop"), nullptr);
  EXPECT_EQ(Opens("app/atlas/ui_shop"), 1);

  Loader::ClearCache();
  EXPECT_EQ(Loader::LoadSpriteAtlas("ui_shop"), nullptr);
  EXPECT_EQ(Opens("app/atlas/ui_shop"), 2);
}

TEST_F(LoaderTest, AtlasesOutliveTheUnusedResourcePassAndJoinTheBehaviour) {
  Serve({AtlasBundle("ui_common", {"btn_ok"})});
  Loader& loader = AddLoader(0, 1);
  auto atlas = Loader::LoadSpriteAtlas("ui_common");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(loader._spriteAtlas, std::vector{atlas});
  Step(24);  // three unused-resource passes
  log.Clear();
  // The passes would have dropped an entry of life 0, as they do with templates. The same object
  // without a new open means the atlas stayed cached.
  EXPECT_EQ(Loader::LoadSpriteAtlas("ui_common"), atlas);
  EXPECT_EQ(Opens("app/atlas/ui_common"), 0);

  Loader::ClearCache();
  EXPECT_TRUE(loader._spriteAtlas.empty());
}

TEST_F(LoaderTest, SpritesComeFromAtlasesThenLooseSpritesThenTheEmptySprite) {
  // ui/common/btn_ok is looked up as btn_ok in the atlas ui_common. btn_no exists as a loose
  // sprite too, yet must not be found, because its atlas did load. The atlas bundle of icon is
  // listed as one that cannot open, which sends icon/gold on to Arts/icon/gold.png.
  Serve({AtlasBundle("ui_common", {"btn_ok"}), ArtsBundle({"icon/gold", "ui/common/btn_no", "hero"})},
        {"app/atlas/icon"});
  struct Case {
    std::string name;
    std::string sprite;  // the name of the sprite answered
    bool fromAtlas;
  };
  const Case cases[] = {
      {"ui/common/btn_ok", "btn_ok", true},
      {"ui/common/btn_no", "empty", false},                   // the atlas loads: no fallback to the loose sprite
      {"icon/gold", "assets/app/arts/icon/gold.png", false},  // no atlas "icon": the loose sprite
      {"icon/silver", "empty", false},
      {"hero", "assets/app/arts/hero.png", false},
      {"uihero", "empty", false},  // "ui" without "/": only the loose sprite is tried
  };
  for (const Case& c : cases) {
    auto sprite = Loader::LoadSprite(c.name, ".png");
    ASSERT_NE(sprite, nullptr) << c.name;
    EXPECT_EQ(NameOf(sprite), c.sprite) << c.name;
    EXPECT_EQ(sprite->atlasTag() == "ui_common", c.fromAtlas) << c.name;
  }
}

TEST_F(LoaderTest, TheEmptySpriteIsOneWhiteSquare) {
  auto empty = Loader::LoadEmptySprite();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->name, "empty");
  EXPECT_EQ(empty->texture(), Engine::BuiltIn::WhiteTexture());
  EXPECT_EQ(empty->rect(), (Engine::Rect{0, 0, 4, 4}));
  EXPECT_EQ(empty->pivot(), (Engine::Vector2{0.5f, 0.5f}));
  EXPECT_EQ(empty->pixelsPerUnit(), Engine::Sprite::kDefaultPixelsPerUnit);
  // The same object comes back on the second call, so callers can recognise the placeholder by
  // comparing with it, as the test with bundles not in use does.
  EXPECT_EQ(Loader::LoadEmptySprite(), empty);
}

TEST_F(LoaderTest, AtlasRequestsOfTheEngineAreAnsweredByTheLoader) {
  Serve({AtlasBundle("ui_common", {"btn_ok"})}, {"app/atlas/ui_shop"});
  // Init subscribes the loader to atlas requests. Both answers arrive during RequestAtlas, with no
  // frame in between; an atlas that cannot be loaded is answered with null and one warning, so the
  // requester is not left waiting.
  Loader::Init();
  std::vector<std::shared_ptr<Engine::SpriteAtlas>> answers;
  Engine::SpriteAtlasManager::RequestAtlas("ui_common", [&](auto atlas) { answers.push_back(atlas); });
  Engine::SpriteAtlasManager::RequestAtlas("ui_shop", [&](auto atlas) { answers.push_back(atlas); });
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_NE(answers[0], nullptr);
  EXPECT_EQ(answers[0]->tag(), "ui_common");
  EXPECT_EQ(answers[1], nullptr);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Fail to atlasRequested: ui_shop"), 1) << log.Text();
}

// A fresh host state is the loader of a new process: default paths, an empty
// cache, a new empty sprite, and Init not yet run (its subscription withdrawn).
TEST_F(LoaderTest, AFreshHostStateIsTheLoaderOfANewProcess) {
  Serve({AtlasBundle("ui_common", {"btn_ok"})});
  const size_t subscribersBefore = Engine::SpriteAtlasManager::subscriberCount();
  Loader::Init();
  ASSERT_EQ(Engine::SpriteAtlasManager::subscriberCount(), subscribersBefore + 1);
  // Puts an entry into the cache, without which the later check for an empty cache would prove
  // nothing.
  ASSERT_NE(Loader::LoadSpriteAtlas("ui_common"), nullptr);
  const auto empty = Loader::LoadEmptySprite();
  Loader::PathOfPrefab = "Elsewhere/";
  Loader::AssetBundlePrefix = "game/";

  Engine::HostState::MakeFresh();
  EXPECT_EQ(Loader::PathOfPrefab, "Prefabs/");
  EXPECT_EQ(Loader::AssetBundlePrefix, "app/");
  EXPECT_EQ(Loader::cache().Read("Atlas/ui_common.spriteatlas"), nullptr);
  // empty is still held here, so its address cannot be reused and a different pointer really means
  // a new sprite.
  EXPECT_NE(Loader::LoadEmptySprite(), empty);
  EXPECT_EQ(Engine::SpriteAtlasManager::subscriberCount(), subscribersBefore);
  Loader::Init();
  EXPECT_EQ(Engine::SpriteAtlasManager::subscriberCount(), subscribersBefore + 1) << "Init runs again, once";
  Loader::Init();
  EXPECT_EQ(Engine::SpriteAtlasManager::subscriberCount(), subscribersBefore + 1);
}

// --- Asynchronous loads ---------------------------------------------------------

TEST_F(LoaderTest, AnAsynchronousLoadCallsBackOnALaterFrame) {
  Serve({{"app/configs", {{"assets/app/configs/a.json", AssetType::Text, Stored("a")}}}}, {"app/absent"});
  AddLoader();
  std::vector<std::string> got;
  auto record = [&](std::shared_ptr<Engine::TextAsset> text) { got.push_back(text ? text->text() : "(null)"); };
  // Null here says nothing about success; the result comes through the callback in a later frame.
  EXPECT_EQ(Loader::Load<Engine::TextAsset>("Configs/a.json", std::nullopt, record), nullptr);
  Loader::Load<Engine::TextAsset>("Configs/b.json", std::nullopt, record);  // the bundle opens, lacks it
  Loader::Load<Engine::TextAsset>("x.json", "absent", record);              // the bundle cannot open
  EXPECT_TRUE(got.empty());
  Step(5);
  // Two answers for three loads: an asset absent from an open bundle is reported as null, while
  // the bundle that cannot open brings no call in these frames.
  EXPECT_EQ(got, (std::vector<std::string>{"a", "(null)"}));
}

TEST_F(LoaderTest, AnAsynchronousLoadWithoutALoaderBehaviourWarnsAndNeverCallsBack) {
  Serve({{"app/configs", {{"assets/app/configs/a.json", AssetType::Text, Stored("a")}}}});
  bool called = false;
  // The frames of an asynchronous load depend on the behaviour, so without one the request ends in
  // a warning with its path and the callback is dropped.
  Loader::Load<Engine::TextAsset>("Configs/a.json", std::nullopt, [&](auto) { called = true; });
  Step(5);
  EXPECT_FALSE(called);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Configs/a.json"), 1) << log.Text();
}

TEST_F(LoaderTest, AsynchronousInstantiationUsesTheCachedTemplateAtOnce) {
  Serve({kPrefabs});
  AddLoader();
  SceneObject& canvas = SceneObject::Create("Canvas");
  std::vector<SceneObject*> made;
  auto onLoaded = [&](SceneObject* object) { made.push_back(object); };

  Loader::LoadGameObjectAsync("ui/shop/main", &canvas, onLoaded);
  EXPECT_TRUE(made.empty());
  Step();
  ASSERT_EQ(made.size(), 1u);
  ASSERT_NE(made[0], nullptr);
  EXPECT_EQ(made[0]->name, "shop/main");
  EXPECT_EQ(made[0]->transform().parent(), &canvas);

  Loader::LoadGameObjectAsync("ui/shop/main", nullptr, onLoaded);  // now cached: at once
  ASSERT_EQ(made.size(), 2u);
  EXPECT_NE(made[1], made[0]);

  Loader::LoadGameObjectAsync("ui/absent", nullptr, onLoaded);
  Step(2);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[2], nullptr);
}

// --- Housekeeping ---------------------------------------------------------------

TEST_F(LoaderTest, FreeWaitsForTheKeepTimeAfterTheLastOpen) {
  Serve({{"app/configs", {{"assets/app/configs/a.json", AssetType::Text, Stored("a")}}}});
  Step();
  ASSERT_TRUE(Loader::LoadText("a", ".json"));
  Step(16);  // 2 s later
  Loader::Free(3);
  EXPECT_TRUE(IsOpen("app/configs"));
  // The bundle was opened at 0.125 s and is exactly 3 s old at 3.125 s. Reaching the keep time is
  // enough to be released; at 2 s it was not due.
  Step(8);  // 3 s later
  Loader::Free(3);
  EXPECT_FALSE(IsOpen("app/configs"));
  EXPECT_EQ(Loader::LoadText("a", ".json"), "a") << "a later load opens the bundle again";
}

TEST_F(LoaderTest, FreeReleasesOnlyBundlesUnderThePrefix) {
  Serve({{"app/configs", {{"assets/app/configs/a.json", AssetType::Text, Stored("a")}}}, {"lib/shared", {}}});
  ASSERT_TRUE(Loader::LoadText("a", ".json"));
  ASSERT_NE(AssetBundleLoader::Instance().Load("lib/shared"), nullptr);
  auto text = Loader::Load<Engine::TextAsset>("Configs/a.json");
  Step(24);
  Loader::Free(3);
  EXPECT_FALSE(IsOpen("app/configs"));
  EXPECT_TRUE(IsOpen("lib/shared"));
  EXPECT_EQ(text->text(), "a") << "what was taken from a released bundle stays usable";
}

TEST_F(LoaderTest, TheIdlePassRunsFreeOfThreeSecondsOnItsInterval) {
  Serve({{"app/configs", {{"assets/app/configs/a.json", AssetType::Text, Stored("a")}}}});
  AddLoader(1, 0);
  // This step matters: opened at 0, the bundle would be exactly 3 s old at the 3 s pass and be
  // released there. Opened at 0.125 s, it is 2.875 s old then and 3.875 s old at the 4 s pass.
  Step();
  ASSERT_TRUE(Loader::LoadText("a", ".json"));  // opened at 0.125 s
  Step(23);                                     // passes at 1, 2 and 3 s: each within 3 s of the open
  EXPECT_TRUE(IsOpen("app/configs"));
  Step(8);  // the pass at 4 s
  EXPECT_FALSE(IsOpen("app/configs"));
}

TEST_F(LoaderTest, AnIntervalOfZeroSwitchesThePassOff) {
  Serve({{"app/configs", {{"assets/app/configs/a.json", AssetType::Text, Stored("a")}}}});
  AddLoader(0, 0);
  ASSERT_TRUE(Loader::LoadText("a", ".json"));
  Step(200);
  EXPECT_TRUE(IsOpen("app/configs"));
  Loader::Free(3);
  EXPECT_FALSE(IsOpen("app/configs"));
}

TEST_F(LoaderTest, TheUnusedResourcePassCollectsGarbageOnlyWhenAsked) {
  int collections = 0;
  Engine::GarbageCollection::SetCollector([&] { ++collections; });
  Loader& loader = AddLoader(0, 1);
  // 8 steps are 1 s and one pass, which collects nothing while useGC is off. The 16 steps after
  // switching it on hold two passes, hence two collections.
  Step(8);
  EXPECT_EQ(collections, 0);
  loader.useGC = true;
  Step(16);
  EXPECT_EQ(collections, 2);
}

TEST_F(LoaderTest, TheBehaviourIsTheCurrentLoaderFromCreationToDestruction) {
  Serve({AtlasBundle("ui_common", {"btn_ok"})});
  auto atlas = Loader::LoadSpriteAtlas("ui_common");
  int collections = 0;
  Engine::GarbageCollection::SetCollector([&] { ++collections; });

  Loader& loader = AddLoader(0, 1);
  loader.useGC = true;
  EXPECT_EQ(Loader::instance(), &loader);
  EXPECT_EQ(loader._spriteAtlas, std::vector{atlas}) << "the atlases cached before it was created";
  // The behaviour makes the cache folder when it starts, before there is a download to put there.
  EXPECT_TRUE(fs::is_directory(root / "data" / "WebCache"));

  loader.sceneObject().SetActive(false);
  Step(16);
  EXPECT_EQ(collections, 0) << "an inactive loader runs no passes";
  loader.sceneObject().SetActive(true);
  // One pass in the 1 s since it became active again; the passes missed while it was inactive are
  // not made up for.
  Step(8);
  EXPECT_EQ(collections, 1);

  Engine::Destroy(loader.sceneObject());
  Step();
  EXPECT_EQ(Loader::instance(), nullptr);
  Loader::ClearCache();  // no behaviour to empty: nothing breaks
}

// --- Textures and video ---------------------------------------------------------

TEST_F(LoaderTest, TexturesFromBytesAreReturnedEvenWhenTheyDoNotDecode) {
  auto decoded = Loader::LoadTexture2D(Png(6, 3));
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->width(), 6);
  EXPECT_EQ(decoded->height(), 3);

  // Bytes that are no image give a 4 x 4 placeholder instead of null, so a caller has to look at
  // the size, not the pointer, to notice.
  auto broken = Loader::LoadTexture2D(Stored("not an image"));
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->width(), 4);
  EXPECT_EQ(broken->height(), 4);
  EXPECT_EQ(broken->format(), Engine::TextureFormat::ARGB32);
  EXPECT_EQ(broken->mipmapCount(), 1);
}

TEST_F(LoaderTest, TexturesByNameComeFromTheArtsFolder) {
  // The extension serves to form the asset name and does not have to match the contents: PNG bytes
  // load under .jpg. A missing texture is null, without the placeholder that sprites get.
  Serve({{"app/arts", {{"assets/app/arts/bg/sky.jpg", AssetType::Texture, Png(5, 5)}}}});
  auto sky = Loader::LoadTexture2D("bg/sky", ".jpg");
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->width(), 5);
  EXPECT_EQ(Loader::LoadTexture2D("bg/sea", ".jpg"), nullptr);
}

TEST_F(LoaderTest, VideosPreferTheDataFolder) {
  const std::string data = (root / "data").string();
  const std::string packaged = (root / "packaged").string();
  // The test writes no packaged video, and still gets its path: that folder is the fallback, used
  // whenever the data folder lacks the file.
  EXPECT_EQ(Loader::LoadVideoURL("intro", ".mp4"), packaged + "/video/intro.mp4");
  fs::create_directories(root / "data" / "video");
  Engine::WriteFileAtomically(root / "data" / "video" / "intro.mp4", "v");
  EXPECT_EQ(Loader::LoadVideoURL("intro", ".mp4"), data + "/video/intro.mp4");
}

TEST_F(LoaderTest, VideosAndTheWebCacheFollowTheBundleLoadersFolders) {
  // A script that moves the bundle loader's folders moves the loader's with them.
  const fs::path moved = root / "moved";
  const fs::path shipped = root / "shipped";
  Core::AssetBundleLoader::SetDownloadDir(moved.string());
  Core::AssetBundleLoader::SetDir(shipped.string());

  EXPECT_EQ(Loader::ToPath("https://a.b/x"), (moved / "WebCache").string() + "/%2Fx");
  EXPECT_EQ(Loader::LoadVideoURL("intro", ".mp4"), shipped.string() + "/video/intro.mp4");
  fs::create_directories(moved / "video");
  Engine::WriteFileAtomically(moved / "video" / "intro.mp4", "v");
  EXPECT_EQ(Loader::LoadVideoURL("intro", ".mp4"), moved.string() + "/video/intro.mp4");
}

// --- Web loads ------------------------------------------------------------------

TEST_F(LoaderTest, WebCacheNamesAreTheEscapedUrlPath) {
  const std::string cache = (root / "data" / "WebCache").string() + "/";
  struct Case {
    std::string uri;
    std::string name;
  };
  // Letters, digits, "-", "_" and "." stay; other bytes become % and two hex digits, so "/" turns
  // into %2F and an accented e into its two UTF-8 bytes %C3%A9. The name thus holds no folder
  // separator and names one file directly in the cache folder. The query is part of the name, and
  // a URL without a path counts as "/".
  const Case cases[] = {
      {"https://cdn.example.com/img/bg.png", "%2Fimg%2Fbg.png"},
      {"http://cdn.example.com/img/bg.png", "%2Fimg%2Fbg.png"},  // scheme and host are not part of it
      {"https://cdn.example.com/a/b.json?v=2&lang=fr", "%2Fa%2Fb.json%3Fv%3D2%26lang%3Dfr"},
      {"https://cdn.example.com/caf\xC3\xA9 menu~1.txt", "%2Fcaf%C3%A9%20menu%7E1.txt"},
      {"https://a.b/x_y-z.9", "%2Fx_y-z.9"},
      {"https://cdn.example.com", "%2F"},
      {"https://cdn.example.com?v=1", "%2F%3Fv%3D1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Loader::ToPath(c.uri), cache + c.name) << c.uri;

  Loader::WebCache = "Downloads";
  EXPECT_EQ(Loader::ToPath("https://a.b/x"), (root / "data" / "Downloads").string() + "/%2Fx");
}

TEST_F(LoaderTest, AVeryLongUrlPathIsShortenedWithADigestOfTheWholeName) {
  // Escaped, the name has 3 + 300 + 1 = 304 characters, more than the 200 accepted here. The two
  // URLs differ only in the last character, which cutting alone would drop, giving both the same
  // cache file; the digest keeps them apart.
  const std::string base = "https://cdn.example.com/" + std::string(300, 'a');
  const std::string first = fs::path(Loader::ToPath(base + "1")).filename().string();
  const std::string second = fs::path(Loader::ToPath(base + "2")).filename().string();
  EXPECT_LE(first.size(), 200u);
  EXPECT_EQ(first.substr(0, 6), "%2Faaa");
  EXPECT_NE(first, second);
  EXPECT_EQ(first.size(), second.size());
}

// A web server for the loader's downloads; `hits` counts what it served.
class LoaderWebTest : public LoaderTest {
 protected:
  LoaderWebTest() {
    // The route is set before the server starts. The handler records a request before it chooses
    // the answer, so a 404 counts as received too.
    server.server().Get(R"(/files/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
      received.Add(request);
      const std::string name = request.matches[1];
      if (name == "missing") {
        response.status = 404;
      } else if (name == "bg.png") {
        const Bytes png = Png(6, 4);
        response.set_content(std::string(png.begin(), png.end()), "image/png");
      } else if (name == "remote.bundle") {
        const Bytes bundle = Engine::AssetBundleWriter("app/remote")
                                 .Add("assets/app/remote/hello.txt", AssetType::Text, "hello from the web")
                                 .Write();
        // A line with the bundle's name goes ahead of the bundle bytes; the web bundle test
        // expects Loader to open it from this form.
        response.set_content("app/remote\n" + std::string(bundle.begin(), bundle.end()), "application/octet-stream");
      } else {
        response.set_content("content of " + name, "text/plain");
      }
    });
    server.Start();
  }
  std::string Url(const std::string& file, const std::string& host = "127.0.0.1") const {
    return server.Url("/files/" + file, host);
  }
  static std::vector<std::string> CacheFiles(const fs::path& folder) {
    std::vector<std::string> names;
    // With the error code, a folder that does not exist yields an empty list; without it the
    // iterator would throw.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
    return names;
  }

  // Declared ahead of server and so destroyed after it, because the handler writes here for as
  // long as the server runs.
  Testing::ReceivedLog received;
  Engine::Testing::LoopbackServer server;
};

TEST_F(LoaderWebTest, ADownloadIsCachedThenServedFromTheCacheForAnyHost) {
  std::vector<std::string> paths;
  const auto success = [&](const std::string& path) { paths.push_back(path); };
  // false means that the file is not cached and the result will come in a later frame; true, as on
  // the second request below, means that success has already been called.
  EXPECT_FALSE(Loader::LoadFromWeb(Url("a.txt"), success, nullptr));
  EXPECT_TRUE(paths.empty());
  ASSERT_TRUE(Testing::StepUntil([&] { return !paths.empty(); }));
  ASSERT_EQ(paths, std::vector<std::string>{Loader::ToPath(Url("a.txt"))});
  EXPECT_EQ(Engine::ReadWholeFile(paths[0]), Stored("content of a.txt"));

  // The same path on another host: a cache hit, reported before the return.
  paths.clear();
  EXPECT_TRUE(Loader::LoadFromWeb(Url("a.txt", "localhost"), success, nullptr));
  EXPECT_EQ(paths, std::vector<std::string>{Loader::ToPath(Url("a.txt"))});
  // Leaves time for a second request or a repeated callback to turn up before the counts are
  // checked.
  Step(4);
  EXPECT_EQ(received.size(), 1u);
  EXPECT_EQ(paths.size(), 1u);
}

TEST_F(LoaderWebTest, ACachedFileIsNeverFetchedAgain) {
  const std::string path = Loader::ToPath(Url("old.txt"));
  // ToPath computes a name and creates nothing, and no behaviour exists in this test to have made
  // the folder.
  fs::create_directories(fs::path(path).parent_path());
  Engine::WriteFileAtomically(path, "cached long ago");
  int successes = 0;
  EXPECT_TRUE(Loader::LoadFromWeb(Url("old.txt"), [&](const std::string& at) { successes += at == path; }, nullptr));
  EXPECT_EQ(successes, 1);
  Step(4);
  EXPECT_EQ(received.size(), 0u);
  EXPECT_EQ(Engine::WebService::Get().activeCount(), 0u);
  EXPECT_EQ(Engine::ReadWholeFile(path), Stored("cached long ago"));
}

TEST_F(LoaderWebTest, AFailedDownloadWritesNothingAndReachesFail) {
  std::vector<std::string> errors;
  int successes = 0;
  EXPECT_FALSE(Loader::LoadFromWeb(Url("missing"), [&](const std::string&) { ++successes; },
                                   [&](const std::string& error) { errors.push_back(error); }));
  ASSERT_TRUE(Testing::StepUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(successes, 0);
  EXPECT_THAT(errors, ::testing::ElementsAre(::testing::HasSubstr("404")));
  EXPECT_FALSE(fs::exists(Loader::ToPath(Url("missing"))));
  EXPECT_TRUE(CacheFiles(root / "data" / "WebCache").empty());  // no temporary file either
}

TEST_F(LoaderWebTest, ACacheFileThatCannotBeWrittenReachesFail) {
  // A plain file under the folder's name keeps the cache folder from being created. The download
  // itself works, so the failure arises at the writing step and has to reach fail as well as the
  // log.
  Engine::WriteFileAtomically(root / "data" / "WebCache", "a file where the cache folder belongs");
  std::vector<std::string> errors;
  int successes = 0;
  Loader::LoadFromWeb(Url("a.txt"), [&](const std::string&) { ++successes; },
                      [&](const std::string& error) { errors.push_back(error); });
  ASSERT_TRUE(Testing::StepUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(successes, 0);
  EXPECT_THAT(errors[0], ::testing::StartsWith("Cannot write the web cache file " + Loader::ToPath(Url("a.txt"))));
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Loader] cannot write the web cache file"), 1) << log.Text();
}

TEST_F(LoaderWebTest, AWebTextureIsDecodedFromTheCachedFile) {
  std::shared_ptr<Engine::Texture2D> texture;
  Loader::LoadTexture2DFromWeb(Url("bg.png"), [&](std::shared_ptr<Engine::Texture2D> t) { texture = t; }, nullptr);
  ASSERT_TRUE(Testing::StepUntil([&] { return texture != nullptr; }));
  EXPECT_EQ(texture->width(), 6);
  EXPECT_EQ(texture->height(), 4);
  EXPECT_TRUE(fs::is_regular_file(Loader::ToPath(Url("bg.png"))));

  // A cached file that is no image still gives a texture: the 4 x 4 one.
  texture = nullptr;
  bool cached = false;
  // Puts a text file into the cache first, so that the texture load after it is a cache hit and
  // calls back before it returns, without a Step.
  Loader::LoadFromWeb(Url("a.txt"), [&](const std::string&) { cached = true; }, nullptr);
  ASSERT_TRUE(Testing::StepUntil([&] { return cached; }));
  Loader::LoadTexture2DFromWeb(Url("a.txt"), [&](std::shared_ptr<Engine::Texture2D> t) { texture = t; }, nullptr);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width(), 4);
}

TEST_F(LoaderWebTest, AWebBundleIsOpenedUnderTheGivenName) {
  // The optional separates "not called yet" from "called with a null bundle", which a plain
  // pointer could not.
  std::optional<Engine::AssetBundle*> opened;
  EXPECT_FALSE(Loader::LoadFromWeb(Url("remote.bundle"), "app/remote",
                                   [&](Engine::AssetBundle* bundle) { opened = bundle; }, nullptr));
  ASSERT_TRUE(Testing::StepUntil([&] { return opened.has_value(); }));
  ASSERT_NE(*opened, nullptr);
  auto text = (*opened)->LoadAsset<Engine::TextAsset>("assets/app/remote/hello.txt");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "hello from the web");
  EXPECT_TRUE(IsOpen("app/remote"));

  // Cached: opened (here: already open) before the return.
  opened.reset();
  // opened was emptied just before, so a value in it can come only from this call and not from the
  // download.
  EXPECT_TRUE(Loader::LoadFromWeb(Url("remote.bundle", "localhost"), "app/remote",
                                  [&](Engine::AssetBundle* bundle) { opened = bundle; }, nullptr));
  ASSERT_TRUE(opened.has_value());
  EXPECT_NE(*opened, nullptr);
}

}  // namespace
}  // namespace Velmora
