// Skeleton graphics in the script API (managed/Engine/Skeleton.cs).
#include <string>

#include "ScriptBindings.g.h"
#include "base/Chief.h"
#include "bridge/ScriptApi.h"
#include "bridge/ScriptCallback.h"
#include "bridge/bindings/ScriptListeners.h"
#include "engine/anim/SkeletonGraphic.h"
#include "engine/script/ScriptObject.h"

using Engine::ScriptObject;
using Engine::SkeletonGraphic;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::ScriptListeners;

namespace {

// Half of the key under which the records are kept. Adding, listing and removing must all use this
// one name, or a lookup finds no records.
constexpr const char* kComplete = "onComplete";

// Null when the wrapper has no live graphic, so each binding below tests the result before using
// it and otherwise returns a neutral value or does nothing.
SkeletonGraphic* Live(MonoObject* self) { return LiveOrRaise<SkeletonGraphic>(self, "SkeletonGraphic"); }

}  // namespace

namespace Bindings {

MonoObject* Velmora_Engine_UI_SkeletonGraphic_get_startingAnimation(MonoObject* self) {
  auto* graphic = Live(self);
  return graphic ? ScriptObject::NewString(graphic->startingAnimation) : nullptr;
}
void Velmora_Engine_UI_SkeletonGraphic_set_startingAnimation(MonoObject* self, MonoObject* value) {
  if (auto* graphic = Live(self)) graphic->startingAnimation = ScriptObject::ReadString(value);
}
bool Velmora_Engine_UI_SkeletonGraphic_get_startingLoop(MonoObject* self) {
  auto* graphic = Live(self);
  return graphic && graphic->startingLoop;
}
void Velmora_Engine_UI_SkeletonGraphic_set_startingLoop(MonoObject* self, bool value) {
  if (auto* graphic = Live(self)) graphic->startingLoop = value;
}
float Velmora_Engine_UI_SkeletonGraphic_get_timeScale(MonoObject* self) {
  auto* graphic = Live(self);
  return graphic ? graphic->timeScale : 0;
}
void Velmora_Engine_UI_SkeletonGraphic_set_timeScale(MonoObject* self, float value) {
  if (auto* graphic = Live(self)) graphic->timeScale = value;
}

bool Velmora_Engine_UI_SkeletonGraphic_SetAnimation(MonoObject* self, int32_t track, MonoObject* animation, bool loop) {
  auto* graphic = Live(self);
  // The order of the tests matters: the state is asked for only on a live graphic and used only if
  // there is one. False therefore means no live graphic, no state, or no entry made for that
  // animation.
  return graphic && graphic->state() &&
         graphic->state()->SetAnimation(track, ScriptObject::ReadString(animation), loop) != nullptr;
}
bool Velmora_Engine_UI_SkeletonGraphic_AddAnimation(MonoObject* self, int32_t track, MonoObject* animation, bool loop) {
  auto* graphic = Live(self);
  return graphic && graphic->state() &&
         graphic->state()->AddAnimation(track, ScriptObject::ReadString(animation), loop) != nullptr;
}
void Velmora_Engine_UI_SkeletonGraphic_ClearTracks(MonoObject* self) {
  auto* graphic = Live(self);
  if (graphic && graphic->state()) graphic->state()->ClearTracks();
}
MonoObject* Velmora_Engine_UI_SkeletonGraphic_GetCurrentAnimation(MonoObject* self, int32_t track) {
  auto* graphic = Live(self);
  if (!graphic) return nullptr;
  const Engine::TrackEntry* entry = graphic->state() ? graphic->state()->GetCurrent(track) : nullptr;
  // A live graphic with no state, or with no entry on the track, gives an empty string, while null
  // is kept for a graphic that is not live.
  return ScriptObject::NewString(entry ? entry->animation().name : std::string());
}

void Velmora_Engine_UI_SkeletonGraphic_AddComplete(MonoObject* self, MonoObject* listener) {
  auto* graphic = Live(self);
  if (!graphic) return;
  // The record has to exist before the engine's listener, because the lambda captures it. Its id
  // stays 0 until AddCompleteListener returns the real one.
  auto record = ScriptListeners::Subscribe(graphic->GetInstanceID(), kComplete, listener);
  // Made from the same delegate as the record: the callback is what gets called, the record is
  // what lets the script find the delegate again.
  auto callback = Velmora::ScriptCallback<void(const std::string&)>(listener);
  // The listener function owns the record: both go when the graphic does.
  record->id = graphic->AddCompleteListener(
      [record, callback](Engine::TrackEntry& entry) { Velmora::Chief::Invoke(callback, entry.animation().name); });
}
MonoObject* Velmora_Engine_UI_SkeletonGraphic_CompleteListeners(MonoObject* self) {
  auto* graphic = Live(self);
  // The array's order is the one RemoveCompleteAt counts in, so a position found here is valid
  // there until a listener is added or removed.
  return graphic ? ScriptListeners::Delegates(graphic->GetInstanceID(), kComplete) : nullptr;
}
void Velmora_Engine_UI_SkeletonGraphic_RemoveCompleteAt(MonoObject* self, int32_t index) {
  auto* graphic = Live(self);
  if (!graphic) return;
  // An index out of range gives no id and nothing happens. Only the engine's listener is removed
  // here: the record leaves the table by its destructor, once the function owning it is destroyed.
  if (auto id = ScriptListeners::IdAt(graphic->GetInstanceID(), kComplete, index)) graphic->RemoveCompleteListener(*id);
}

}  // namespace Bindings
