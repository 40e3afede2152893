/*
 * Checks how sprites that name an atlas by tag get their texture, rect and pivot. Loading such a
 * sprite asks SpriteAtlasManager for the atlas: a loaded one binds it at once, otherwise
 * subscribers receive the tag and a callback that they may answer immediately or frames later.
 * Until a usable answer comes the sprite exists but is unbound. The later tests follow the same
 * path through scene fields, and check the errors for bad fields and bad rects.
 */
#include "engine/assets/SpriteAtlas.h"

#include <nlohmann/json.hpp>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/AssetFields.h"
#include "engine/assets/BuiltIn.h"
#include "engine/assets/SpriteAtlasManager.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/TypeRegistry.h"
#include "tests/engine/assets/AssetTest.h"

namespace Engine::Testing {
namespace {

// The atlas "ui_common" in a bundle of its own, as the packer lays it out.
std::vector<uint8_t> AtlasBundle() {
  // The sprite's rect is the right half of the 16 x 8 texture, and the atlas finds that texture by
  // its asset name, so the two names must agree.
  return AssetBundleWriter("app/atlas/ui_common")
      .Add("ui_common_tex", AssetType::Texture, MakePng(16, 8))
      .Add("ui_common", AssetType::SpriteAtlas,
           R"({"tag": "ui_common", "texture": "ui_common_tex",
               "sprites": [{"name": "btn_ok", "rect": [8, 0, 8, 8], "pivot": [0.5, 0]}]})")
      .Write();
}
// A bundle whose sprite lives in that atlas.
std::vector<uint8_t> ShopBundle() {
  // Only the tag and sprite name are stored here. Both must match the atlas descriptor above for
  // the sprite to bind.
  return AssetBundleWriter("app/ui/shop").Add("ok", AssetType::Sprite, R"({"atlas": "ui_common", "sprite": "btn_ok"})").Write();
}

class SpriteAtlasTest : public AssetTest {
 protected:
  // The bundle stays open after the call, so tests that count open bundles must include it. The
  // result is null if the bundle does not open.
  std::shared_ptr<SpriteAtlas> LoadAtlas() {
    AssetBundle* bundle = AssetBundle::LoadFromMemory(AtlasBundle());
    return bundle ? bundle->LoadAsset<SpriteAtlas>("ui_common") : nullptr;
  }
};

TEST_F(SpriteAtlasTest, ALateSpriteBindsWhenTheRequestIsAnsweredFramesLater) {
  std::vector<std::string> asked;
  SpriteAtlasManager::AtlasCallback pending;
  SpriteAtlasManager::AddAtlasRequested([&](const std::string& tag, SpriteAtlasManager::AtlasCallback callback) {
    asked.push_back(tag);
    // Keeps the callback past the subscriber's return, so the request stays open until the test
    // answers it.
    pending = std::move(callback);
  });

  AssetBundle* shop = AssetBundle::LoadFromMemory(ShopBundle());
  ASSERT_NE(shop, nullptr);
  auto sprite = shop->LoadAsset<Sprite>("ok");
  ASSERT_NE(sprite, nullptr);
  // The request is made during LoadAsset itself, before any frame has run, and only once.
  EXPECT_EQ(asked, std::vector<std::string>{"ui_common"});
  EXPECT_FALSE(sprite->isBound());
  EXPECT_EQ(sprite->atlasTag(), "ui_common");

  Step(3);
  auto atlas = LoadAtlas();
  ASSERT_NE(atlas, nullptr);
  // Binding fills in the sprite the test already holds; no second sprite is handed out.
  pending(atlas);
  EXPECT_TRUE(sprite->isBound());
  EXPECT_EQ(sprite->texture(), atlas->GetSprite("btn_ok")->texture());
  EXPECT_EQ(sprite->rect(), (Rect{8, 0, 8, 8}));
  EXPECT_EQ(sprite->pivot(), (Vector2{0.5f, 0}));
  pending(nullptr);  // later answers are ignored
  EXPECT_TRUE(sprite->isBound());
  EXPECT_EQ(log.Count(LogLevel::Error) + log.Count(LogLevel::Warning), 0) << log.Text();
}

TEST_F(SpriteAtlasTest, ALoadedAtlasBindsAtOnceWithoutARequest) {
  int requests = 0;
  SpriteAtlasManager::AddAtlasRequested([&](const std::string&, SpriteAtlasManager::AtlasCallback) { ++requests; });
  // The atlas is loaded before the sprite, so no request should reach the subscriber and the count
  // stays 0.
  auto atlas = LoadAtlas();
  ASSERT_NE(atlas, nullptr);

  AssetBundle* shop = AssetBundle::LoadFromMemory(ShopBundle());
  auto sprite = shop->LoadAsset<Sprite>("ok");
  ASSERT_NE(sprite, nullptr);
  EXPECT_TRUE(sprite->isBound());
  EXPECT_EQ(requests, 0);
}

TEST_F(SpriteAtlasTest, WithoutSubscribersTheSpriteStaysUnboundWithAWarning) {
  auto sprite = Sprite::FromAtlas("ui_common", "btn_ok");
  EXPECT_FALSE(sprite->isBound());
  EXPECT_EQ(sprite->texture(), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Warning, "'ui_common'"), 1) << log.Text();

