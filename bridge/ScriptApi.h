#pragma once
// The script API: how a game script reaches the host, and how host objects
// reach the script.
//
// A script is compiled against the API assembly Velmora.dll (managed/). Its
// script-facing members are `extern` methods and properties marked
// [MethodImpl(MethodImplOptions.InternalCall)]; each is implemented by one C++
// function. The C# declaration is the one description of a binding: the build
// reads the compiled Velmora.dll and generates, from every internal call in it,
//   - the declaration of the C++ function that implements it, in the generated
//     header "ScriptBindings.g.h", namespace Bindings, named after the C# member
//     with "." and "+" as "_": Velmora.Core.AssetBundleLoader's `LoadTime`
//     getter is `float Bindings::Velmora_Core_AssetBundleLoader_get_LoadTime()`;
//   - a trampoline per binding, and the table that registers them all with the
//     script domain.
// Adding a member is therefore: declare it in C#, define the function in a
// bridge/bindings/*Bindings.cpp file. A missing definition fails the link.
//
// Types across the boundary (C# -> C++): bool -> bool, int -> int32_t, float,
// double, long -> int64_t, ushort -> uint16_t, ...; string, object, arrays,
// delegates and classes -> MonoObject*; `ref`/`out` of Vector2, Vector3, Color, Quaternion
// -> Engine::Vector2*, ...; an instance member gets `MonoObject* self` first.
// Implementations report errors to the script with RaiseInScript, which throws
// the managed exception when they return. The runtime calls each through a
// generated noexcept trampoline (bridge/BindingBarrier.h): a C++ exception
// that escapes a binding still reaches the script as a managed exception, and
// debug builds refuse a call made off the main thread.
//
// Engine objects reach the script as wrappers (Velmora.Engine.Object and its
// subclasses), which hold the object's instance id, not the object: a wrapper
// of a destroyed object compares equal to null in C#. Each wrapper class names
// its C++ class with [NativeClass("Engine::SceneObject", "engine/scene/SceneObject.h")],
// and Wrap picks the most derived wrapper class for an object.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <mono/metadata/object-forward.h>

#include "engine/scene/Object.h"
#include "engine/script/ScriptDomain.h"
#include "engine/script/ScriptObject.h"

namespace Engine {
class Behaviour;
class SceneObject;
}  // namespace Engine

