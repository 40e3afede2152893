/*
 * Checks translation from the table file up to the element on screen. Each test serves real
 * bundles with a lang.json per language, then reads a table directly through I18NLoader or sets
 * the language, adds elements and steps a frame so that they start. The order matters: an element
 * takes its content once, on starting, from the language set by then. Language and table are
 * static state shared by the elements, which the fixture renews around each test.
 */
#include "support/I18N.h"

#include "bridge/HostTypes.h"
#include "engine/assets/Sprite.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "support/I18NLoader.h"
#include "tests/support/LoaderFixture.h"

namespace Velmora::Support {
namespace {

using Engine::AssetType;
using Engine::LogLevel;
using Engine::SceneObject;
using Testing::Png;
using Testing::Stored;
using Testing::TestBundle;

// The outer names are groups, and "~" holds the keys written without one. "title" stands in two
// groups with different texts, so a lookup in the wrong group shows. In "braces" the doubled
// braces are escapes: with the argument 7, "{{", "{0}" and "}}" become "{", "7" and "}".
constexpr const char* kDefaultTable = R"({
  "~": {"title": "Velmora", "hello": "Hello {0}, you are {1}"},
  "shop": {"title": "Shop", "price": "{0} gold", "braces": "{{{0}}}"}
})";

// The folder carries the language: "language@en" gives the bundle app/configs/language@en, while
// zh-cn uses plain "language".
TestBundle TableBundle(const std::string& folder, const std::string& json) {
  return {"app/configs/" + folder, {{"assets/app/configs/" + folder + "/lang.json", AssetType::Text, Stored(json)}}};
}

// The fixture makes the host's state (the language among it) fresh around each test.
class I18NTest : public Testing::LoaderFixture {
 protected:

  // An element with a graphic of type G and an I18N of `key`; it starts on the next frame.
  template <class G>
  G& AddElement(const std::string& key) {
    SceneObject& object = SceneObject::Create("Element " + key);
    G& graphic = object.AddBehaviour<G>();
    // The key is set before the next Step starts the component. The caller gets the graphic and
    // reaches the I18N through its sceneObject().
    object.AddBehaviour<I18N>().key = key;
    return graphic;
  }
};

// --- The table ------------------------------------------------------------------

TEST_F(I18NTest, KeysAreFoundByGroupAndName) {
  Serve({TableBundle("language", kDefaultTable)});
  auto table = I18NLoader::Get("language", "zh-cn", "lang");
  using Args = std::optional<std::vector<std::string>>;
  struct Case {
    std::string key;
    Args args;
    std::string shown;
  };
  const Case cases[] = {
      {"shop/title", std::nullopt, "Shop"},
      {"title", std::nullopt, "Velmora"},  // no group: "~"
      {"shop/price", Args{{"12"}}, "12 gold"},
      {"shop/price", std::nullopt, "{0} gold"},  // no arguments: not formatted
      {"shop/braces", Args{{"7"}}, "{7}"},
      {"hello", Args{{"Ann", "late"}}, "Hello Ann, you are late"},
      {"missing/x", std::nullopt, "missing/x"},    // no such group
      {"shop/absent", std::nullopt, "shop/absent"},  // the group lacks it
      {"absent", std::nullopt, "absent"},
      {"shop/title/extra", std::nullopt, "shop/title/extra"},  // split at the first "/" only
  };
  for (const Case& c : cases) EXPECT_EQ(table->Load(c.key, c.args), c.shown) << c.key;
  // A missing key is no fault: four of the cases fall back to the key itself without a warning.
  EXPECT_EQ(log.Count(LogLevel::Warning), 0) << log.Text();
}

TEST_F(I18NTest, ATextThatDoesNotFitItsArgumentsIsShownUnformatted) {
  Serve({TableBundle("language", kDefaultTable)});
  auto table = I18NLoader::Get("language", "", "lang");
  // {1} has no argument, so the whole text stays raw; even {0}, which could be filled, is left as
  // it is.
  EXPECT_EQ(table->Load("hello", std::vector<std::string>{"Ann"}), "Hello {0}, you are {1}");
  EXPECT_EQ(log.Count(LogLevel::Warning, "hello"), 1) << log.Text();
}