  bool called = false;
  // Starts as a real atlas, so the null check at the end proves that the callback wrote to it.
  std::shared_ptr<SpriteAtlas> answer = LoadAtlas();
  // Without this the manager could answer from the atlas just loaded. After it there is neither an
  // atlas nor a subscriber, and the request must be answered with null before RequestAtlas
  // returns.
  SpriteAtlasManager::Clear();
  SpriteAtlasManager::RequestAtlas("ui_common", [&](std::shared_ptr<SpriteAtlas> atlas) {
    called = true;
    answer = std::move(atlas);
  });
  EXPECT_TRUE(called);
  EXPECT_EQ(answer, nullptr);
}

TEST_F(SpriteAtlasTest, AnAtlasWithoutTheSpriteLeavesItUnbound) {
  SpriteAtlasManager::AddAtlasRequested(
      [&](const std::string&, SpriteAtlasManager::AtlasCallback callback) { callback(LoadAtlas()); });
  // The request is answered, but the atlas holds only "btn_ok", so the warning names the sprite
  // and not the tag.
  auto sprite = Sprite::FromAtlas("ui_common", "btn_cancel");
  EXPECT_FALSE(sprite->isBound());
  EXPECT_EQ(log.Count(LogLevel::Warning, "no sprite 'btn_cancel'"), 1) << log.Text();
}

TEST_F(SpriteAtlasTest, ASubscriberMayUnloadTheAskingBundleAndOpenAnother) {
  AssetBundle* shop = AssetBundle::LoadFromMemory(ShopBundle());
  ASSERT_NE(shop, nullptr);
  SpriteAtlasManager::AddAtlasRequested([&](const std::string&, SpriteAtlasManager::AtlasCallback callback) {
    // Closes the bundle while its own LoadAsset is still running further up the call stack.
    // Loading must finish without going back to the bundle, and the test does not use `shop` after
    // LoadAsset returns.
    shop->Unload(false);
    callback(LoadAtlas());
  });
  auto sprite = shop->LoadAsset<Sprite>("ok");
  ASSERT_NE(sprite, nullptr);
  EXPECT_TRUE(sprite->isBound());
  // Only the atlas bundle is left, which shows that the unload took effect during the load.
  ASSERT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles()[0]->bundleName(), "app/atlas/ui_common");
}

TEST_F(SpriteAtlasTest, SubscribersCanBeRemoved) {
  int calls = 0;
  auto id = SpriteAtlasManager::AddAtlasRequested([&](const std::string&, SpriteAtlasManager::AtlasCallback) { ++calls; });
  SpriteAtlasManager::RemoveAtlasRequested(id);
  EXPECT_EQ(SpriteAtlasManager::subscriberCount(), 0u);
  // The empty callback must be tolerated even though nobody is there to answer.
  SpriteAtlasManager::RequestAtlas("x", nullptr);
  EXPECT_EQ(calls, 0);
}

// A behaviour with one sprite and one texture field. Bind ties the names used in the scene JSON to
// the members.
class Badge : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Test.Badge";
  static void Bind(TypeBinder<Badge>& type) { type.Field("icon", &Badge::icon).Field("background", &Badge::background); }
  std::shared_ptr<Sprite> icon;
  std::shared_ptr<Texture2D> background;
};

