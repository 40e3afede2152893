/*
 * Joins host objects to the managed objects that scripts see, using the Mono embedding API.
 * CreateDomain registers the internal calls and loads the API assembly; InitializeBindings then
 * resolves the wrapper classes, and wrapping runs it on demand if it has not happened yet. A
 * wrapper carries only an instance id, so the way back to the host object is a lookup by that id.
 * Host objects that are not Engine::Object live in a second table under integer handles, each tied
 * to a managed owner by a weak handle. Both tables are function-local statics used without locks.
 * The remaining functions convert strings and arrays and raise managed exceptions.
 */
#include "bridge/ScriptApi.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>

#include <climits>
#include <cstring>
#include <optional>
#include <typeindex>
#include <unordered_map>

#include "bridge/ScriptApiTables.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/ScriptDelegate.h"
#include "engine/script/ScriptDelegates.h"

namespace Velmora::ScriptApi {

namespace {

constexpr const char* kApiAssemblyName = "Velmora.dll";

// One row of the wrapper table with its managed class; klass stays null when the assembly lacks
// that class, so readers must test it.
struct ResolvedClass {
  MonoClass* klass = nullptr;
  const WrapperClass* table = nullptr;
};

// What InitializeBindings finds once: the wrapper classes and where a wrapper
// keeps its instance id.
struct Bindings {
  bool initialized = false;
  Engine::ScriptAssembly api;
  std::vector<ResolvedClass> classes;  // deepest first, as the table
  std::unordered_map<std::type_index, MonoClass*> byNativeType;  // Wrap's cache
  uint32_t idOffset = 0;               // of Velmora.Engine.Object.m_InstanceID
};

Bindings& State() {
  static Bindings bindings;
  return bindings;
}

// Picks the wrapper class for an object's runtime type. The rows run from deepest to shallowest,
// so the first match is the most derived wrapper, and a type without a wrapper of its own gets
// that of its nearest listed base. The answer is cached per type, including null for no match.
MonoClass* ClassFor(const Engine::Object& object) {
  Bindings& state = State();
  std::type_index type = typeid(object);
  if (auto found = state.byNativeType.find(type); found != state.byNativeType.end()) return found->second;
  MonoClass* klass = nullptr;
  for (const ResolvedClass& c : state.classes)
    if (c.klass && c.table->isInstance(object)) {
      klass = c.klass;
      break;
    }
  state.byNativeType.emplace(type, klass);
  return klass;
}

// The table entry of a wrapper class, or nullptr.
const WrapperClass* EntryOf(MonoClass* wrapperClass) {
  // Needed because rows of missing classes hold a null klass: without this test a null argument
  // would match the first of them.
  if (!wrapperClass) return nullptr;
  for (const ResolvedClass& c : State().classes)
    if (c.klass == wrapperClass) return c.table;
  return nullptr;
}

// The entries behind HostObjects: the host object and a weak handle on its owner.
struct HeldEntry {
  std::shared_ptr<void> object;
  // std::type_index has no default constructor, so the field needs some starting value; HoldRaw
  // supplies the real type.
  std::type_index type = typeid(void);
  uint32_t owner = 0;  // weak GC handle: its target is null once the owner was collected
};

struct HeldTable {
  std::unordered_map<int32_t, HeldEntry> entries;
  // Handles start at 1 because HoldRaw returns 0 to say that nothing was held.
  int32_t nextId = 1;
};

HeldTable& Held() {
  static HeldTable table;
  return table;
}

// Frees only the weak GC handle and leaves the host object to the caller. Zeroing the field makes
// a second call do nothing.
void Release(HeldEntry& entry) {
  if (entry.owner) mono_gchandle_free(entry.owner);
  entry.owner = 0;
}

}  // namespace

Engine::ScriptDomain* CreateDomain() {
  // Internal calls belong to the whole runtime, not to one domain, so they are registered once per
  // process even if this function runs again.
  static bool registered = false;
  if (!registered) {
    RegisterInternalCalls();  // before any managed code that calls them is compiled
    registered = true;
  }
  Engine::ScriptDomain* domain = Engine::ScriptDomain::Create("Velmora");
  if (!domain) return nullptr;
  // An assembly already present in the domain is neither loaded nor marked as the host's a second
  // time.
  if (!domain->FindAssembly(kApiAssemblyName)) {
    auto loaded = domain->LoadAssembly(ApiAssemblyBytes(), kApiAssemblyName);
    if (!loaded) {
      Engine::Log::ErrorFormat("[ScriptApi] cannot load the script API assembly: {0}", loaded.error().message);
      return nullptr;
    }
    // Classes of the API are the host's, never "script objects" to a callback signature.
    Engine::ScriptDelegates::Of(*domain).AddHostAssembly("Velmora");
  }
  return domain;
}

void InitializeBindings(Engine::ScriptDomain& domain) {
  Bindings& state = State();
  if (state.initialized) return;
  state.api = domain.FindAssembly(kApiAssemblyName);
  if (!state.api) {
    Engine::Log::Error("[ScriptApi] the script API assembly is not loaded");
    return;
  }
  state.initialized = true;
  for (const WrapperClass& entry : WrapperClasses()) {
    MonoClass* klass = mono_class_from_name(state.api.image(), entry.nameSpace.c_str(), entry.name.c_str());
    if (!klass) Engine::Log::ErrorFormat("[ScriptApi] wrapper class {0}.{1} is missing", entry.nameSpace, entry.name);
    // The row is added even when the class was not found. It stores the address of the table
    // entry, so the WrapperClasses table must stay in place as long as the bindings are used.
    state.classes.push_back({klass, &entry});
  }
  MonoClass* objectClass = mono_class_from_name(state.api.image(), "Velmora.Engine", "Object");
  MonoClassField* id = objectClass ? mono_class_get_field_from_name(objectClass, "m_InstanceID") : nullptr;
  if (!id) {
    Engine::Log::Error("[ScriptApi] Velmora.Engine.Object has no m_InstanceID");
    // With the flag cleared WrapRaw returns null. Otherwise it would write ids at offset 0, over
    // the managed object's header.
    state.initialized = false;
    return;
  }
  // For a reference type Mono counts this offset from the start of the object, header included, so
  // it can be added directly to a MonoObject pointer.
  state.idOffset = mono_field_get_offset(id);
}

// Makes a new wrapper on each call, so wrapping one object twice gives two managed objects with
// the same id; compare ids, not references. Null comes back for a null or destroyed object, a type
// without a wrapper class, or when the domain or bindings are not available.
MonoObject* WrapRaw(Engine::Object* object) {
  if (!object || object->IsDestroyed()) return nullptr;
  Engine::ScriptDomain* domain = Engine::ScriptDomain::Get();
  if (!domain) return nullptr;
  if (!State().initialized) InitializeBindings(*domain);
  if (!State().initialized) return nullptr;
  MonoClass* klass = ClassFor(*object);
  if (!klass) return nullptr;
  // mono_object_new allocates without running a constructor, so the id written below is the only
  // field set here.
  MonoObject* wrapper = mono_object_new(domain->get(), klass);
  if (!wrapper) return nullptr;
  int32_t id = object->GetInstanceID();
  // A plain copy is enough because the field is an integer; a reference field would need the
  // collector's write barrier.
  std::memcpy(reinterpret_cast<char*>(wrapper) + State().idOffset, &id, sizeof id);
  return wrapper;
}

Engine::ScriptObject Wrap(Engine::Object* object) { return Engine::ScriptObject(WrapRaw(object)); }

// Returns 0 for no object. The offset is applied without a class check, so the argument must
// derive from Velmora.Engine.Object.
int32_t InstanceIdOf(MonoObject* wrapper) {
  if (!wrapper || !State().initialized) return 0;
  int32_t id = 0;
  std::memcpy(&id, reinterpret_cast<const char*>(wrapper) + State().idOffset, sizeof id);
  return id;
}

Engine::Object* UnwrapObject(MonoObject* wrapper) {
  int32_t id = InstanceIdOf(wrapper);
  return id ? Engine::Object::FindById(id) : nullptr;
}

// The class must be exactly one from the wrapper table: a class that a script derives from a
// wrapper has no row and gives false.
bool IsInstanceOfWrapperClass(const Engine::Object& object, MonoClass* wrapperClass) {
  const WrapperClass* entry = EntryOf(wrapperClass);
  return entry && entry->isInstance(object);
}

// Searches in the order of the object's behaviour list and skips destroyed ones. The result is a
// borrowed pointer.
Engine::Behaviour* FirstBehaviourOfWrapperClass(const Engine::SceneObject& object, MonoClass* wrapperClass) {
  const WrapperClass* entry = EntryOf(wrapperClass);
  if (!entry) return nullptr;
  for (const auto& behaviour : object.behaviours())
    if (!behaviour->IsDestroyed() && entry->isInstance(*behaviour)) return behaviour.get();
  return nullptr;
}

// Keeps a null managed string apart from an empty one: null becomes nullopt. NewOptionalString
// does the reverse.
std::optional<std::string> ReadOptionalString(MonoObject* string) {
  return string ? std::optional<std::string>(Engine::ScriptObject::ReadString(string)) : std::nullopt;
}

MonoObject* NewOptionalString(const std::optional<std::string>& text) {
  return text ? Engine::ScriptObject::NewString(*text) : nullptr;
}

// The argument must be a System.Type object, since the cast is unchecked. The result is the class
// that this type describes, not System.Type itself.
MonoClass* ClassOfType(MonoObject* reflectionType) {
  if (!reflectionType) return nullptr;
  MonoType* type = mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(reflectionType));
  return type ? mono_class_from_mono_type(type) : nullptr;
}

