#include "support/I18N.h"

#include "core/Loader.h"
#include "engine/assets/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "support/I18NLoader.h"

namespace Velmora::Support {

namespace {
constexpr const char* kImageExtension = ".png";
}

void I18N::Bind(Engine::TypeBinder<I18N>& type) { type.Field("key", &I18N::key); }

void I18N::SetLanguage(const std::string& value) {
  lang = value;
  loader = I18NLoader::Get("language", value, "lang");
}

void I18N::ResetForTests() {
  loader = nullptr;
  lang = std::string(defaultLanguage);
}

void I18N::Start() {
  Apply();
  SetEnabled(false);
}

void I18N::Apply() {
  if (!loader || key.empty()) return;
  Engine::Graphic* graphic = sceneObject().GetBehaviour<Engine::Graphic>();
  if (!graphic) return;

  std::string resource = key;
  if (!lang.empty() && lang != defaultLanguage) resource += "@" + lang;

  if (auto* text = dynamic_cast<Engine::Text*>(graphic))
    text->text = loader->Load(key);
  else if (auto* image = dynamic_cast<Engine::Image*>(graphic))
    image->sprite = Loader::LoadSprite(resource, kImageExtension);
  else if (auto* rawImage = dynamic_cast<Engine::RawImage*>(graphic))
    rawImage->texture = Loader::LoadTexture2D(resource, kImageExtension);
}

}  // namespace Velmora::Support
