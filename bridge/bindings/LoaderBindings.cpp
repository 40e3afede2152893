// The resource store of the script API: Loader, AssetBundleLoader and the
// localisation lookups (managed/Loader.cs, managed/Core/AssetBundleLoader.cs,
// managed/Support/I18N.cs).
//
// Assets handed to the script are registered with the engine's asset store, so
// a wrapper stays usable after the binding returns (the script holds ids, not
// owners) until the unused-resource pass finds that nothing else holds them.
// Script callbacks are called through Chief::Invoke: the loader calls them
// directly, sometimes before the binding returns, and an error they raise must
// end as a log line, never as a C++ exception through the runtime.
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptBindings.g.h"
#include "base/Chief.h"
#include "bridge/ScriptApi.h"
#include "bridge/ScriptCallback.h"
#include "bridge/bindings/SharedAssets.h"
#include "core/AssetBundleLoader.h"
#include "core/Loader.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Font.h"
#include "engine/assets/Material.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Format.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/ScriptObject.h"
#include "support/I18N.h"
#include "support/I18NLoader.h"

using Engine::ScriptObject;
using Velmora::Chief;
using Velmora::Loader;
using Velmora::ScriptCallback;
using Velmora::Core::AssetBundleLoader;
using Velmora::ScriptApi::HandAsset;
using Velmora::ScriptApi::NewOptionalString;
using Velmora::ScriptApi::ReadOptionalString;
using Velmora::ScriptApi::WrapRaw;

