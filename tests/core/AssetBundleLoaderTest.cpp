/*
 * Drives the bundle loader against real files in a temporary folder: start-up from a packed data
 * file, opening by name with dependencies, opening single files, and unloading. Most tests call
 * StartWith, which packs a platform bundle with the manifest and a small bundle for the listed
 * names, starts the loader on that file and clears the log. They then check the returned bundle,
 * the order of opens read back from the log, and the loader's abNames and abMap. The loader, the
 * host state and the open bundles outlive a test, so the fixture resets them on both sides.
 */
#include "core/AssetBundleLoader.h"

#include <unistd.h>

#include <filesystem>
#include <set>

#include "core/utils/HashUtil.h"
#include "core/utils/JsonUtil.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/TextAsset.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Settings.h"
#include "engine/scene/HostState.h"
#include "tests/support/EngineTest.h"
#include "tools/DescribeFile.h"

namespace Velmora::Core {
namespace {

namespace fs = std::filesystem;
using Engine::AssetBundle;
using Engine::LogLevel;
using Engine::TextAsset;
using Bytes = std::vector<uint8_t>;
using ManifestEntries = std::vector<std::pair<std::string, std::vector<std::string>>>;

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
// The first buffer is taken by value, so a caller that no longer needs its own can move it in and
// append without a copy.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A bundle whose one text asset "name" holds the bundle's name, so a test can tell which bundle it got.
Bytes NamedBundle(const std::string& name) {
  return Engine::AssetBundleWriter(name).Add("name", Engine::AssetType::Text, name).Write();
}
// The two failure texts differ, so a failed check tells a missing bundle from one that opened
// without its text asset.
std::string NameIn(AssetBundle* bundle) {
  if (!bundle) return "(null)";
  auto text = bundle->LoadAsset<TextAsset>("name");
  return text ? text->text() : "(no name asset)";
}
// Holds the JSON form of the manifest alone. The test of the binary form builds its own platform
// bundle.
Bytes PlatformBundle(const ManifestEntries& entries) {
  return Engine::AssetBundleWriter("Android")
      .Add("AssetBundleManifest", Engine::AssetType::Manifest, Engine::AssetBundleManifest::Create(entries)->ToJson())
      .Write();
}

class AssetBundleLoaderTest : public Engine::Testing::EngineTest {
 protected:
  // The host state is made fresh before the platform and folders are set, because a fresh state
  // drops them. A test that calls MakeFresh itself has to set again those it needs.
  AssetBundleLoaderTest() {
    Utils::JsonUtil::InstallMapper();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name together keep tests that run at the same time out of each
    // other's folders. The folder is emptied first in case an earlier process with the same id
    // left one behind.
    root = fs::temp_directory_path() /
           ("velmora-abl-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name());
    fs::remove_all(root);
    fs::create_directories(root / "packaged");
    fs::create_directories(root / "data");
    Engine::HostState::MakeFresh();
    AssetBundleLoader::Platform = "Android";
    AssetBundleLoader::SetDir((root / "packaged").string());
    AssetBundleLoader::SetDownloadDir((root / "data").string());
  }
  ~AssetBundleLoaderTest() override {
    // Open bundles belong to the engine, not to one test: close them all.
    for (AssetBundle* bundle : AssetBundle::GetAllLoadedAssetBundles()) bundle->Unload(true);
    // Drops the names, records and folders of this test, which the next one would otherwise find
    // in the shared loader.
    Engine::HostState::MakeFresh();
    Engine::AssetStore::Clear();
    fs::remove_all(root);
  }

  static AssetBundleLoader& loader() { return AssetBundleLoader::Instance(); }

  // A data file in the data folder (a 7-byte prefix, then the bundles) and its describe file.
  std::string WriteDataFile(const std::string& filename, const std::vector<std::pair<std::string, Bytes>>& bundles) {
    // The key's length is also the length of the prefix, so the offsets below are taken from
    // key.size() and not from a second constant.
    const Bytes key = Tools::FreshDescribeKey(7);
    Bytes data(key.size(), 0xEE);
    std::vector<AssetDescribeItem> items;
    for (const auto& [name, bytes] : bundles) {
      // Offsets count from the end of the prefix, not from the start of the file. With bundles of
      // 100 and 50 bytes the offsets are 0 and 100, while the bytes lie at 7 and 107.
      items.push_back({name, int32_t(data.size() - key.size()), int32_t(bytes.size())});
      data = Concat(std::move(data), bytes);
    }
    const fs::path path = root / "data" / filename;
    Engine::WriteFileAtomically(path, data);
    // The describe file lies beside the data file under the same path plus DesExt, and carries the
    // item table and the key made above. Both files must come from the same call, since the key
    // and the offsets belong to this data.
    Engine::WriteFileAtomically(fs::path(path.string() + AssetCollection::DesExt),
                                Tools::EncodeDescribeFile(items, key, AssetCollection::FirstKey()));
    return path.string();
  }

  // One data file with the platform bundle of `entries` and a bundle for every listed name
  // except the `absent` ones; then Startup on it, with the log cleared after.
  void StartWith(const ManifestEntries& entries, const std::set<std::string>& absent = {}) {
    std::vector<std::pair<std::string, Bytes>> bundles{{"Android", PlatformBundle(entries)}};
    // An absent name stays in the manifest but gets no bundle, so the loader knows the name and
    // fails when it opens it.
    for (const auto& [name, dependencies] : entries)
      if (!absent.contains(name)) bundles.emplace_back(name, NamedBundle(name));
    loader().Startup({WriteDataFile("main.dat", bundles)});
    // Drops the line about the platform bundle, so that Opens() starts with what the test itself
    // loads.
    log.Clear();
  }

  // The open lines logged so far, as "name -> #" (opened) or "name -> 0" (failed).
  std::vector<std::string> Opens() const {
    static const std::string prefix = "[AssetBundleLoader] ";
    std::vector<std::string> opens;
    for (const auto& line : log.lines()) {
      // Searches from the end, so an arrow inside a name would not cut it short. Loader lines
      // without an arrow, such as the warning about an unresolved name, are left out.
      const size_t arrow = line.text.rfind(" -> ");
      if (!line.text.starts_with(prefix) || arrow == std::string::npos) continue;
      // For "[AssetBundleLoader] app/ui -> 12" the prefix is 20 characters and the arrow is at 26,
      // so the 6 characters between them are the name.
      const std::string name = line.text.substr(prefix.size(), arrow - prefix.size());
      // Instance ids differ between runs, so they become "#". The test for failure includes the
      // arrow, since an id such as 10 also ends in 0.
      opens.push_back(name + (line.text.ends_with(" -> 0") ? " -> 0" : " -> #"));
    }
    return opens;
  }
  using Opened = std::vector<std::string>;

  // A record alone does not mean open: a failed open stays in abMap with a null reference, which
  // counts as closed here.
  bool IsOpen(const std::string& name) const {
    auto it = loader().abMap.find(name);
    return it != loader().abMap.end() && it->second;
  }

  fs::path root;
};

// --- Folders and start-up -----------------------------------------------------

TEST_F(AssetBundleLoaderTest, FirstUseTakesTheFoldersFromTheSettings) {
  // The settings are shared by the whole process, so they are kept here and put back at the end.
  // The checks between are EXPECTs, which do not return early, so the last line is reached even
  // when one fails.
  const Engine::Settings saved = Engine::Settings::Current();
  Engine::Settings settings;
  settings.packagedFolder = "/opt/game/packaged";
  settings.dataFolder = "/var/game/data";
  Engine::Settings::Install(settings);
  // Needed after the install: the fixture's constructor has already set both folders, and those
  // would hide the ones from the settings.
  Engine::HostState::MakeFresh();

  EXPECT_EQ(AssetBundleLoader::Dir(), "/opt/game/packaged");
  EXPECT_EQ(AssetBundleLoader::DownloadDir(), "/var/game/data");
  EXPECT_EQ(loader().GetPath(false), "/opt/game/packaged");
  EXPECT_EQ(loader().GetPath(true), "/var/game/data");
  Engine::Settings::Install(saved);
}

TEST_F(AssetBundleLoaderTest, SearchFilePrefersTheDataFolder) {
  Engine::WriteFileAtomically(root / "packaged" / "both.dat", "p");
  Engine::WriteFileAtomically(root / "data" / "both.dat", "d");
  Engine::WriteFileAtomically(root / "packaged" / "shipped.dat", "p");

  EXPECT_EQ(loader().SearchFile("both.dat"), (root / "data" / "both.dat").string());
  EXPECT_EQ(loader().SearchFile("shipped.dat"), (root / "packaged" / "shipped.dat").string());
  EXPECT_EQ(loader().SearchFile("nowhere.dat"), std::nullopt);
}

TEST_F(AssetBundleLoaderTest, StartupReadsTheManifestAndClosesThePlatformBundle) {
  const std::string file = WriteDataFile("main.dat", {{"Android", PlatformBundle({{"app/ui", {}}, {"app/ui/shop", {"app/ui"}}})},
                                                      {"app/ui", NamedBundle("app/ui")}});
  // Moves the clock off zero. LoadTime is zero before a first load, so without these frames the
  // check below could pass with no time recorded.
  Step(3);
  int loaded = 0;
  loader().Startup({file}, [&] { ++loaded; });

  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(Opens(), Opened{"Android -> #"});
  EXPECT_EQ(log.Count(LogLevel::Info, "[AssetBundleLoader] Android -> "), 1) << log.Text();
  EXPECT_EQ(AssetBundleLoader::LoadTime(), Engine::Time::time());
  ASSERT_NE(loader().manifest, nullptr);
  EXPECT_EQ(loader().manifest->GetAllDependencies("app/ui/shop"), std::vector<std::string>{"app/ui"});
  // The names come from the manifest, not from the data file: app/ui/shop counts although no
  // bundle was packed for it.
  EXPECT_EQ(loader().abNames.size(), 2u);
  EXPECT_EQ(loader().abNames.at("app/ui/shop"), std::nullopt);  // looked up on first Load
  EXPECT_TRUE(loader().abMap.empty());
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  // The platform bundle and app/ui, the two entries of the describe file.
  EXPECT_EQ(loader().assetCollection->Count(), 2);
}

// The packer writes the manifest twice: the binary form is read first, and the
// JSON one (all that releases packed before the binary form hold) when the binary
// one is missing or damaged (one error line).
TEST_F(AssetBundleLoaderTest, StartupReadsTheBinaryManifestFirstAndTheJsonOneWithout) {
  // The two forms disagree on purpose: only the binary one lists app/atlas, so the dependencies
  // found tell which form was read.
  const ManifestEntries json{{"app/ui", {}}, {"app/ui/shop", {"app/ui"}}};
  const ManifestEntries binary{{"app/ui", {}}, {"app/ui/shop", {"app/ui", "app/atlas"}}};
  std::string damaged = Engine::AssetBundleManifest::Create(binary)->ToBinary();
  // One byte short is enough to make the binary form unreadable while it is still present, which
  // is what sets this case apart from a missing one.
  damaged.resize(damaged.size() - 1);
  struct Case {
    const char* what;
    std::optional<std::string> binaryForm;
    std::vector<std::string> dependencies;
    int errors;
  } cases[] = {
      {"both forms", Engine::AssetBundleManifest::Create(binary)->ToBinary(), {"app/ui", "app/atlas"}, 0},
      {"JSON alone", std::nullopt, {"app/ui"}, 0},
      {"a damaged binary form", damaged, {"app/ui"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine::AssetBundleWriter platform("Android");
    platform.Add("AssetBundleManifest", Engine::AssetType::Manifest, Engine::AssetBundleManifest::Create(json)->ToJson());
    if (c.binaryForm) platform.Add("AssetBundleManifest.bin", Engine::AssetType::Manifest, *c.binaryForm);
    const std::string file = WriteDataFile("main.dat", {{"Android", platform.Write()}});
    log.Clear();
    // The rounds share one loader without a fresh host state, so each start-up also has to replace
    // the manifest of the round before.
    loader().Startup({file});
    ASSERT_NE(loader().manifest, nullptr) << log.Text();
    EXPECT_EQ(loader().manifest->GetDirectDependencies("app/ui/shop"), c.dependencies);
    EXPECT_EQ(loader().abNames.size(), 2u);
    EXPECT_EQ(log.Count(LogLevel::Error), c.errors) << log.Text();
  }
}

TEST_F(AssetBundleLoaderTest, LoadBeforeStartupAnswersNullSilently) {
  // Even the usual line for a failed open is missing, because nothing is tried without a manifest.
  EXPECT_EQ(loader().Load("app/ui"), nullptr);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(AssetBundleLoaderTest, StartupWithoutAManifestIsOneErrorAndLoadStaysNull) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> bundles;
    const char* reason;
  };
  const Bytes noManifest = Engine::AssetBundleWriter("Android").Add("readme", Engine::AssetType::Text, "x").Write();
  const std::vector<Case> cases{
      {"no platform bundle", {{"app/ui", NamedBundle("app/ui")}}, "could not be opened"},
      {"platform bundle without manifest", {{"Android", noManifest}, {"app/ui", NamedBundle("app/ui")}},
       "holds no AssetBundleManifest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives each case a loader that has not started. This also drops the platform and the folders,
    // so those this test needs are set again.
    Engine::HostState::MakeFresh();
    AssetBundleLoader::Platform = "Android";
    AssetBundleLoader::SetDownloadDir((root / "data").string());
    const std::string first = WriteDataFile("first.dat", c.bundles);
    // An empty second file, there so that the error has two paths to list, joined by a comma.
    const std::string second = WriteDataFile("second.dat", {});
    log.Clear();
    int loaded = 0;
    loader().Startup({first, second}, [&] { ++loaded; });

    // The callback runs once even when start-up fails, so a caller that waits for it is not left
    // hanging and has to look at the manifest to learn the outcome.
    EXPECT_EQ(loaded, 1);
    ASSERT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Error, "\"Android\" " + std::string(c.reason)), 1) << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Error, first + ", " + second), 1) << log.Text();
    EXPECT_EQ(loader().manifest, nullptr);
    EXPECT_EQ(loader().Load("app/ui"), nullptr);
    // Covers the second case above all: there the platform bundle did open, and it must be closed
    // again although it held no manifest.
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  }
}

TEST_F(AssetBundleLoaderTest, StartupAgainResetsTheNamesButKeepsOpenBundles) {
  StartWith({{"app/ui", {}}});
  AssetBundle* ui = loader().Load("app/ui");
  ASSERT_NE(ui, nullptr);
  // Adds a name that neither manifest lists. Were it to survive the second start-up, abNames would
  // hold two entries below.
  loader().SetDependencies("app/extra", {});

  loader().Startup({WriteDataFile("next.dat", {{"Android", PlatformBundle({{"app/hud", {}}})}})});

  EXPECT_EQ(loader().abNames.size(), 1u);
  EXPECT_TRUE(loader().abNames.contains("app/hud"));
  // The same pointer as before: the record and the open bundle stay, although the new manifest no
  // longer lists the name.
  EXPECT_EQ(loader().abMap.at("app/ui").get(), ui);
}

// --- Opening by name ------------------------------------------------------------

TEST_F(AssetBundleLoaderTest, LoadOpensTheDeepestKnownNameAfterItsDependencies) {
  // The dependencies form a chain, shop on atlas on ui, while the manifest entry of shop names the
  // atlas alone. The order of the opens therefore shows that indirect dependencies are followed,
  // deepest first.
  StartWith({{"app/ui", {}}, {"app/atlas", {"app/ui"}}, {"app/ui/shop", {"app/atlas"}}});
  AssetBundleLoader::BundleMap loads;

  // The name is lowered to app/ui/shop/main and then shortened to the longest known one,
  // app/ui/shop. The shorter app/ui is known too and must not win.
  AssetBundle* shop = loader().Load("App/UI/Shop/Main", false, &loads);

  EXPECT_EQ(NameIn(shop), "app/ui/shop");
  EXPECT_EQ(Opens(), (Opened{"app/ui -> #", "app/atlas -> #", "app/ui/shop -> #"}));
  EXPECT_EQ(log.Count(LogLevel::Info, "[AssetBundleLoader] app/ui/shop -> " + std::to_string(shop->GetInstanceID())),
            1);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0) << log.Text();
  EXPECT_EQ(loads.size(), 3u);
  EXPECT_EQ(loads.at("app/ui/shop").get(), shop);
  EXPECT_TRUE(IsOpen("app/ui") && IsOpen("app/atlas"));
  // The first Load fills in the name's full dependency list, indirect ones included, in the order
  // in which they are opened.
  EXPECT_EQ(loader().abNames.at("app/ui/shop"), (std::vector<std::string>{"app/ui", "app/atlas"}));
}

