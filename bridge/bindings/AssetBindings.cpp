// Asset wrappers of the script API: Texture2D, Sprite, TextAsset, AssetBundle
// (managed/Engine/Assets.cs). Assets a script takes from a bundle are
// registered with the engine's asset store, like those the loader answers.
#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <string>
#include <vector>

#include "ScriptBindings.g.h"
#include "bridge/ScriptApi.h"
#include "bridge/bindings/SharedAssets.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Texture2D.h"
#include "engine/script/ScriptDomain.h"
#include "engine/script/ScriptObject.h"

using Engine::ScriptObject;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::WrapRaw;

namespace Bindings {

// --- Texture2D ----------------------------------------------------------------------

int32_t Velmora_Engine_Texture2D_get_width(MonoObject* self) {
  // The 0 only fills the return slot when the texture is gone: the script sees the raised
  // exception, not a size.
  auto* texture = LiveOrRaise<Engine::Texture2D>(self, "Texture2D");
  return texture ? texture->width() : 0;
}
int32_t Velmora_Engine_Texture2D_get_height(MonoObject* self) {
  auto* texture = LiveOrRaise<Engine::Texture2D>(self, "Texture2D");
  return texture ? texture->height() : 0;
}

// --- Sprite ---------------------------------------------------------------------------

MonoObject* Velmora_Engine_Sprite_get_texture(MonoObject* self) {
  auto* sprite = LiveOrRaise<Engine::Sprite>(self, "Sprite");
  // A sprite without a texture passes nullptr on, and WrapRaw answers null for it.
  return sprite ? WrapRaw(sprite->texture().get()) : nullptr;  // the sprite holds its texture
}

// --- TextAsset ------------------------------------------------------------------------

MonoObject* Velmora_Engine_TextAsset_get_text(MonoObject* self) {
  auto* asset = LiveOrRaise<Engine::TextAsset>(self, "TextAsset");
  return asset ? ScriptObject::NewString(asset->text()) : nullptr;
}
MonoObject* Velmora_Engine_TextAsset_get_bytes(MonoObject* self) {
  auto* asset = LiveOrRaise<Engine::TextAsset>(self, "TextAsset");
  // Each call makes a new managed copy, so a script that writes into the array does not alter the
  // asset.
  return asset ? Velmora::ScriptApi::NewByteArray(asset->bytes()) : nullptr;
}

// --- AssetBundle ------------------------------------------------------------------------

bool Velmora_Engine_AssetBundle_Contains(MonoObject* self, MonoObject* assetName) {
  auto* bundle = LiveOrRaise<Engine::AssetBundle>(self, "AssetBundle");
  // The name is read only once the bundle is known to be live; after a raise the answer is false.
  return bundle && bundle->Contains(ScriptObject::ReadString(assetName));
}
MonoObject* Velmora_Engine_AssetBundle_GetAllAssetNames(MonoObject* self) {
  auto* bundle = LiveOrRaise<Engine::AssetBundle>(self, "AssetBundle");
  Engine::ScriptDomain* domain = Engine::ScriptDomain::Get();
  // The two cases differ for the script: a dead bundle has already raised, while a missing domain
  // gives a plain null without an exception.
  if (!bundle || !domain) return nullptr;
  const std::vector<std::string> names = bundle->GetAllAssetNames();
  // The length is fixed from the copied names, so a bundle without assets gives an empty array,
  // not null. The elements go in through mono_array_setref because a plain store would skip the
  // collector's write barrier.
  MonoArray* array = mono_array_new(domain->get(), mono_get_string_class(), names.size());
  // The array is reachable from this frame's stack while the strings are made:
  // the collector scans native stacks conservatively.
  for (size_t i = 0; i < names.size(); ++i)
    mono_array_setref(array, i, reinterpret_cast<MonoString*>(ScriptObject::NewString(names[i])));
  return reinterpret_cast<MonoObject*>(array);
}
MonoObject* Velmora_Engine_AssetBundle_LoadAsset(MonoObject* self, MonoObject* assetName) {
  auto* bundle = LiveOrRaise<Engine::AssetBundle>(self, "AssetBundle");
  if (!bundle) return nullptr;
  // This shared_ptr keeps the asset alive until HandAsset has dealt with it; a bare pointer taken
  // from the call could be left without an owner.
  std::shared_ptr<Engine::Object> asset = bundle->LoadAsset(ScriptObject::ReadString(assetName));
  return Velmora::ScriptApi::HandAsset(asset);
}
void Velmora_Engine_AssetBundle_Unload(MonoObject* self, bool unloadAllLoadedObjects) {
  if (auto* bundle = LiveOrRaise<Engine::AssetBundle>(self, "AssetBundle")) bundle->Unload(unloadAllLoadedObjects);
}

}  // namespace Bindings