namespace {

// Text serves string arguments for which a null has no meaning of its own here. Where "not given"
// must stay apart from an empty text, as with a bundle name or the directory of UnLoadBundles, the
// bindings use ReadOptionalString instead.
std::string Text(MonoObject* s) { return ScriptObject::ReadString(s); }
MonoObject* NewText(const std::string& s) { return ScriptObject::NewString(s); }

// An asset the script now uses: the store keeps it loaded.
template <class T>
void Keep(const std::shared_ptr<T>& asset) {
  // An empty pointer is skipped, so a load that yields nothing can be passed through here
  // unchecked.
  if (asset) Engine::AssetStore::Register(asset);
}

// A script delegate as a host callback that never throws.
template <class A>
std::function<void(A)> Guarded(MonoObject* delegate) {
  // The conversion from delegate to callable happens once, here; the result holds no reference to
  // the binding's stack and so can be stored by a load that finishes later.
  std::function<void(A)> callback = ScriptCallback<void(A)>(delegate);
  // An empty callable must stay empty. Wrapped in the lambda below it would become a non-empty
  // std::function, and tests such as `if (callback)` in LoadTexture2DFromWeb could no longer tell
  // that no callback was given.
  if (!callback) return {};
  // The callable is moved into the closure, so the returned function owns what it needs and may
  // run after Guarded's caller has returned.
  return [callback = std::move(callback)](A value) { Chief::Invoke<A>(callback, value); };
}

// A SceneObject wrapper argument: nullptr for null; `ok` false (and the script
// raised) for a destroyed one, which must not silently become "no parent".
Engine::SceneObject* ParentOf(MonoObject* wrapper, bool& ok) {
  return Velmora::ScriptApi::OptionalLiveOrRaise<Engine::SceneObject>(wrapper, "parent", ok);
}

// Loader::Load for the asset class a System.Type names.
struct TypedLoad {
  // Compared with nothing directly: it is the key with which TypedLoadFor finds wrapperClass, so
  // it must match the managed class name exactly.
  const char* wrapperName;  // in Velmora.Engine
  // Stays nullptr until the lookup succeeds, and a failed lookup is tried again on the next pass
  // through TypedLoadFor.
  MonoClass* wrapperClass;  // looked up on the first load that finds the API assembly
  // A plain function pointer, which the captureless lambdas of TypedLoadOf convert to. The result
  // is typed as the base class so that one table can serve all the asset classes.
  std::shared_ptr<Engine::Object> (*load)(const std::string&, const std::optional<std::string>&);
  // The asynchronous twin of `load`; the callback receives the asset as a base-class pointer that
  // shares ownership with the loader's typed one.
  void (*loadAsync)(const std::string&, const std::optional<std::string>&,
                    std::function<void(std::shared_ptr<Engine::Object>)>);
};

// Builds one table row by erasing T: both lambdas call the Loader::Load overloads for T and
// convert the result to Engine::Object. T must therefore derive from Engine::Object, or the row
// does not compile.
template <class T>
TypedLoad TypedLoadOf(const char* wrapperName) {
  // The class is left null because the API assembly may not be loaded yet when the table is built.
  return {wrapperName, nullptr,
          [](const std::string& path, const std::optional<std::string>& bundle) -> std::shared_ptr<Engine::Object> {
            // The implicit conversion to the base pointer keeps the same control block, so no
            // second owner count arises.
            return Loader::Load<T>(path, bundle);
          },
          [](const std::string& path, const std::optional<std::string>& bundle,
             std::function<void(std::shared_ptr<Engine::Object>)> done) {
            // `done` expects a base pointer while the loader calls back with shared_ptr<T>, hence
            // the adapter. It is never empty itself, so whoever supplies `done` has to supply a
            // callable one; LoadOfTypeAsync does so by passing a lambda that tests the script's
            // callback inside.
            Loader::Load<T>(path, bundle, [done = std::move(done)](std::shared_ptr<T> asset) { done(asset); });
          }};
}

// Finds the row whose wrapper class is the one the System.Type stands for. The match is by
// identity, so a base class or a subclass of a listed type is not accepted. On nullptr the script
// error has already been raised and the caller must return without loading.
const TypedLoad* TypedLoadFor(MonoObject* type) {
  // Static, so the classes found are remembered between calls and the returned pointer stays valid
  // after the function returns. A new loadable asset type needs a row here, with the name of its
  // wrapper in Velmora.Engine.
  static TypedLoad loads[] = {
      TypedLoadOf<Engine::ObjectTemplate>("ObjectTemplate"), TypedLoadOf<Engine::Texture2D>("Texture2D"),
      TypedLoadOf<Engine::Sprite>("Sprite"),                 TypedLoadOf<Engine::TextAsset>("TextAsset"),
      TypedLoadOf<Engine::AudioClip>("AudioClip"),           TypedLoadOf<Engine::Font>("Font"),
      TypedLoadOf<Engine::Material>("Material"),             TypedLoadOf<Engine::SpriteAtlas>("SpriteAtlas"),
  };
  MonoClass* wanted = Velmora::ScriptApi::ClassOfType(type);
  // Rows are resolved only as far as the search goes: a first request for Texture2D looks up
  // ObjectTemplate and Texture2D, matches the second row and leaves the other six for later calls.
  for (TypedLoad& load : loads) {
    if (!load.wrapperClass) load.wrapperClass = Velmora::ScriptApi::ApiClass("Velmora.Engine", load.wrapperName);
    // The test of `wanted` matters because both sides can be null: without it, a type that gives
    // no class would match the first row whose own class has not been found.
    if (wanted && wanted == load.wrapperClass) return &load;
  }
  Velmora::ScriptApi::RaiseInScript("System.ArgumentException",
                                    "Loader.Load: the type is not an asset type the loader can load");
  return nullptr;
}

// One argument of a translation as the composite formatter's "{0}" prints it:
// texts as they are, numbers and booleans by the host's rules, null as "",
// other objects by their ToString().
std::string ArgumentText(MonoObject* arg) {
  if (!arg) return {};
  MonoClass* type = mono_object_get_class(arg);
  // Unboxing reads the raw bytes of the value, so the sample's type must have exactly the size and
  // meaning of the class tested before the call. The sample's value is unused; only its type
  // counts.
  auto as = [&](auto sample) {  // a boxed value of the sample's type
    return Engine::FormatValue(Engine::FormatArg(*static_cast<decltype(sample)*>(mono_object_unbox(arg))), "");
  };
  // The class tests are exact. A boxed enum has its own class, not that of its underlying integer,
  // so it passes all of them and ends at ToString(), as do char and decimal.
  if (type == mono_get_string_class()) return Text(arg);
  if (type == mono_get_boolean_class()) return as(bool{});
  if (type == mono_get_int32_class()) return as(int{});
  if (type == mono_get_int64_class()) return as(int64_t{});
  if (type == mono_get_int16_class()) return as(int16_t{});
  if (type == mono_get_sbyte_class()) return as(int8_t{});
  if (type == mono_get_byte_class()) return as(uint8_t{});
  if (type == mono_get_uint16_class()) return as(uint16_t{});
  if (type == mono_get_uint32_class()) return as(uint32_t{});
  if (type == mono_get_uint64_class()) return as(uint64_t{});
  if (type == mono_get_single_class()) return as(float{});
  if (type == mono_get_double_class()) return as(double{});
  // With an error slot given, Mono stores an exception thrown by ToString() there instead of
  // raising it through this native frame.
  MonoObject* error = nullptr;
  MonoString* text = mono_object_to_string(arg, &error);
  // An argument whose ToString() throws prints as an empty text, and the rest of the translation
  // is still formatted.
  return error ? std::string() : Text(reinterpret_cast<MonoObject*>(text));
}

// The texts of a translation's object[] arguments; nullopt for none.
std::optional<std::vector<std::string>> FormatArgumentTexts(MonoObject* args) {
  // A null array and an empty one stay different: null gives nullopt, while an empty array gives a
  // vector with no texts. The table's Load can thus tell "no arguments" from "zero arguments".
  if (!args) return std::nullopt;
  auto* array = reinterpret_cast<MonoArray*>(args);
  std::vector<std::string> texts;
  // One text is pushed for each element, null elements included, so positions are kept: the array
  // ("Ann", null, "x") gives "Ann", "", "x", and {2} still refers to "x".
  for (uintptr_t i = 0; i < mono_array_length(array); ++i) texts.push_back(ArgumentText(mono_array_get(array, MonoObject*, i)));
  return texts;
}

}  // namespace