TEST_F(SpriteAtlasTest, SceneFieldsTakeAtlasSpritesAndTheBuiltInWhiteTexture) {
  // The type has to be registered before the template is instantiated, since the JSON refers to it
  // only by its type name.
  TypeRegistry::Register<Badge>();
  SpriteAtlasManager::AddAtlasRequested(
      [&](const std::string&, SpriteAtlasManager::AtlasCallback callback) { callback(LoadAtlas()); });
  auto objectTemplate = ObjectTemplate::FromText(R"({"objects": [{"name": "Badge", "behaviours": [{
      "type": "Test.Badge",
      "fields": {"icon": {"atlas": "ui_common", "sprite": "btn_ok"}, "background": {"builtin": "white"}}}]}]})",
                                                 "badge");
  ASSERT_NE(objectTemplate, nullptr);
  SceneObject* badge = Instantiate(*objectTemplate);
  ASSERT_NE(badge, nullptr);
  Badge* behaviour = badge->GetBehaviour<Badge>();
  ASSERT_NE(behaviour, nullptr);
  ASSERT_NE(behaviour->icon, nullptr);
  // The subscriber answers inside the request, so the icon is already bound once Instantiate
  // returns.
  EXPECT_TRUE(behaviour->icon->isBound());
  EXPECT_EQ(behaviour->icon->rect(), (Rect{8, 0, 8, 8}));
  EXPECT_EQ(behaviour->background, BuiltIn::WhiteTexture());
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();

  // A clone shares the assets.
  SceneObject& copy = Instantiate(*badge);
  EXPECT_EQ(copy.GetBehaviour<Badge>()->icon, behaviour->icon);
}

TEST_F(SpriteAtlasTest, AssetFieldsOfTheWrongFormAreReportedAndLeftUnchanged) {
  std::shared_ptr<Sprite> icon;
  std::shared_ptr<Texture2D> background;
  FieldContext context;
  struct Case {
    nlohmann::json value;
    const char* fragment;
  } cases[] = {
      {nlohmann::json("btn_ok"), "expects null"},
      {{{"atlas", "ui_common"}}, "\"atlas\" and \"sprite\""},
      {{{"bundle", "app/none"}, {"asset", "x"}}, "not open"},
  };
  for (const Case& c : cases) {
    // The three forms are a plain string, an atlas without a sprite name, and a bundle that is not
    // open. Each must return an error and leave `icon` null, as it started.
    auto error = FieldTraits<std::shared_ptr<Sprite>>::Read(c.value, icon, context);
    ASSERT_TRUE(error.has_value()) << c.value.dump();
    EXPECT_NE(error->find(c.fragment), std::string::npos) << *error;
    EXPECT_EQ(icon, nullptr);
  }
  // An unknown built-in name is an error too; it does not quietly give null or the white texture.
  auto error = FieldTraits<std::shared_ptr<Texture2D>>::Read({{"builtin", "black"}}, background, context);
  EXPECT_TRUE(error.has_value());
}

TEST_F(SpriteAtlasTest, SpriteCreateRefusesARectOutsideItsTexture) {
  auto texture = Texture2D::Create(8, 8, TextureFormat::RGBA32);
  EXPECT_NE(Sprite::Create(texture, {0, 0, 8, 8}), nullptr);
  // A rect may fill the 8 x 8 texture exactly, as above, but here x runs from 1 to 9, one pixel
  // too far. The next calls try a zero width, a last argument of 0 and no texture. That makes four
  // refusals and four logged errors.
  EXPECT_EQ(Sprite::Create(texture, {1, 0, 8, 8}), nullptr);
  EXPECT_EQ(Sprite::Create(texture, {0, 0, 0, 8}), nullptr);
  EXPECT_EQ(Sprite::Create(texture, {0, 0, 4, 4}, {0.5f, 0.5f}, 0), nullptr);
  EXPECT_EQ(Sprite::Create(nullptr, {0, 0, 1, 1}), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error), 4) << log.Text();
}

}  // namespace
}  // namespace Engine::Testing