Engine::ScriptObject NewObjectArray(std::span<const Engine::ScriptObject> items) {
  Engine::ScriptDomain* domain = Engine::ScriptDomain::Get();
  if (!domain) return {};
  MonoArray* array = mono_array_new(domain->get(), mono_get_object_class(), items.size());
  // mono_array_setref goes through the write barrier, which the collector needs to know about
  // references stored in the array.
  for (size_t i = 0; i < items.size(); ++i) mono_array_setref(array, i, items[i].get());
  return Engine::ScriptObject(reinterpret_cast<MonoObject*>(array));
}

// A null elementClass gives an object[]. Objects that cannot be wrapped leave null elements, so
// the length and positions stay: three objects with the second destroyed give wrapper, null,
// wrapper.
MonoObject* NewObjectArrayRaw(MonoClass* elementClass, std::span<Engine::Object* const> objects) {
  Engine::ScriptDomain* domain = Engine::ScriptDomain::Get();
  if (!domain) return nullptr;
  MonoArray* array = mono_array_new(domain->get(), elementClass ? elementClass : mono_get_object_class(),
                                    objects.size());
  // The array is reachable from this frame's stack while wrappers are made:
  // the collector scans native stacks conservatively.
  for (size_t i = 0; i < objects.size(); ++i) mono_array_setref(array, i, WrapRaw(objects[i]));
  return reinterpret_cast<MonoObject*>(array);
}

