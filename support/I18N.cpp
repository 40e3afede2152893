/*
 * Chooses text or pictures for one graphic from a language shared by the whole process.
 * SetLanguage replaces the shared name and table; Start then reads both through Apply, once per
 * element. The language therefore has to be set before an element starts.
 */
#include "support/I18N.h"

#include "core/Loader.h"
#include "engine/assets/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/HostState.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "support/I18NLoader.h"

namespace Velmora::Support {

namespace {

constexpr const char* kImageExtension = ".png";

// Localisation's static state: the current language and its table.
struct I18NState {
  std::shared_ptr<I18NLoader> loader;  // none until Language is first set
  std::string lang{I18N::defaultLanguage};
};

I18NState& state() { return Engine::HostState::Record<I18NState>(); }

}  // namespace

void I18N::Bind(Engine::TypeBinder<I18N>& type) { type.Field("key", &I18N::key); }

const std::string& I18N::Language() { return state().lang; }

const I18NLoader* I18N::table() { return state().loader.get(); }

void I18N::SetLanguage(const std::string& value) {
  I18NState& current = state();
  current.lang = value;
  // The table is read again even when the language is unchanged; the old one is released when no
  // one else holds it.
  current.loader = I18NLoader::Get("language", value, "lang");
}

void I18N::Start() {
  Apply();
  SetEnabled(false);
}

void I18N::Apply() {
  const I18NState& current = state();
  const I18NLoader* loader = current.loader.get();
  const std::string& lang = current.lang;
  if (!loader || key.empty()) return;
  Engine::Graphic* graphic = sceneObject().GetBehaviour<Engine::Graphic>();
  if (!graphic) return;

  // Only pictures use the suffixed name. Text looks up the bare key, because the table itself was
  // already picked by language.
  std::string resource = key;
  if (!lang.empty() && lang != defaultLanguage) resource += "@" + lang;

  // A graphic of another type falls through all three casts and stays as it is.
  if (auto* text = dynamic_cast<Engine::Text*>(graphic))
    text->text = loader->Load(key);
  else if (auto* image = dynamic_cast<Engine::Image*>(graphic))
    image->sprite = Loader::LoadSprite(resource, kImageExtension);
  else if (auto* rawImage = dynamic_cast<Engine::RawImage*>(graphic))
    rawImage->texture = Loader::LoadTexture2D(resource, kImageExtension);
}

}  // namespace Velmora::Support