TEST_F(AssetBundleLoaderTest, AnOpenBundleIsAnsweredAtOnceUnlessDependenciesAreForced) {
  StartWith({{"app/ui", {}}, {"app/atlas", {}}, {"app/ui/shop", {"app/ui", "app/atlas"}}});
  AssetBundle* shop = loader().Load("app/ui/shop");
  // Closes one dependency behind the open shop bundle, which gives the forced load below something
  // to do.
  ASSERT_EQ(loader().UnLoad("app/atlas", false), 1);
  log.Clear();

  AssetBundleLoader::BundleMap loads;
  EXPECT_EQ(loader().Load("app/ui/shop", false, &loads), shop);
  EXPECT_TRUE(Opens().empty()) << log.Text();
  // The map collects what a call opens, so an answer from an already open bundle adds nothing.
  EXPECT_TRUE(loads.empty());

  EXPECT_EQ(loader().Load("app/ui/shop", true, &loads), shop);
  EXPECT_EQ(Opens(), Opened{"app/atlas -> #"});
  // Only the atlas was opened by this call. app/ui was still open, and so was the shop bundle
  // itself, so neither is added.
  EXPECT_EQ(loads.size(), 1u);
  EXPECT_TRUE(IsOpen("app/atlas"));
}

TEST_F(AssetBundleLoaderTest, AFailedDependencyIsNotRetriedButAFailedBundleIs) {
  StartWith({{"app/gone", {}}, {"app/a", {"app/gone"}}, {"app/b", {"app/gone"}}}, {"app/gone", "app/b"});
  AssetBundleLoader::BundleMap loads;

  // A dependency that cannot be opened does not stop the bundle that needs it. The failure still
  // shows in the caller's map, as an entry with a null reference.
  EXPECT_EQ(NameIn(loader().Load("app/a", false, &loads)), "app/a");
  EXPECT_EQ(Opens(), (Opened{"app/gone -> 0", "app/a -> #"}));
  ASSERT_TRUE(loads.contains("app/gone"));
  EXPECT_FALSE(loads.at("app/gone"));
  log.Clear();

  EXPECT_EQ(loader().Load("app/b"), nullptr);
  EXPECT_EQ(loader().Load("app/b"), nullptr);
  // Two loads give two tries for app/b but none for app/gone, whose failed record from the load of
  // app/a is enough to skip it as a dependency.
  EXPECT_EQ(Opens(), (Opened{"app/b -> 0", "app/b -> 0"}));
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
  EXPECT_TRUE(loader().abMap.contains("app/b"));
}