// Returns null until InitializeBindings has found the assembly. The views are copied into strings
// because Mono expects null-terminated names.
MonoClass* ApiClass(std::string_view nameSpace, std::string_view name) {
  if (!State().api) return nullptr;
  return mono_class_from_name(State().api.image(), std::string(nameSpace).c_str(), std::string(name).c_str());
}

MonoObject* NewStringArrayRaw(std::span<const std::string> texts) {
  Engine::ScriptDomain* domain = Engine::ScriptDomain::Get();
  if (!domain) return nullptr;
  MonoArray* array = mono_array_new(domain->get(), mono_get_string_class(), texts.size());
  // The array is reachable from this frame's stack while the strings are made.
  for (size_t i = 0; i < texts.size(); ++i)
    mono_array_setref(array, i, reinterpret_cast<MonoString*>(Engine::ScriptObject::NewString(texts[i])));
  return reinterpret_cast<MonoObject*>(array);
}

// A null array reads the same as an empty one.
std::vector<std::string> ReadStringArray(MonoObject* array) {
  std::vector<std::string> texts;
  if (!array) return texts;
  auto* a = reinterpret_cast<MonoArray*>(array);
  for (uintptr_t i = 0; i < mono_array_length(a); ++i)
    texts.push_back(Engine::ScriptObject::ReadString(mono_array_get(a, MonoObject*, i)));
  return texts;
}

MonoObject* NewByteArray(std::span<const uint8_t> bytes) {
  Engine::ScriptDomain* domain = Engine::ScriptDomain::Get();
  if (!domain) return nullptr;
  MonoArray* array = mono_array_new(domain->get(), mono_get_byte_class(), bytes.size());
  // The 1 is the element size in bytes. An empty span may have a null data pointer, which memcpy
  // must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(mono_array_addr_with_size(array, 1, 0), bytes.data(), bytes.size());
  return reinterpret_cast<MonoObject*>(array);
}

// The argument must be a byte[], because the address is worked out with one-byte elements. The
// bytes are copied, so the result does not depend on the managed array afterwards.
std::vector<uint8_t> ReadByteArray(MonoObject* array) {
  if (!array) return {};
  auto* a = reinterpret_cast<MonoArray*>(array);
  size_t length = mono_array_length(a);
  const auto* data = reinterpret_cast<const uint8_t*>(mono_array_addr_with_size(a, 1, 0));
  return std::vector<uint8_t>(data, data + length);
}