namespace Velmora::ScriptApi {

// The script domain with Velmora.dll loaded and every binding registered: the
// first call starts the runtime, later calls answer the same domain. nullptr,
// with an error line, when the runtime or the API assembly cannot be loaded.
Engine::ScriptDomain* CreateDomain();

// The bytes of Velmora.dll, built into the host (a game's build references the
// file written beside the executable's build; `velmora api --out DIR` writes it too).
std::span<const uint8_t> ApiAssemblyBytes();

// Finds the wrapper classes in the domain; done once, after a script has been
// loaded (the start-up's "initialise the generated bindings" step) and on the
// first Wrap at the latest. Calling it again does nothing.
void InitializeBindings(Engine::ScriptDomain& domain);

// The managed wrapper of an engine object: an instance of the most derived
// wrapper class whose native class the object is. Null for nullptr, a
// destroyed object, or no domain.
Engine::ScriptObject Wrap(Engine::Object* object);
MonoObject* WrapRaw(Engine::Object* object);  // for returning from a binding at once

// The engine object a wrapper holds, when it is live and a T; otherwise nullptr.
Engine::Object* UnwrapObject(MonoObject* wrapper);
template <class T>
T* Unwrap(MonoObject* wrapper) {
  return dynamic_cast<T*>(UnwrapObject(wrapper));
}
// The id a wrapper holds (0 for null), whether or not the object still lives.
int32_t InstanceIdOf(MonoObject* wrapper);

// For bindings: the live T a wrapper (usually `self`) holds; otherwise raises
// NullReferenceException in the script ("the View has been destroyed or was
// never set") and answers nullptr, and the binding returns at once.
void RaiseDestroyed(std::string_view what);
template <class T>
T* LiveOrRaise(MonoObject* wrapper, std::string_view what) {
  T* object = Unwrap<T>(wrapper);
  if (!object) RaiseDestroyed(what);
  return object;
}
// The same for an argument that may be null: nullptr for null; a destroyed
// object raises and sets `ok` false, so the binding changes nothing.
template <class T>
T* OptionalLiveOrRaise(MonoObject* wrapper, std::string_view what, bool& ok) {
  ok = true;
  if (!wrapper) return nullptr;
  T* object = LiveOrRaise<T>(wrapper, what);
  ok = object != nullptr;
  return object;
}

// The native class test of a wrapper class (a System.Type or MonoClass of a
// Velmora.Engine.Object subclass): does `object` belong to it? Used to find
// behaviours by their C# type. false for classes without a native class.
bool IsInstanceOfWrapperClass(const Engine::Object& object, MonoClass* wrapperClass);
// The first live behaviour of `object` that belongs to the wrapper class; nullptr when none does.
Engine::Behaviour* FirstBehaviourOfWrapperClass(const Engine::SceneObject& object, MonoClass* wrapperClass);

// The class a System.Type object stands for (typeof(T) handed to a binding).
MonoClass* ClassOfType(MonoObject* reflectionType);
// A class of Velmora.dll by namespace and name; nullptr before InitializeBindings.
MonoClass* ApiClass(std::string_view nameSpace, std::string_view name);

// Text that may be null: nullopt for a null managed string, and null for nullopt.
std::optional<std::string> ReadOptionalString(MonoObject* string);
MonoObject* NewOptionalString(const std::optional<std::string>& text);

// A managed object[] holding `items` in order.
Engine::ScriptObject NewObjectArray(std::span<const Engine::ScriptObject> items);
// A managed array of `elementClass` (object when nullptr) holding the wrappers
// of `objects`, to return from a binding at once.
MonoObject* NewObjectArrayRaw(MonoClass* elementClass, std::span<Engine::Object* const> objects);
// A managed string[] of `texts`, to return from a binding at once, and the
// texts of one (a null entry reads as "", a null array as none).
MonoObject* NewStringArrayRaw(std::span<const std::string> texts);
std::vector<std::string> ReadStringArray(MonoObject* array);
// A managed byte[] with a copy of `bytes`, and the bytes of one (empty for null).
MonoObject* NewByteArray(std::span<const uint8_t> bytes);
std::vector<uint8_t> ReadByteArray(MonoObject* array);

// Host objects that are not engine objects (an unzip in progress, a language
// table) reach the script as handles: a Velmora.Engine.HostObject holds the id
// of an entry here. An entry lives until the script disposes of its owner
// (ReleaseHeld), or until the collector has freed the owner: entries whose
// owner is gone are released whenever a new entry is made. Ids start at 1.
int32_t HoldRaw(MonoObject* owner, std::shared_ptr<void> object, std::type_index type);
void* HeldRaw(int32_t handle, std::type_index type);
template <class T>
int32_t Hold(MonoObject* owner, std::shared_ptr<T> object) {
  return HoldRaw(owner, std::move(object), typeid(T));
}
// The T held under `handle`, or nullptr (released, or of another type) after
// raising ObjectDisposedException in the script.
template <class T>
T* HeldOrRaise(int32_t handle) {
  return static_cast<T*>(HeldRaw(handle, typeid(T)));
}
void ReleaseHeld(int32_t handle);
void ReleaseAllHeld();  // at shutdown (bridge/Shutdown.h)
size_t HeldCount();  // entries now, for tests

// Makes a binding throw a managed exception in the script once it returns:
// "System.ArgumentException", "System.NullReferenceException", or
// "System.InvalidOperationException" with this message.
void RaiseInScript(std::string_view exceptionType, std::string_view message);

}  // namespace Velmora::ScriptApi
