// Asset references, asset triggers and the autoloader in the script API
// (managed/Playables/*.cs, managed/Support/Autoloader.cs).
#include <mono/metadata/object.h>

#include <optional>
#include <vector>

#include "ScriptBindings.g.h"

#include "bridge/ScriptApi.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/ScriptObject.h"
#include "views/AssetReferences.h"
#include "views/AssetTrigger.h"
#include "views/Autoloader.h"

using Engine::SceneObject;
using Engine::ScriptObject;
using Velmora::Playables::AssetReferences;
using Velmora::Playables::AssetTrigger;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::Unwrap;
using Velmora::ScriptApi::WrapRaw;

namespace {

// Carries script calls to asset references, asset triggers and autoloaders. Instance calls resolve
// self through one of the Live helpers and fall back to null, 0, false or no action when it gives
// null, whereas SuperiorOf and TemporaryOf take plain scene objects and need no component. Single
// scene objects come in through Unwrap and go out through WrapRaw, and either side may be null.
// The list in AssetReferences is optional, so a script can tell a missing list from an empty one.
AssetReferences* LiveReferences(MonoObject* self) { return LiveOrRaise<AssetReferences>(self, "AssetReferences"); }
AssetTrigger* LiveTrigger(MonoObject* self) { return LiveOrRaise<AssetTrigger>(self, "AssetTrigger"); }

}  // namespace

namespace Bindings {

// --- AssetReferences -------------------------------------------------------------------

// Entries keep their places (GetAsset reads by index): a null or destroyed entry stays an empty one.
MonoObject* Velmora_Playables_AssetReferences_get_assets(MonoObject* self) {
  AssetReferences* references = LiveReferences(self);
  // A missing list is reported as null, not as an array of length 0; that array is what an
  // existing list without entries gives.
  if (!references || !references->assets) return nullptr;
  std::vector<Engine::Object*> objects;
  for (const auto& ref : *references->assets) objects.push_back(ref.get());
  return Velmora::ScriptApi::NewObjectArrayRaw(Velmora::ScriptApi::ApiClass("Velmora.Engine", "SceneObject"), objects);
}
void Velmora_Playables_AssetReferences_set_assets(MonoObject* self, MonoObject* value) {
  AssetReferences* references = LiveReferences(self);
  if (!references) return;
  if (!value) {
    // Drops the list instead of emptying it, so the getter returns null again afterwards. An array
    // of length 0 takes the path below and is stored as an empty list.
    references->assets.reset();
    return;
  }
  auto* items = reinterpret_cast<MonoArray*>(value);
  // The new list is built on the side and moved in at the end, so the component keeps its old list
  // until the new one is complete.
  std::vector<Engine::Ref<SceneObject>> assets;
  // Adds one entry for each element, even when Unwrap gives null, so positions match the script's
  // array. For {a, null, b} the entry for b stays at index 2; skipping the null would move it to
  // 1.
  for (uintptr_t i = 0; i < mono_array_length(items); ++i)
    assets.emplace_back(Unwrap<SceneObject>(mono_array_get(items, MonoObject*, i)));
  references->assets = std::move(assets);
}
bool Velmora_Playables_AssetReferences_Contains(MonoObject* self, MonoObject* obj) {
  AssetReferences* references = LiveReferences(self);
  return references && references->Contains(Unwrap<SceneObject>(obj));
}
// The index counts empty entries as well, because set_assets stores them in place. An empty entry
// therefore comes back as null without shifting its neighbours.
MonoObject* Velmora_Playables_AssetReferences_GetAsset(MonoObject* self, int32_t index) {
  AssetReferences* references = LiveReferences(self);
  return references ? WrapRaw(references->GetAsset(index)) : nullptr;
}
MonoObject* Velmora_Playables_AssetReferences_GetSuperior(MonoObject* self, MonoObject* name) {
  AssetReferences* references = LiveReferences(self);
  return references ? WrapRaw(references->GetSuperior(ScriptObject::ReadString(name))) : nullptr;
}
// The static form of GetSuperior: it starts from a scene object and not from a component, so no
// live AssetReferences is required. An owner that unwraps to null goes to the native call as null;
// nothing is raised here.
MonoObject* Velmora_Playables_AssetReferences_SuperiorOf(MonoObject* owner, MonoObject* name) {
  return WrapRaw(AssetReferences::GetSuperior(Unwrap<SceneObject>(owner), ScriptObject::ReadString(name)));
}
MonoObject* Velmora_Playables_AssetReferences_TemporaryOf(MonoObject* original, MonoObject* parent,
                                                          bool worldPositionStays, bool active) {
  // Both objects are resolved with Unwrap, not LiveOrRaise, so an original or parent that is
  // missing reaches GetTemporary as null and raises nothing here.
  return WrapRaw(
      AssetReferences::GetTemporary(Unwrap<SceneObject>(original), Unwrap<SceneObject>(parent), worldPositionStays, active));
}

// --- AssetTrigger -----------------------------------------------------------------------

int32_t Velmora_Playables_AssetTrigger_get_type(MonoObject* self) {
  AssetTrigger* trigger = LiveTrigger(self);
  return trigger ? static_cast<int32_t>(trigger->type) : 0;
}
void Velmora_Playables_AssetTrigger_set_type(MonoObject* self, int32_t value) {
  // The number is checked before the handle, so a bad value raises even if the trigger is gone.
  // Only 0 and 1 get through to the cast below, which would accept other numbers without
  // complaint; 2 or -1 leaves the old type in place.
  if (value != 0 && value != 1) {
    Velmora::ScriptApi::RaiseInScript("System.ArgumentException", "AssetTriggerType is OnZoneEnter or OnZoneExit");
    return;
  }
  if (AssetTrigger* trigger = LiveTrigger(self)) trigger->type = static_cast<Velmora::Playables::AssetTriggerType>(value);
}
MonoObject* Velmora_Playables_AssetTrigger_get_sourceObject(MonoObject* self) {
  AssetTrigger* trigger = LiveTrigger(self);
  return trigger ? WrapRaw(trigger->sourceObject.get()) : nullptr;
}
void Velmora_Playables_AssetTrigger_set_sourceObject(MonoObject* self, MonoObject* value) {
  // Unwrap does not raise for a missing object, so its null is assigned and replaces the earlier
  // source.
  if (AssetTrigger* trigger = LiveTrigger(self)) trigger->sourceObject = Unwrap<SceneObject>(value);
}

// Makes the getter and setter for one bool member. The argument is used twice, pasted into the
// function names and as the member itself, so autoActive yields get_autoActive and set_autoActive
// working on trigger->autoActive. Renaming a member therefore also renames its two entry points,
// and the script side has to follow.
#define VELMORA_TRIGGER_FLAG(field)                                                       \
  bool Velmora_Playables_AssetTrigger_get_##field(MonoObject* self) {                    \
    AssetTrigger* trigger = LiveTrigger(self);                                            \
    return trigger && trigger->field;                                                     \
  }                                                                                       \
  void Velmora_Playables_AssetTrigger_set_##field(MonoObject* self, bool value) {        \
    if (AssetTrigger* trigger = LiveTrigger(self)) trigger->field = value;                \
  }
