#pragma once
// Localisation of one interface element.
//
// Place I18N on a scene object that has a graphic and set `key`. When the
// element starts, it shows the translation once and then disables itself:
//   text label  its text becomes the current table's Load(key)
//   image       its sprite becomes Loader::LoadSprite(name, ".png")
//   raw image   its texture becomes Loader::LoadTexture2D(name, ".png")
// where name is `key`, plus "@" + Language for a language other than the
// default ("ui/common/title" under "en" is the sprite "title@en" of the atlas
// "ui_common"). Other graphics, an empty key, or a language never set leave the
// element as the scene made it; a later change of Language does not touch
// elements that have already started.
//
// Language is process-wide and not persisted: a new process starts with the
// default and no table until Language is set. Setting it reads the table of
// that language at once: Loader::PathOfText + "language" [+ "@" + language] +
// "/lang.json" (see I18NLoader.h for the file and for a missing table).
// Main thread only.

#include <string>
#include <string_view>

#include "engine/scene/Behaviour.h"

namespace Engine {
template <class T>
class TypeBinder;
}

namespace Velmora::Support {

class I18NLoader;

class I18N : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.I18N";
  static void Bind(Engine::TypeBinder<I18N>& type);  // key

  // Its tables and images use the names without an "@" suffix.
  static constexpr std::string_view defaultLanguage = "zh-cn";

  static const std::string& Language();
  // Stores the language and reads its table (I18NLoader::Get("language", value, "lang")).
  static void SetLanguage(const std::string& value);
  // The current table; nullptr until Language is first set.
  static const I18NLoader* table();

  std::string key;  // a table key for a text label, a resource name for an image

 protected:
  void Start() override;

 private:
  void Apply();
};

}  // namespace Velmora::Support