TEST_F(I18NTest, EachLanguageReadsItsOwnFolder) {
  Serve({TableBundle("language", kDefaultTable), TableBundle("language@en", R"({"~": {"title": "Velmora EN"}})")});
  EXPECT_EQ(I18N::Language(), "zh-cn");
  // The language has a default name from the start, but its table is loaded only by SetLanguage.
  EXPECT_EQ(I18N::table(), nullptr) << "no table until the language is set";

  I18N::SetLanguage("en");
  EXPECT_EQ(I18N::Language(), "en");
  ASSERT_NE(I18N::table(), nullptr);
  EXPECT_EQ(I18N::table()->Load("title"), "Velmora EN");

  I18N::SetLanguage("zh-cn");
  EXPECT_EQ(I18N::table()->Load("title"), "Velmora");
  // Opens counts log lines since Serve cleared the log, so each of the two switches opened its
  // bundle once.
  EXPECT_EQ(Opens("app/configs/language"), 1);
  EXPECT_EQ(Opens("app/configs/language@en"), 1);
}

TEST_F(I18NTest, AnUnusableTableWarnsOnceAndShowsKeysAsThemselves) {
  struct Case {
    std::string language;
    std::string json;  // empty: no table at all
  };
  // Four ways to fail: a bundle the manifest lists but the data file lacks, text that is not JSON,
  // a number where a text belongs, and an array in place of the groups.
  const Case cases[] = {
      {"fr", ""},
      {"de", "{not json"},
      {"it", R"({"~": {"title": 3}})"},
      {"es", R"(["title"])"},
  };
  std::vector<TestBundle> bundles;
  for (const Case& c : cases)
    if (!c.json.empty()) bundles.push_back(TableBundle("language@" + c.language, c.json));
  Serve(bundles, {"app/configs/language@fr"});

  for (const Case& c : cases) {
    log.Clear();
    I18N::SetLanguage(c.language);
    // Even after a failed load there is a table to call, and it answers with the key.
    EXPECT_EQ(I18N::table()->Load("title"), "title") << c.language;
    const std::string table = "Configs/language@" + c.language + "/lang.json";
    EXPECT_EQ(log.Count(LogLevel::Warning), 1) << log.Text();
    // With the total above also 1, the only warning is the one that names this table; the lookup
    // adds none.
    EXPECT_EQ(log.Count(LogLevel::Warning, table), 1) << log.Text();
  }
}

// --- Elements -------------------------------------------------------------------

TEST_F(I18NTest, ATextElementShowsItsTranslationOnceItStarts) {
  Serve({TableBundle("language", kDefaultTable)});
  I18N::SetLanguage("zh-cn");
  auto& text = AddElement<Engine::Text>("shop/title");
  auto& missing = AddElement<Engine::Text>("shop/absent");
  EXPECT_EQ(text.text, "");
  Step();
  EXPECT_EQ(text.text, "Shop");
  EXPECT_EQ(missing.text, "shop/absent");
  EXPECT_FALSE(text.sceneObject().GetBehaviour<I18N>()->enabled());
}

TEST_F(I18NTest, AnImageElementShowsTheSpriteOfItsLanguage) {
  const std::string atlas = R"({"tag": "ui_common", "texture": "tex", "sprites": [
      {"name": "title", "rect": [0, 0, 4, 4]}, {"name": "title@en", "rect": [4, 4, 4, 4]}]})";
  Serve({{"app/atlas/ui_common",
          {{"assets/app/atlas/ui_common.spriteatlas", AssetType::SpriteAtlas, Stored(atlas)},
           {"tex", AssetType::Texture, Png(8, 8)}}},
         {"app/arts", {{"assets/app/arts/bg/sky@en.png", AssetType::Texture, Png(3, 3)}}},
         TableBundle("language@en", "{}")});
  I18N::SetLanguage("en");
  auto& image = AddElement<Engine::Image>("ui/common/title");
  auto& missingImage = AddElement<Engine::Image>("ui/common/absent");
  auto& raw = AddElement<Engine::RawImage>("bg/sky");
  auto& missingRaw = AddElement<Engine::RawImage>("bg/sea");
  Step();
  ASSERT_NE(image.sprite, nullptr);
  EXPECT_EQ(image.sprite->name, "title@en");
  EXPECT_EQ(image.sprite->atlasTag(), "ui_common");
  // The two kinds differ when nothing is found: an Image gets a sprite named "empty", a RawImage
  // keeps a null texture.
  ASSERT_NE(missingImage.sprite, nullptr);
  EXPECT_EQ(missingImage.sprite->name, "empty");
  ASSERT_NE(raw.texture, nullptr);
  EXPECT_EQ(raw.texture->width(), 3);
  EXPECT_EQ(missingRaw.texture, nullptr);
}

