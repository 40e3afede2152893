// The small scene helpers in the script API (managed/Support/SceneHelpers.cs):
// the material setter, the sibling layer, screenshots and the frame-rate counter.
#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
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
#include "engine/assets/AssetStore.h"
#include "engine/assets/Material.h"
#include "engine/assets/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/ScriptDomain.h"
#include "support/FPS.h"
#include "support/MaterialSetter.h"
#include "support/Screenshot.h"
#include "support/SiblingLayer.h"

using Velmora::ScriptApi::HandAsset;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::WrapRaw;
using Velmora::Support::FPS;
using Velmora::Support::MaterialSetter;
using Velmora::Support::Screenshot;
using Velmora::Support::SiblingLayer;

namespace {

// The children a sibling layer holds that are still alive, with their heights.
std::vector<const Velmora::Support::TransformValue*> LiveNodes(const SiblingLayer& layer) {
  // The pointers lead into the layer's own storage, so they hold only until its nodes are
  // generated again or changed. Use them at once, as both callers do, and do not keep them. Dead
  // children are left out and the rest keep their order.
  std::vector<const Velmora::Support::TransformValue*> live;
  for (const auto& node : layer.values())
    if (node.transform) live.push_back(&node);
  return live;
}

}  // namespace

namespace Bindings {

// --- MaterialSetter ------------------------------------------------------------------------

MonoObject* Velmora_Support_MaterialSetter_get_key(MonoObject* self) {
  auto* setter = LiveOrRaise<MaterialSetter>(self, "MaterialSetter");
  return setter ? Velmora::ScriptApi::NewOptionalString(setter->key) : nullptr;
}
void Velmora_Support_MaterialSetter_set_key(MonoObject* self, MonoObject* value) {
  // A null from the script is replaced by the fallback string before the store, so the assignment
  // takes place whatever the script passes.
  if (auto* setter = LiveOrRaise<MaterialSetter>(self, "MaterialSetter"))
    setter->key = Velmora::ScriptApi::ReadOptionalString(value).value_or("");
}
float Velmora_Support_MaterialSetter_get_ratio(MonoObject* self) {
  auto* setter = LiveOrRaise<MaterialSetter>(self, "MaterialSetter");
  return setter ? setter->ratio : 0;
}
void Velmora_Support_MaterialSetter_set_ratio(MonoObject* self, float value) {
  if (auto* setter = LiveOrRaise<MaterialSetter>(self, "MaterialSetter")) setter->ratio = value;
}
MonoObject* Velmora_Support_MaterialSetter_GetCopyMaterial(MonoObject* self) {
  auto* setter = LiveOrRaise<MaterialSetter>(self, "MaterialSetter");
  // The material is a shared asset and not a scene object, so it goes out through HandAsset, like
  // the textures and sprites below.
  return setter ? HandAsset(setter->GetCopyMaterial()) : nullptr;
}
float Velmora_Support_MaterialSetter_GetValue(MonoObject* self) {
  auto* setter = LiveOrRaise<MaterialSetter>(self, "MaterialSetter");
  return setter ? setter->GetValue() : 0;
}
void Velmora_Support_MaterialSetter_SetValue(MonoObject* self, float value) {
  if (auto* setter = LiveOrRaise<MaterialSetter>(self, "MaterialSetter")) setter->SetValue(value);
}
// Starts a tween from start to end and gives the script its id, since the native tween object
// itself does not cross over. 0 is returned when the setter did not resolve, and no tween is
// started then.
int32_t Velmora_Support_MaterialSetter_TweenValueOf(MonoObject* self, float start, float end, float duration,
                                                    MonoObject* onComplate) {
  auto* setter = LiveOrRaise<MaterialSetter>(self, "MaterialSetter");
  if (!setter) return 0;
  // Stays empty when the script passed no callback, so the tween can see that there is nothing to
  // call at its end.
  std::function<void()> done;
  if (onComplate) {
    // The callback is wrapped once and captured by value. The tween ends after this function has
    // returned, so a capture by reference would point at a dead local.
    auto call = Velmora::ScriptCallback<void()>(onComplate);
    done = [call] { Velmora::Chief::Invoke(call); };  // its errors are logged, the tween goes on ending
  }
  return static_cast<int32_t>(setter->TweenValue(start, end, duration, std::move(done)).id());
}

// --- SiblingLayer ---------------------------------------------------------------------------

void Velmora_Support_SiblingLayer_GenerateNodesOf(MonoObject* self, MonoObject* target) {
  auto* layer = LiveOrRaise<SiblingLayer>(self, "SiblingLayer");
  if (!layer) return;
  // Null and a dead target are different cases. Null asks for the layer's default GenerateNodes,
  // while a target that is given but no longer resolves goes through LiveOrRaise below and
  // generates nothing.
  if (!target) {
    layer->GenerateNodes();
    return;
  }
  // The handle is resolved as a scene object and its transform is taken from that. The string is
  // only the name passed along to LiveOrRaise.
  if (auto* object = LiveOrRaise<Engine::SceneObject>(target, "Transform")) layer->GenerateNodes(object->transform());
}
void Velmora_Support_SiblingLayer_SortNodes(MonoObject* self) {
  if (auto* layer = LiveOrRaise<SiblingLayer>(self, "SiblingLayer")) layer->SortNodes();
}
// Belongs together with NodeValues: both filter through LiveNodes in the same order, so entry i of
// one array matches entry i of the other. With heights 1, 5 and 9 and the middle child gone, this
// returns two objects and NodeValues returns 1 and 9. The match holds only if no child dies and
// the nodes are not changed between the two calls.
MonoObject* Velmora_Support_SiblingLayer_NodeObjects(MonoObject* self) {
  auto* layer = LiveOrRaise<SiblingLayer>(self, "SiblingLayer");
  if (!layer) return nullptr;
  std::vector<Engine::Object*> objects;
  for (const auto* node : LiveNodes(*layer)) objects.push_back(node->transform.get());
  static MonoClass* objectClass = nullptr;  // looked up once the API assembly is there
  if (!objectClass) objectClass = Velmora::ScriptApi::ApiClass("Velmora.Engine", "SceneObject");
  return Velmora::ScriptApi::NewObjectArrayRaw(objectClass, objects);
}
MonoObject* Velmora_Support_SiblingLayer_NodeValues(MonoObject* self) {
  auto* layer = LiveOrRaise<SiblingLayer>(self, "SiblingLayer");
  // The float array is allocated in the script domain, so a missing domain ends in null just as a
  // missing layer does.
  Engine::ScriptDomain* domain = Engine::ScriptDomain::Get();
  if (!layer || !domain) return nullptr;
  const auto nodes = LiveNodes(*layer);
  // The length comes from the filtered list and not from layer->values(), so dead children leave
  // no trailing zeros. Floats hold no references, so the plain array set is enough.
  MonoArray* values = mono_array_new(domain->get(), mono_get_single_class(), nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) mono_array_set(values, float, i, nodes[i]->value);
  return reinterpret_cast<MonoObject*>(values);
}

// --- Screenshot -------------------------------------------------------------------------------

MonoObject* Velmora_Support_Screenshot_TextureOf(MonoObject* self, bool part, float x, float y, float width,
                                                 float height) {
  auto* shot = LiveOrRaise<Screenshot>(self, "Screenshot");
  if (!shot) return nullptr;
  // The rectangle counts only when part is true; otherwise x, y, width and height are ignored and
  // the overload without arguments is used. With part true and 10, 20, 100, 50 the call gets a
  // rectangle at (10, 20) that is 100 wide and 50 high.
  return HandAsset(part ? shot->GetTexture(Engine::Rect{x, y, width, height}) : shot->GetTexture());
}
MonoObject* Velmora_Support_Screenshot_SpriteOf(MonoObject* self, bool part, float x, float y, float width,
                                                float height) {
  auto* shot = LiveOrRaise<Screenshot>(self, "Screenshot");
  if (!shot) return nullptr;
  // Chooses between the rectangle and the overload without arguments as TextureOf does.
  std::shared_ptr<Engine::Sprite> sprite = part ? shot->GetSprite(Engine::Rect{x, y, width, height}) : shot->GetSprite();
  // The texture is an asset of its own behind the sprite, and handing over the sprite below names
  // only the sprite. The texture is therefore registered with the store separately. Both tests are
  // needed, as either pointer may be null.
  if (sprite && sprite->texture()) Engine::AssetStore::Register(sprite->texture());
  return HandAsset(sprite);
}

// --- FPS ----------------------------------------------------------------------------------------

float Velmora_Support_FPS_get_interval(MonoObject* self) {
  auto* fps = LiveOrRaise<FPS>(self, "FPS");
  return fps ? fps->interval : 0;
}
void Velmora_Support_FPS_set_interval(MonoObject* self, float value) {
  if (auto* fps = LiveOrRaise<FPS>(self, "FPS")) fps->interval = value;
}
float Velmora_Support_FPS_GetFPS(MonoObject* self) {
  auto* fps = LiveOrRaise<FPS>(self, "FPS");
  return fps ? fps->GetFPS() : 0;
}
void Velmora_Support_FPS_SetDebugTextFormat(MonoObject* self, MonoObject* format) {
  auto* fps = LiveOrRaise<FPS>(self, "FPS");
  // Reading the text as an optional keeps null apart from a real format. The label is changed only
  // when both the counter and the text are there.
  std::optional<std::string> text = Velmora::ScriptApi::ReadOptionalString(format);
  if (fps && text) fps->SetDebugTextFormat(std::move(*text));  // null: no format, the label stays as it is
}

}  // namespace Bindings