VELMORA_TRIGGER_FLAG(autoActive)
VELMORA_TRIGGER_FLAG(autoPlay)
VELMORA_TRIGGER_FLAG(alsoTriggerSelf)
VELMORA_TRIGGER_FLAG(filterReferences)
#undef VELMORA_TRIGGER_FLAG

MonoObject* Velmora_Playables_AssetTrigger_get_filterTag(MonoObject* self) {
  AssetTrigger* trigger = LiveTrigger(self);
  return trigger ? ScriptObject::NewString(trigger->filterTag) : nullptr;
}
void Velmora_Playables_AssetTrigger_set_filterTag(MonoObject* self, MonoObject* value) {
  // Null is dealt with here and is not passed to ReadString, so the member is assigned on every
  // call that finds a live trigger.
  if (AssetTrigger* trigger = LiveTrigger(self)) trigger->filterTag = value ? ScriptObject::ReadString(value) : "";
}
// Goes through the trigger's Original and SetOriginal methods, whereas sourceObject above is read
// and written directly as a member. Keep the two pairs apart: they are separate properties to the
// script.
MonoObject* Velmora_Playables_AssetTrigger_get_Original(MonoObject* self) {
  AssetTrigger* trigger = LiveTrigger(self);
  return trigger ? WrapRaw(trigger->Original()) : nullptr;
}
void Velmora_Playables_AssetTrigger_set_Original(MonoObject* self, MonoObject* value) {
  if (AssetTrigger* trigger = LiveTrigger(self)) trigger->SetOriginal(Unwrap<SceneObject>(value));
}

// --- Autoloader -------------------------------------------------------------------------

namespace {
// This unnamed namespace sits inside Bindings, which keeps the helper private to this file while
// the entry points around it stay visible to the linker.
Velmora::Support::Autoloader* LiveAutoloader(MonoObject* self) {
  return LiveOrRaise<Velmora::Support::Autoloader>(self, "Autoloader");
}
}  // namespace

// The asset name and bundle name have getters only, so scripts can read what an autoloader is set
// to load but cannot change it from here. autoDestroy is the one property below with a setter.
MonoObject* Velmora_Support_Autoloader_get_assetName(MonoObject* self) {
  auto* loader = LiveAutoloader(self);
  return loader ? ScriptObject::NewString(loader->assetName) : nullptr;
}
MonoObject* Velmora_Support_Autoloader_get_assetBundleName(MonoObject* self) {
  auto* loader = LiveAutoloader(self);
  return loader ? ScriptObject::NewString(loader->assetBundleName) : nullptr;
}
bool Velmora_Support_Autoloader_get_autoDestroy(MonoObject* self) {
  auto* loader = LiveAutoloader(self);
  return loader && loader->autoDestroy;
}
void Velmora_Support_Autoloader_set_autoDestroy(MonoObject* self, bool value) {
  if (auto* loader = LiveAutoloader(self)) loader->autoDestroy = value;
}
MonoObject* Velmora_Support_Autoloader_ParentObject(MonoObject* self) {
  auto* loader = LiveAutoloader(self);
  // The parent is kept as a reference whose get() may give null, so a null result can mean either
  // no parent or a handle that did not resolve.
  return loader ? WrapRaw(loader->parent.get()) : nullptr;
}

}  // namespace Bindings