// Stores a host object for as long as its managed owner lives and returns its handle. Dead owners
// are noticed only here, so an orphaned host object stays until the next call or an explicit
// release.
int32_t HoldRaw(MonoObject* owner, std::shared_ptr<void> object, std::type_index type) {
  HeldTable& table = Held();
  // Owners the collector has freed: their host objects go now (on the main thread).
  std::vector<std::shared_ptr<void>> orphans;  // destroyed after the table is consistent
  for (auto it = table.entries.begin(); it != table.entries.end();) {
    if (mono_gchandle_get_target(it->second.owner)) {
      ++it;
      continue;
    }
    Release(it->second);
    orphans.push_back(std::move(it->second.object));
    it = table.entries.erase(it);
  }
  // Tested after the sweep, so a call with a null object or owner still clears out the orphans.
  if (!object || !owner) return 0;
  // Example of the wrap-around: if nextId is INT32_MAX and free, that id is used and nextId
  // becomes 1. If 1 and 2 are still held at the next call, the loop moves on to 3.
  int32_t id = table.nextId;
  while (table.entries.contains(id)) id = id == INT32_MAX ? 1 : id + 1;  // after a wrap-around, a free one
  table.nextId = id == INT32_MAX ? 1 : id + 1;
  // A weak handle does not keep the owner alive; a strong one would stop it from ever being
  // collected, and its entry would never be swept.
  table.entries.emplace(id, HeldEntry{std::move(object), type, mono_gchandle_new_weakref(owner, false)});
  return id;
}

// Returns a borrowed pointer; the table keeps its share of the object. The type must equal the one
// given to HoldRaw, as a void pointer cannot be converted to a base class. A handle of another
// type is reported like a released one.
void* HeldRaw(int32_t handle, std::type_index type) {
  HeldTable& table = Held();
  auto found = table.entries.find(handle);
  if (found == table.entries.end() || found->second.type != type) {
    MonoException* disposed = mono_exception_from_name_msg(mono_get_corlib(), "System", "ObjectDisposedException",
                                                           "the host object has been released");
    // The exception is only set as pending and is thrown once control returns to managed code.
    // Native code carries on after this line, so callers must check for null and return.
    mono_runtime_set_pending_exception(disposed, /*overwrite=*/false);
    return nullptr;
  }
  return found->second.object.get();
}

void ReleaseHeld(int32_t handle) {
  HeldTable& table = Held();
  auto found = table.entries.find(handle);
  if (found == table.entries.end()) return;
  Release(found->second);
  // Moved to a local so that the host object is destroyed after its entry is gone; its destructor
  // may then call back into this table.
  std::shared_ptr<void> object = std::move(found->second.object);
  table.entries.erase(found);
}

void ReleaseAllHeld() {
  // Taken out first: a host object's destructor may release other entries.
  std::unordered_map<int32_t, HeldEntry> entries = std::move(Held().entries);
  // A moved-from map has unspecified contents, so it is emptied explicitly. The objects themselves
  // die when the local map goes out of scope. nextId is not reset, so old handles are not handed
  // out again before a wrap-around.
  Held().entries.clear();
  for (auto& [handle, entry] : entries) Release(entry);
}

// Also counts entries whose owner was collected but which no HoldRaw call has swept yet.
size_t HeldCount() { return Held().entries.size(); }

// Splits the type name at its last dot: "System.IO.IOException" gives namespace "System.IO" and
// name "IOException", while a name without a dot is looked up in "System". Only types of the core
// library can be raised. As in HeldRaw the exception is pending, so the caller must still return
// to the script.
void RaiseInScript(std::string_view exceptionType, std::string_view message) {
  std::string type(exceptionType);
  std::string nameSpace = "System", name = type;
  if (auto dot = type.rfind('.'); dot != std::string::npos) {
    nameSpace = type.substr(0, dot);
    name = type.substr(dot + 1);
  }
  MonoException* exception =
      mono_exception_from_name_msg(mono_get_corlib(), nameSpace.c_str(), name.c_str(), std::string(message).c_str());
  mono_runtime_set_pending_exception(exception, /*overwrite=*/false);
}

// The argument is a bare noun that goes into the sentence: "texture" gives "the texture has been
// destroyed or was never set".
void RaiseDestroyed(std::string_view what) {
  RaiseInScript("System.NullReferenceException",
                std::string("the ") + std::string(what) + " has been destroyed or was never set");
}

}  // namespace Velmora::ScriptApi