namespace Bindings {

// --- Loader: paths ------------------------------------------------------------------

#define VELMORA_LOADER_PATH(field)                                              \
  MonoObject* Velmora_Loader_get_##field() { return NewText(Loader::field); } \
  void Velmora_Loader_set_##field(MonoObject* value) { Loader::field = Text(value); }
// Each line yields a getter and a setter for the static Loader member of that name. The name is
// pasted into the function names as well, so it must match both the member and the generated
// binding declaration. The setter stores the text as given; a following get returns the same text.
VELMORA_LOADER_PATH(AssetBundlePrefix)
VELMORA_LOADER_PATH(AssetRoot)
VELMORA_LOADER_PATH(PathOfPrefab)
VELMORA_LOADER_PATH(PathOfText)
VELMORA_LOADER_PATH(PathOfBinary)
VELMORA_LOADER_PATH(PathOfFont)
VELMORA_LOADER_PATH(PathOfAudio)
VELMORA_LOADER_PATH(PathOfMaterial)
VELMORA_LOADER_PATH(PathOfSpriteAtlas)
VELMORA_LOADER_PATH(PathOfSprite)
VELMORA_LOADER_PATH(PathOfTexture2D)
VELMORA_LOADER_PATH(WebCache)
#undef VELMORA_LOADER_PATH

MonoObject* Velmora_Loader_GetBundleName(MonoObject* path, MonoObject* assetBundleName) {
  // The bundle name stays optional up to the loader, which can then decide for itself what a
  // missing one means.
  return NewText(Loader::GetBundleName(Text(path), ReadOptionalString(assetBundleName)));
}
MonoObject* Velmora_Loader_GetAssetName(MonoObject* path) { return NewText(Loader::GetAssetName(Text(path))); }

// --- Loader: loads --------------------------------------------------------------------

MonoObject* Velmora_Loader_LoadOfType(MonoObject* path, MonoObject* assetBundleName, MonoObject* type) {
  // The type is resolved before anything is loaded, so an unsupported one raises its error without
  // touching the loader.
  const TypedLoad* load = TypedLoadFor(type);
  return load ? HandAsset(load->load(Text(path), ReadOptionalString(assetBundleName))) : nullptr;
}
void Velmora_Loader_LoadOfTypeAsync(MonoObject* path, MonoObject* assetBundleName, MonoObject* type,
                                    MonoObject* done) {
  const TypedLoad* load = TypedLoadFor(type);
  // The error is already raised by TypedLoadFor; `done` is not called in this case.
  if (!load) return;
  auto callback = Guarded<Engine::Object*>(done);
  load->loadAsync(Text(path), ReadOptionalString(assetBundleName),
                  [callback](std::shared_ptr<Engine::Object> asset) {
                    // Without a callback the load still runs, but its result is not registered: no
                    // script code would receive it.
                    if (!callback) return;
                    // Must come before the callback. The script receives a bare pointer, and
                    // `asset` may be the last owner, gone when this lambda returns; the store's
                    // share is what keeps the wrapper usable afterwards.
                    Keep(asset);
                    callback(asset.get());
                  });
}

MonoObject* Velmora_Loader_LoadPrefab(MonoObject* name) { return HandAsset(Loader::LoadPrefab(Text(name))); }
MonoObject* Velmora_Loader_LoadGameObjectByName(MonoObject* name, MonoObject* parent) {
  // `ok` is needed beside the pointer because nullptr has two meanings: with `ok` true the object
  // is loaded without a parent, with `ok` false the parent was destroyed and nothing may be
  // loaded.
  bool ok = true;
  Engine::SceneObject* under = ParentOf(parent, ok);
  return ok ? WrapRaw(Loader::LoadGameObject(Text(name), under)) : nullptr;
}
MonoObject* Velmora_Loader_LoadGameObjectFromTemplate(MonoObject* prefab, MonoObject* name, MonoObject* parent) {
  bool ok = true;
  Engine::SceneObject* under = ParentOf(parent, ok);
  if (!ok) return nullptr;
  // A non-owning handle: the copy is made within this call, while the template's holders keep it.
  std::shared_ptr<Engine::ObjectTemplate> objectTemplate(std::shared_ptr<void>(),
                                                         Velmora::ScriptApi::Unwrap<Engine::ObjectTemplate>(prefab));
  // objectTemplate has a use count of zero, since it aliases an empty owner. It must not be stored
  // for later use; that is why only this synchronous call may take it.
  return WrapRaw(Loader::LoadGameObject(objectTemplate, Text(name), under));
}
void Velmora_Loader_LoadGameObjectAsync(MonoObject* name, MonoObject* parent, MonoObject* onLoaded) {
  bool ok = true;
  Engine::SceneObject* under = ParentOf(parent, ok);
  // The parent is examined before the callback, so when both are wrong the script sees the error
  // about the parent.
  if (!ok) return;
  // Unlike LoadOfTypeAsync, this binding insists on a callback, and checks it before the load
  // begins so that no object is created that nobody would receive.
  if (!onLoaded) return Velmora::ScriptApi::RaiseInScript("System.ArgumentNullException", "onLoaded");
  Loader::LoadGameObjectAsync(Text(name), under, Guarded<Engine::SceneObject*>(onLoaded));
}

MonoObject* Velmora_Loader_LoadText(MonoObject* name, MonoObject* extension) {
  // A load without a result reaches the script as a value distinct from an empty text, because the
  // optional is passed on as it is.
  return NewOptionalString(Loader::LoadText(Text(name), Text(extension)));
}
MonoObject* Velmora_Loader_LoadBinary(MonoObject* name, MonoObject* extension) {
  std::optional<std::vector<uint8_t>> bytes = Loader::LoadBinary(Text(name), Text(extension));
  // The test is on the optional, not on the size: an existing but empty file gives a byte array of
  // length 0, and only a missing value gives null.
  return bytes ? Velmora::ScriptApi::NewByteArray(*bytes) : nullptr;
}
MonoObject* Velmora_Loader_LoadFont(MonoObject* name, MonoObject* extension) {
  return HandAsset(Loader::LoadFont(Text(name), Text(extension)));
}
MonoObject* Velmora_Loader_LoadAudio(MonoObject* name, MonoObject* extension) {
  return HandAsset(Loader::LoadAudio(Text(name), Text(extension)));
}
MonoObject* Velmora_Loader_LoadMaterial(MonoObject* name) { return HandAsset(Loader::LoadMaterial(Text(name))); }
MonoObject* Velmora_Loader_LoadSpriteAtlas(MonoObject* name) { return HandAsset(Loader::LoadSpriteAtlas(Text(name))); }
MonoObject* Velmora_Loader_LoadSprite(MonoObject* name, MonoObject* extension) {
  return HandAsset(Loader::LoadSprite(Text(name), Text(extension)));
}
MonoObject* Velmora_Loader_LoadEmptySprite() { return HandAsset(Loader::LoadEmptySprite()); }
MonoObject* Velmora_Loader_LoadTexture2DByName(MonoObject* name, MonoObject* extension) {
  return HandAsset(Loader::LoadTexture2D(Text(name), Text(extension)));
}
MonoObject* Velmora_Loader_LoadTexture2DFromBytes(MonoObject* bytes) {
  // The span below only views this vector, so the bytes need a named local that lives until
  // LoadTexture2D has returned.
  const std::vector<uint8_t> data = Velmora::ScriptApi::ReadByteArray(bytes);
  return HandAsset(Loader::LoadTexture2D(std::span<const uint8_t>(data)));
}
MonoObject* Velmora_Loader_LoadVideoURL(MonoObject* name, MonoObject* extension) {
  return NewText(Loader::LoadVideoURL(Text(name), Text(extension)));
}

// --- Loader: web loads ------------------------------------------------------------------

MonoObject* Velmora_Loader_ToPath(MonoObject* uri) { return NewText(Loader::ToPath(Text(uri))); }
bool Velmora_Loader_LoadFileFromWeb(MonoObject* uri, MonoObject* success, MonoObject* fail) {
  // Either callback may run before this returns, so the script must not rely on having seen the
  // result first. Both are guarded separately; one may be empty while the other is set.
  return Loader::LoadFromWeb(Text(uri), Guarded<const std::string&>(success), Guarded<const std::string&>(fail));
}
bool Velmora_Loader_LoadBundleFromWeb(MonoObject* uri, MonoObject* bundleName, MonoObject* success, MonoObject* fail) {
  // The bundle reaches the callback as a bare pointer and is not registered through Keep, in
  // contrast to the texture load below.
  return Loader::LoadFromWeb(Text(uri), Text(bundleName), Guarded<Engine::AssetBundle*>(success),
                             Guarded<const std::string&>(fail));
}
void Velmora_Loader_LoadTexture2DFromWeb(MonoObject* uri, MonoObject* success, MonoObject* fail) {
  auto callback = Guarded<Engine::Texture2D*>(success);
  std::function<void(std::shared_ptr<Engine::Texture2D>)> decoded;
  // `decoded` stays empty when the script gave no success callback, so the loader sees that
  // directly instead of receiving a wrapper that does nothing. The fail callback is passed on in
  // either case.
  if (callback)
    decoded = [callback](std::shared_ptr<Engine::Texture2D> texture) {
      // Registered first, for the same reason as in LoadOfTypeAsync: the callback gets a bare
      // pointer, and the shared one ends with this lambda.
      Keep(texture);
      callback(texture.get());
    };
  Loader::LoadTexture2DFromWeb(Text(uri), std::move(decoded), Guarded<const std::string&>(fail));
}

// --- Loader: housekeeping and the behaviour -------------------------------------------------

void Velmora_Loader_Init() { Loader::Init(); }
void Velmora_Loader_Free(float keepTime) { Loader::Free(keepTime); }
void Velmora_Loader_ClearCache() { Loader::ClearCache(); }
MonoObject* Velmora_Loader_GetPlatform() { return NewText(Loader::GetPlatform()); }
void Velmora_Loader_GC(MonoObject* self) {
  // The script may still hold the wrapper of a destroyed behaviour. LiveOrRaise then raises the
  // error and gives nullptr, so the call is skipped; the instance properties below follow the same
  // pattern.
  if (auto* loader = Velmora::ScriptApi::LiveOrRaise<Loader>(self, "Loader")) loader->GC();
}
MonoObject* Velmora_Loader_get_instance() { return WrapRaw(Loader::instance()); }

float Velmora_Loader_get_intervalOfUnloadBundle(MonoObject* self) {
  auto* loader = Velmora::ScriptApi::LiveOrRaise<Loader>(self, "Loader");
  // The 0 only fills the return value after an error was raised; it is not a setting of the
  // loader.
  return loader ? loader->intervalOfUnloadBundle : 0;
}
void Velmora_Loader_set_intervalOfUnloadBundle(MonoObject* self, float value) {
  if (auto* loader = Velmora::ScriptApi::LiveOrRaise<Loader>(self, "Loader")) loader->intervalOfUnloadBundle = value;
}
float Velmora_Loader_get_intervalOfUnloadAssets(MonoObject* self) {
  auto* loader = Velmora::ScriptApi::LiveOrRaise<Loader>(self, "Loader");
  return loader ? loader->intervalOfUnloadAssets : 0;
}
void Velmora_Loader_set_intervalOfUnloadAssets(MonoObject* self, float value) {
  if (auto* loader = Velmora::ScriptApi::LiveOrRaise<Loader>(self, "Loader")) loader->intervalOfUnloadAssets = value;
}
bool Velmora_Loader_get_useGC(MonoObject* self) {
  auto* loader = Velmora::ScriptApi::LiveOrRaise<Loader>(self, "Loader");
  return loader && loader->useGC;
}
void Velmora_Loader_set_useGC(MonoObject* self, bool value) {
  if (auto* loader = Velmora::ScriptApi::LiveOrRaise<Loader>(self, "Loader")) loader->useGC = value;
}

// --- AssetBundleLoader ------------------------------------------------------------------------

MonoObject* Velmora_Core_AssetBundleLoader_get_Dir() { return NewText(AssetBundleLoader::Dir()); }
// Dir and DownloadDir go through setter functions, while IsUsing, Platform and Version are
// assigned directly to static members. Keep the setters when changing this, so that whatever they
// do on a change is not bypassed.
void Velmora_Core_AssetBundleLoader_set_Dir(MonoObject* value) { AssetBundleLoader::SetDir(Text(value)); }
MonoObject* Velmora_Core_AssetBundleLoader_get_DownloadDir() { return NewText(AssetBundleLoader::DownloadDir()); }
void Velmora_Core_AssetBundleLoader_set_DownloadDir(MonoObject* value) {
  AssetBundleLoader::SetDownloadDir(Text(value));
}
bool Velmora_Core_AssetBundleLoader_get_IsUsing() { return AssetBundleLoader::IsUsing; }
void Velmora_Core_AssetBundleLoader_set_IsUsing(bool value) { AssetBundleLoader::IsUsing = value; }
MonoObject* Velmora_Core_AssetBundleLoader_get_Platform() { return NewText(AssetBundleLoader::Platform); }
void Velmora_Core_AssetBundleLoader_set_Platform(MonoObject* value) { AssetBundleLoader::Platform = Text(value); }
MonoObject* Velmora_Core_AssetBundleLoader_get_Version() { return NewText(AssetBundleLoader::Version); }
void Velmora_Core_AssetBundleLoader_set_Version(MonoObject* value) { AssetBundleLoader::Version = Text(value); }
float Velmora_Core_AssetBundleLoader_get_LoadTime() { return AssetBundleLoader::LoadTime(); }

MonoObject* Velmora_Core_AssetBundleLoader_SearchFileByName(MonoObject* filename) {
  // The search result is optional, so a file that is not found remains distinguishable from any
  // file name.
  return NewOptionalString(AssetBundleLoader::Instance().SearchFile(Text(filename)));
}
MonoObject* Velmora_Core_AssetBundleLoader_LoadBundle(MonoObject* bundleName, bool forceCheckDependencies) {
  // Wrapped with WrapRaw rather than HandAsset: Load returns a bare pointer, and this binding
  // takes no share in the bundle. Its lifetime is governed by the loader and the unload calls
  // below.
  return WrapRaw(AssetBundleLoader::Instance().Load(Text(bundleName), forceCheckDependencies));
}
MonoObject* Velmora_Core_AssetBundleLoader_LoadBundleFromFile(MonoObject* bundleName, MonoObject* filename) {
  return WrapRaw(AssetBundleLoader::Instance().LoadFromFile(Text(bundleName), Text(filename)));
}
int32_t Velmora_Core_AssetBundleLoader_UnLoadBundle(MonoObject* bundleName, bool unloadAllLoadedObjects) {
  return AssetBundleLoader::Instance().UnLoad(Text(bundleName), unloadAllLoadedObjects);
}
int32_t Velmora_Core_AssetBundleLoader_UnLoadBundles(MonoObject* dir, bool unloadAllLoadedObjects) {
  // A null directory arrives as nullopt, not as an empty path, so the loader can tell an
  // unfiltered request from one that names a directory.
  return AssetBundleLoader::Instance().UnLoadAll(ReadOptionalString(dir), unloadAllLoadedObjects);
}

// --- I18N -------------------------------------------------------------------------------------

MonoObject* Velmora_Support_I18N_get_Language() { return NewText(Velmora::Support::I18N::Language()); }
void Velmora_Support_I18N_set_Language(MonoObject* value) { Velmora::Support::I18N::SetLanguage(Text(value)); }
MonoObject* Velmora_Support_I18N_get_key(MonoObject* self) {
  auto* element = Velmora::ScriptApi::LiveOrRaise<Velmora::Support::I18N>(self, "I18N");
  return element ? NewText(element->key) : nullptr;
}
void Velmora_Support_I18N_set_key(MonoObject* self, MonoObject* value) {
  // Only the key is stored; this binding itself triggers no new lookup of the text.
  if (auto* element = Velmora::ScriptApi::LiveOrRaise<Velmora::Support::I18N>(self, "I18N"))
    element->key = Text(value);
}
MonoObject* Velmora_Support_I18N_LoadText(MonoObject* key, MonoObject* args) {
  const std::string wanted = Text(key);
  const Velmora::Support::I18NLoader* table = Velmora::Support::I18N::table();
  // With no table the key itself is the result: "menu.start" comes back as "menu.start". The
  // arguments are then not converted at all, so their ToString() does not run.
  return NewText(table ? table->Load(wanted, FormatArgumentTexts(args)) : wanted);
}

// --- I18NLoader ----------------------------------------------------------------------

int32_t Velmora_Support_I18NLoader_GetTable(MonoObject* owner, MonoObject* dir, MonoObject* lang,
                                            MonoObject* filename) {
  // The script gets an integer handle instead of a wrapper, and passes it back to NameOf and
  // LoadText below. Hold receives the shared pointer together with the owner object, so the table
  // can outlive this call.
  return Velmora::ScriptApi::Hold(owner, Velmora::Support::I18NLoader::Get(Text(dir), Text(lang), Text(filename)));
}
int32_t Velmora_Support_I18NLoader_ReadTable(MonoObject* owner, MonoObject* name) {
  // Constructs a new table on each call, whereas GetTable asks I18NLoader::Get for one by
  // directory, language and file name.
  return Velmora::ScriptApi::Hold(owner, std::make_shared<Velmora::Support::I18NLoader>(Text(name)));
}
MonoObject* Velmora_Support_I18NLoader_NameOf(int32_t handle) {
  auto* table = Velmora::ScriptApi::HeldOrRaise<Velmora::Support::I18NLoader>(handle);
  return table ? NewText(table->name()) : nullptr;
}
MonoObject* Velmora_Support_I18NLoader_LoadText(int32_t handle, MonoObject* key, MonoObject* args) {
  // A handle that is not held raises an error and gives null. There is no fallback to the key
  // here, unlike in I18N_LoadText, where a missing table is an ordinary state.
  auto* table = Velmora::ScriptApi::HeldOrRaise<Velmora::Support::I18NLoader>(handle);
  return table ? NewText(table->Load(Text(key), FormatArgumentTexts(args))) : nullptr;
}

}  // namespace Bindings
