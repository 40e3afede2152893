// The autoloader with real bundles packed at test time: through the bundle
// loader's name resolution, or as whole bundle files from the data folder
// before the packaged one; the copy's place, its removal, and the warning.
#include "views/Autoloader.h"

#include <gtest/gtest.h>

#include <string>

#include "bridge/HostTypes.h"
#include "core/AssetBundleLoader.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/platform/FileSystem.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/LoaderFixture.h"

namespace Velmora::Support {
namespace {

using Engine::SceneObject;
using Testing::Stored;

// The name is pasted into the JSON unescaped, so it must hold no quotes or backslashes. The
// position of 5 on the y axis lets a test tell the template's own pose from a reset one.
std::string Prefab(const std::string& name) {
  return R"({"objects": [{"id": 1, "name": ")" + name + R"(", "transform": {"position": [0, 5, 0]}}]})";
}

class AutoloaderTest : public Testing::LoaderFixture {
 protected:
  // The scene text names the autoloader by its type string, so the type has to be registered
  // before Place builds a scene.
  AutoloaderTest() { RegisterHostTypes(); }
  // A scene with a holder "Slot" and the autoloader on "Loader" with these fields.
  Autoloader& Place(const std::string& fields) {
    // The fields are pasted in as raw JSON members, so "parent": 1 refers to the id of "Slot".
    // That object sits at x = 100, which makes a copy that kept its world position instead of its
    // local one stand out.
    auto scene = Engine::ObjectTemplate::FromText(R"({"objects": [
      {"id": 1, "name": "Slot", "transform": {"position": [100, 0, 0]}},
      {"id": 2, "name": "Loader", "behaviours": [{"type": "Velmora.Support.Autoloader", "fields": {)" +
                                                      fields + "}}]}]}",
                                                  "scene.json");
    EXPECT_TRUE(scene);
    // Callers read target() straight after Place, without a Step, so the autoloader has to do its
    // loading while the scene is built.
    auto built = scene->Build();
    slot = built.at(0);
    return *built.at(1)->GetBehaviour<Autoloader>();
  }
  SceneObject* slot = nullptr;  // of the last scene placed
  // Both templates live in one bundle named "ui", and no bundle is called "ui/banner". A name
  // derived from the asset therefore has to be resolved to "ui" before anything can be opened.
  void ServeUi() {
    Serve({{"ui", {{"assets/ui/banner.prefab", Engine::AssetType::ObjectTemplate, Stored(Prefab("Banner"))},
                   {"assets/ui/plain.prefab", Engine::AssetType::ObjectTemplate, Stored(Prefab("Plain"))}}}});
  }
  // A whole bundle file named `file` in `folder` holding the template "assets/banner.prefab".
  void WriteBundleFile(const std::string& folder, const std::string& file, const std::string& objectName) {
    // The bundle carries the same name as its file, which is how FindLoaded("banner") can find it
    // later. The object name inside tells the tests which folder a copy came from.
    auto bytes = Engine::AssetBundleWriter(file)
                     .Add("assets/banner.prefab", Engine::AssetType::ObjectTemplate, Stored(Prefab(objectName)))
                     .Write();
    Engine::WriteFileAtomically((root / folder / file).string(), bytes);
  }
};

// Derived names are lower-cased, lose their last extension and turn the dots that remain into
// underscores, so "ui/Stage.1.prefab" becomes "ui/stage_1". A bundle name given explicitly keeps
// its capitals. The asset path gains "assets/" in front, and ".prefab" when the name has no
// extension.
TEST_F(AutoloaderTest, NamesFollowTheAssetName) {
  EXPECT_EQ(Autoloader::BundleNameOf("ui/Banner.prefab", ""), "ui/banner");
  EXPECT_EQ(Autoloader::BundleNameOf("ui/Stage.1.prefab", ""), "ui/stage_1");
  EXPECT_EQ(Autoloader::BundleNameOf("ui/Banner", ""), "ui/banner") << "no \".\": the whole name";
  EXPECT_EQ(Autoloader::BundleNameOf("ui/Banner.prefab", "shared/Banners"), "shared/Banners");
  EXPECT_EQ(Autoloader::AssetPathOf("ui/Banner.prefab"), "assets/ui/banner.prefab");
  EXPECT_EQ(Autoloader::AssetPathOf("ui/Banner"), "assets/ui/banner.prefab");
}

TEST_F(AutoloaderTest, PlacesACopyFromTheResolvedBundleAndClosesIt) {
  ServeUi();
  Autoloader& loader = Place(R"("assetName": "ui/Banner.prefab", "parent": 1)");
  SceneObject* copy = loader.target();
  ASSERT_NE(copy, nullptr) << log.Text();
  EXPECT_EQ(copy->name, "Banner");
  EXPECT_EQ(copy->transform().parent(), slot);
  EXPECT_EQ(copy->transform().localPosition, (Engine::Vector3{0, 5, 0})) << "the template's own pose below the parent";
  EXPECT_EQ(Opens("ui"), 1) << "ui/banner resolves to ui";
  EXPECT_FALSE(IsOpen("ui")) << "unloaded at once, keeping the template";
  EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 0) << log.Text();
}

TEST_F(AutoloaderTest, ABundleOpenBeforeStaysOpen) {
  ServeUi();
  // The test holds the bundle open itself, so the autoloader finds it loaded and must close only
  // what it opened.
  ASSERT_NE(Core::AssetBundleLoader::Instance().Load("ui"), nullptr);
  Autoloader& loader = Place(R"("assetName": "ui/Plain.prefab", "assetBundleName": "ui")");
  ASSERT_NE(loader.target(), nullptr);
  EXPECT_EQ(loader.target()->transform().parent(), nullptr) << "no parent: a root of the scene";
  EXPECT_TRUE(IsOpen("ui"));
}

TEST_F(AutoloaderTest, TheCopyGoesWithTheAutoloaderOnlyWithAutoDestroy) {
  ServeUi();
  for (bool autoDestroy : {true, false}) {
    Autoloader& loader =
        Place(std::string(R"("assetName": "ui/Banner.prefab", "autoDestroy": )") + (autoDestroy ? "true" : "false"));
    // The Ref turns false once its object is destroyed, which a plain pointer could not show.
    Engine::Ref<SceneObject> copy(loader.target());
    ASSERT_TRUE(copy);
    Engine::Destroy(loader.sceneObject());
    Step();
    EXPECT_EQ(static_cast<bool>(copy), !autoDestroy) << autoDestroy;
    // A copy that outlived its autoloader is removed here, so the next pass does not start with it
    // in the world.
    if (copy) Engine::Destroy(copy.get());
    Step();
  }
}

TEST_F(AutoloaderTest, AMissingTemplateOrBundleWarnsAndLeavesTheScene) {
  ServeUi();
  struct Case {
    const char* fields;
    const char* warning;
  };
  // The brackets in the warning hold the bundle name that was asked for: the one derived from the
  // asset in the first case, the explicit one in the second.
  const Case cases[] = {
      {R"("assetName": "ui/Missing.prefab")", "Autoload fail: ui/Missing.prefab (ui/missing)"},
      {R"("assetName": "ui/Banner.prefab", "assetBundleName": "nowhere")", "Autoload fail: ui/Banner.prefab (nowhere)"},
  };
  for (const Case& c : cases) {
    log.Clear();
    // Objects of the previous pass are still in the world, so the check compares against this
    // count. "Slot" and "Loader" add two; a stray copy would make it three.
    const size_t before = Engine::World::Get().objectCount();
    Autoloader& loader = Place(c.fields);
    EXPECT_EQ(loader.target(), nullptr);
    EXPECT_EQ(Engine::World::Get().objectCount(), before + 2) << "the scene's own two objects only";
    EXPECT_EQ(log.Count(Engine::LogLevel::Warning, c.warning), 1) << log.Text();
  }
  log.Clear();
  EXPECT_EQ(Place(R"("assetName": "")").target(), nullptr);
  EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 0) << "an empty name does nothing";
}

TEST_F(AutoloaderTest, WithoutBundlesInUseTheFileIsOpenedWholeDataFolderFirst) {
  // With the flag off, the autoloader goes by whole bundle files in the two folders instead of the
  // loader's name resolution.
  Core::AssetBundleLoader::IsUsing = false;
  WriteBundleFile("packaged", "banner", "FromPackage");
  WriteBundleFile("data", "banner", "FromData");
  Autoloader& first = Place(R"("assetName": "Banner.prefab")");
  ASSERT_NE(first.target(), nullptr) << log.Text();
  EXPECT_EQ(first.target()->name, "FromData");
  // Had the bundle stayed open, the second autoloader would reuse it and never look at the
  // packaged file.
  EXPECT_EQ(Engine::AssetBundle::FindLoaded("banner"), nullptr) << "closed again";

  // With the data copy gone, the same request has to fall through to the packaged file.
  std::filesystem::remove(root / "data" / "banner");
  Autoloader& second = Place(R"("assetName": "Banner.prefab")");
  ASSERT_NE(second.target(), nullptr) << log.Text();
  EXPECT_EQ(second.target()->name, "FromPackage");

  // One open already under that name is used and left open.
  Engine::AssetBundle* open = Engine::AssetBundle::LoadFromFile(root / "packaged" / "banner");
  ASSERT_NE(open, nullptr);
  // Neither folder holds the file now, so the third autoloader can succeed only through the bundle
  // that is already open.
  std::filesystem::remove(root / "packaged" / "banner");
  Autoloader& third = Place(R"("assetName": "Banner.prefab")");
  ASSERT_NE(third.target(), nullptr) << log.Text();
  EXPECT_EQ(Engine::AssetBundle::FindLoaded("banner"), open);
  // Closing the bundle takes away the last source, so the next request must fail and warn with the
  // derived name "banner".
  open->Unload(false);

  log.Clear();
  EXPECT_EQ(Place(R"("assetName": "Banner.prefab")").target(), nullptr);
  EXPECT_EQ(log.Count(Engine::LogLevel::Warning, "Autoload fail: Banner.prefab (banner)"), 1) << log.Text();
}

}  // namespace
}  // namespace Velmora::Support