TEST_F(AssetBundleLoaderTest, AnUnresolvedNameLeavesItsFirstSegmentKnown) {
  StartWith({{"app/ui", {}}});

  // No part of the name is known, so after a warning the loader falls back to the lowered first
  // segment, "zed", and tries to open that.
  EXPECT_EQ(loader().Load("Zed/Thing"), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[AssetBundleLoader] Zed/Thing has no name!"), 1) << log.Text();
  EXPECT_EQ(Opens(), Opened{"zed -> 0"});
  EXPECT_EQ(loader().abNames.at("zed"), std::vector<std::string>{});
  log.Clear();

  // The first call left "zed" in abNames, so this name now resolves to it without a warning. The
  // open itself is tried again, as for a failed bundle.
  EXPECT_EQ(loader().Load("zed/other"), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0) << log.Text();
  EXPECT_EQ(Opens(), Opened{"zed -> 0"});
}

TEST_F(AssetBundleLoaderTest, SetDependenciesReplacesTheManifestsAnswer) {
  StartWith({{"app/ui", {}}, {"app/atlas", {}}, {"app/ui/shop", {"app/atlas"}}});
  // The manifest gives app/atlas for this name. The override drops it, so loading the shop opens
  // app/ui instead, and the atlas appears only after its own Load.
  loader().SetDependencies("app/ui/shop", {"app/ui"});
  loader().SetDependencies("app/atlas", {});

  EXPECT_EQ(NameIn(loader().Load("app/ui/shop")), "app/ui/shop");
  EXPECT_NE(loader().Load("app/atlas"), nullptr);
  EXPECT_EQ(Opens(), (Opened{"app/ui -> #", "app/ui/shop -> #", "app/atlas -> #"}));
}

TEST_F(AssetBundleLoaderTest, ABundleUnloadedByOtherCodeIsOpenedAgain) {
  StartWith({{"app/ui", {}}});
  // Goes past the loader, so its record is not removed and now refers to a bundle that is gone.
  // Load has to check the reference, not merely find the name.
  loader().Load("app/ui")->Unload(false);
  log.Clear();

  EXPECT_EQ(NameIn(loader().Load("app/ui")), "app/ui");
  EXPECT_EQ(Opens(), Opened{"app/ui -> #"});
}

// --- Single files -----------------------------------------------------------------

TEST_F(AssetBundleLoaderTest, AScrambledFileIsDescrambledWithItsHeaderLine) {
  const std::string header = "ab*cd";
  Bytes bundle = NamedBundle("web/banner");
  // XOR is its own inverse, so the call that scrambles the bundle here is undone by applying the
  // same key again. The key is the header text without its line break.
  Utils::HashUtil::XOR(bundle, ToBytes(header));
  fs::create_directories(root / "data" / "web");
  Engine::WriteFileAtomically(root / "data" / "web" / "banner.bin", Concat(ToBytes(header + "\n"), bundle));
  Step(3);

  AssetBundle* banner = loader().LoadFromFile("web/banner", "web/banner.bin");

  EXPECT_EQ(NameIn(banner), "web/banner");
  EXPECT_EQ(log.Count(LogLevel::Info, "[AssetBundleLoader] web/banner -> " + std::to_string(banner->GetInstanceID())),
            1)
      << log.Text();
  EXPECT_EQ(AssetBundleLoader::LoadTime(), Engine::Time::time());
  EXPECT_EQ(loader().abMap.at("web/banner").get(), banner);
}

// The name's literal is split before the "1" because a hex escape takes in every hex digit that
// follows, and would otherwise read that digit as part of the last byte.
TEST_F(AssetBundleLoaderTest, APlainFileIsOpenedAfterTheNamesByteCountPlusOne) {
  // "web/café1" is 9 characters but 10 UTF-8 bytes; the first line is skipped by that
  // count, not compared with the name.
  const std::string name = "web/caf\xC3\xA9" "1";
  const std::string file = (root / "data" / "plain.bin").string();
  // Ten digits and a line break make 11 bytes, the name's 10 plus one. Counting characters would
  // skip only 10 and leave the line break in front of the bundle.
  Engine::WriteFileAtomically(file, Concat(ToBytes("0123456789\n"), NamedBundle(name)));

  AssetBundle* bundle = loader().LoadFromFile(name, file);  // a path inside the data folder is taken as is

  EXPECT_EQ(NameIn(bundle), name);
  EXPECT_TRUE(IsOpen(name));
}

TEST_F(AssetBundleLoaderTest, LoadFromFileOfAnOpenNameAnswersTheOpenBundle) {
  Engine::WriteFileAtomically(root / "data" / "a.bin", Concat(ToBytes("web/a\n"), NamedBundle("web/a")));
  AssetBundle* a = loader().LoadFromFile("web/a", "a.bin");
  ASSERT_NE(a, nullptr);
  log.Clear();

  // Neither this file nor the empty name below could be opened, so the answer must come from the
  // record before the file is looked at.
  EXPECT_EQ(loader().LoadFromFile("web/a", "other.bin"), a);
  EXPECT_EQ(loader().LoadFromFile("web/a", ""), a);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(AssetBundleLoaderTest, LoadFromFileWithoutAFileAnswersNullSilently) {
  // Three ways to have no file: no name, a name that is not there, and a name that belongs to a
  // folder.
  for (const std::string filename : {"", "missing.bin", "web"}) {
    SCOPED_TRACE(filename);
    fs::create_directories(root / "data" / "web");  // a folder is no file
    EXPECT_EQ(loader().LoadFromFile("web/x", filename), nullptr);
  }
  EXPECT_TRUE(log.lines().empty()) << log.Text();
  // Unlike a failed Load by name, this leaves no record behind.
  EXPECT_FALSE(loader().abMap.contains("web/x"));
}

TEST_F(AssetBundleLoaderTest, ADamagedSingleFileIsLoggedAndNotKept) {
  // The first line has the length the loader skips, 7 bytes and a line break, so the failure comes
  // from the bundle's bytes and not from a wrong offset.
  Engine::WriteFileAtomically(root / "data" / "bad.bin", "web/bad\nnot a bundle");

  EXPECT_EQ(loader().LoadFromFile("web/bad", "bad.bin"), nullptr);
  EXPECT_EQ(Opens(), Opened{"web/bad -> 0"});
  EXPECT_FALSE(loader().abMap.contains("web/bad"));
  // No frame has passed here either, so this shows that no load time is set but could not tell a
  // time recorded at zero.
  EXPECT_EQ(AssetBundleLoader::LoadTime(), 0.0f);
}

// --- Unloading -----------------------------------------------------------------------

TEST_F(AssetBundleLoaderTest, UnLoadAllWithAPrefixLeavesOtherBundlesOpen) {
  StartWith({{"app/ui", {}}, {"app/hud", {}}, {"app/gone", {}}}, {"app/gone"});
  loader().Load("app/ui");
  loader().Load("app/hud");
  loader().Load("app/gone");
  Engine::WriteFileAtomically(root / "data" / "w.bin", Concat(ToBytes("web/w\n"), NamedBundle("web/w")));
  ASSERT_NE(loader().LoadFromFile("web/w", "w.bin"), nullptr);

  // Three records match the prefix but two are counted, because app/gone never opened.
  EXPECT_EQ(loader().UnLoadAll("app/", false), 2);
  EXPECT_TRUE(IsOpen("web/w"));
  EXPECT_FALSE(loader().abMap.contains("app/ui"));
  EXPECT_TRUE(loader().abMap.contains("app/gone"));  // a failed open stays recorded

  // No prefix means every open bundle. Only web/w is left, and the record of app/gone again adds
  // nothing to the count.
  EXPECT_EQ(loader().UnLoadAll(std::nullopt, false), 1);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  EXPECT_EQ(loader().UnLoadAll(std::nullopt, false), 0);
}

TEST_F(AssetBundleLoaderTest, UnLoadResolvesTheNameAndKeepsFailedRecords) {
  StartWith({{"app/ui/shop", {}}, {"app/gone", {}}}, {"app/gone"});
  loader().Load("app/ui/shop");
  loader().Load("app/gone");

  // Nothing was open under this name, so nothing is counted, and the record that keeps it from
  // being retried as a dependency stays.
  EXPECT_EQ(loader().UnLoad("app/gone", false), 0);
  EXPECT_TRUE(loader().abMap.contains("app/gone"));
  // The name is lowered and shortened as in Load, so the name a caller loaded with also closes the
  // bundle. A second call finds no record and answers 0.
  EXPECT_EQ(loader().UnLoad("App/UI/Shop/Main", false), 1);
  EXPECT_FALSE(loader().abMap.contains("app/ui/shop"));
  EXPECT_EQ(loader().UnLoad("app/ui/shop", false), 0);
}

TEST_F(AssetBundleLoaderTest, UnloadingAllLoadedObjectsDestroysWhatWasTaken) {
  for (const bool unloadAllLoadedObjects : {false, true}) {
    SCOPED_TRACE(unloadAllLoadedObjects);
    // The second round must not find the names and records of the first, so both start from a
    // fresh host state, with the platform and data folder set again.
    Engine::HostState::MakeFresh();
    AssetBundleLoader::Platform = "Android";
    AssetBundleLoader::SetDownloadDir((root / "data").string());
    StartWith({{"app/ui", {}}});
    Engine::Ref<TextAsset> taken = loader().Load("app/ui")->LoadAsset<TextAsset>("name");
    // Without this check the round that expects a destroyed asset would also pass if the asset had
    // never been loaded.
    ASSERT_TRUE(taken);

    EXPECT_EQ(loader().UnLoad("app/ui", unloadAllLoadedObjects), 1);
    // The reference turns false once its asset is destroyed. With false the asset outlives its
    // bundle, with true it goes with it.
    EXPECT_EQ(bool(taken), !unloadAllLoadedObjects);
  }
}

}  // namespace
}  // namespace Velmora::Core