TEST_F(I18NTest, ElementsKeepTheirSceneContentUnlessTheyStartWithALanguage) {
  Serve({TableBundle("language", kDefaultTable), TableBundle("language@en", R"({"~": {"title": "Velmora EN"}})")});
  auto& early = AddElement<Engine::Text>("title");
  early.text = "from the scene";
  Step();  // it starts: no language was ever set
  EXPECT_EQ(early.text, "from the scene");

  I18N::SetLanguage("zh-cn");
  auto& late = AddElement<Engine::Text>("title");
  auto& noKey = AddElement<Engine::Text>("");
  noKey.text = "no key";
  auto& plain = SceneObject::Create("No graphic").AddBehaviour<I18N>();
  plain.key = "title";
  Step();
  EXPECT_EQ(late.text, "Velmora");
  EXPECT_EQ(noKey.text, "no key");
  // Each element started, did its work once and switched itself off, quietly.
  for (I18N* element : {early.sceneObject().GetBehaviour<I18N>(), late.sceneObject().GetBehaviour<I18N>(),
                        noKey.sceneObject().GetBehaviour<I18N>(), &plain})
    EXPECT_FALSE(element->enabled()) << element->sceneObject().name;
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0) << log.Text();

  I18N::SetLanguage("en");
  Step();
  EXPECT_EQ(early.text, "from the scene") << "started elements are not touched again";
  EXPECT_EQ(late.text, "Velmora");
}

TEST_F(I18NTest, SceneFilesNameTheBehaviourAndItsKey) {
  RegisterHostTypes();
  // Taken after the first registration, so that comparing the list again shows whether a second
  // call added or replaced an entry.
  const std::vector<const Engine::TypeInfo*> types = Engine::TypeRegistry::All();
  const Engine::TypeInfo* i18n = Engine::TypeRegistry::Find(I18N::kTypeName);
  ASSERT_NE(i18n, nullptr);
  EXPECT_NE(i18n->FindField("key"), nullptr);
  RegisterHostTypes();  // again: nothing new
  EXPECT_EQ(Engine::TypeRegistry::All(), types);
  EXPECT_EQ(Engine::TypeRegistry::Find(I18N::kTypeName), i18n);
  Serve({TableBundle("language", kDefaultTable)});
  I18N::SetLanguage("zh-cn");
  // The type name is spelled out here as a scene file has it, so changing I18N::kTypeName alone
  // would make this test fail. The element passes no arguments, hence the raw "{0} gold" below.
  auto scene = Engine::ObjectTemplate::FromText(R"({"objects": [{"name": "Label", "behaviours": [
      {"type": "Engine.UI.Text", "fields": {"text": "?", "fontSize": 20}},
      {"type": "Velmora.Support.I18N", "fields": {"key": "shop/price"}}]}]})",
                                                "label.json");
  ASSERT_NE(scene, nullptr);
  SceneObject* label = Engine::Instantiate(*scene);
  ASSERT_NE(label, nullptr);
  Step();
  ASSERT_NE(label->GetBehaviour<Engine::Text>(), nullptr);
  EXPECT_EQ(label->GetBehaviour<Engine::Text>()->text, "{0} gold");
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

}  // namespace
}  // namespace Velmora::Support
