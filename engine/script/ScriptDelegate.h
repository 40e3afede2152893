#pragma once
// Script callbacks: managed delegates that host code calls, and the registry
// of the callback signatures it may call them with.
//
// A script hands the host a delegate (a lambda, a method group). Host code may
// only call it when its signature was registered at start-up as an *adaptor*:
//
//   ScriptDelegates& delegates = ScriptDelegates::Of(domain);
//   delegates.RegisterAction({"int", "Velmora.Engine.SceneObject"});
//   delegates.RegisterFunction({"string", "string"}, "int");
//   delegates.RegisterConverter("System.Comparison<string>", "Func<string, string, int>");
//
//   ScriptDelegate onPick(delegateObject);
//   ScriptResult<ScriptValue> done = onPick.Invoke({ScriptValue(int32_t{3}), ScriptValue(wrapper)});
//
// Signatures are keyed by their readable text, which is also what errors name:
//   "Action<int, Velmora.Engine.SceneObject>"   an action (no result)
//   "Func<string, string, int>"                 a function; its result comes last
//   "Action"                                    the plain action: always callable, never registered
// Whatever the delegate's own type (System.Action<int>, a named UIAction<int>),
// its signature is the one of its Invoke method. Type texts: the C# keywords
// (int, float, bool, ushort, string, object, byte[] ...), otherwise the full
// name ("Velmora.Engine.Vector2", "Game.Outer+Inner", "System.Comparison<string>").
// Two wildcards:
//   kScriptObject ("script object"): any class of a script assembly, that is an
//     assembly loaded through ScriptDomain::LoadAssembly that is not a host
//     assembly (AddHostAssembly; the API assembly) - never the core library;
//   kAnyObject ("object"): System.Object itself.
// A call through a signature that has no adaptor is the ScriptError
// "no adaptor is registered for the callback signature Action<...>".
//
// A *converter* turns a delegate of a generic signature into a delegate of a
// named callback type with the same signature (Convert), keeping its target and
// method, so two conversions of one lambda are equal delegates (and `-=` finds
// them). A type with no converter is the error naming it.
//
// Arguments: int32, float, bool, uint16, objects (strings, arrays, wrappers) as
// ScriptObject, and the value types Vector2, Vector3 and Color, which match a
// managed struct of that name and size in any namespace. A managed exception
// thrown by the callback comes back as its ScriptError. A delegate is held by a
// GC handle: it survives collections for as long as a ScriptDelegate holds it.
//
// Registration happens once at start-up; nothing is unregistered. Main thread only.

#include <mono/metadata/object-forward.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

typedef struct _MonoType MonoType;  // as mono/metadata/metadata.h declares it

#include "engine/scene/Math.h"
#include "engine/script/ScriptDomain.h"
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptType.h"

namespace Engine {

// An argument or result of a script callback; monostate is "no result".
using ScriptValue = std::variant<std::monostate, int32_t, float, bool, uint16_t, ScriptObject, Vector2, Vector3, Color>;

class ScriptDelegate;

// The registry of adaptors and converters: one per process, as the domain is.
class ScriptDelegates {
 public:
  static constexpr std::string_view kScriptObject = "script object";
  static constexpr std::string_view kAnyObject = "object";

  static ScriptDelegates& Of(ScriptDomain& domain);

  // --- Registration (start-up) ---------------------------------------------
  void RegisterAction(std::initializer_list<std::string_view> argumentTypes);
  void RegisterFunction(std::initializer_list<std::string_view> argumentTypes, std::string_view resultType);
  // `namedType` is built from delegates of `genericSignature` (a registered text).
  void RegisterConverter(std::string_view namedType, std::string_view genericSignature);
  // Types of this assembly (by its own name, "Velmora") belong to the host, not the script.
  void AddHostAssembly(std::string_view assemblyName);

  // --- Queries ---------------------------------------------------------------
  bool HasAdaptor(std::string_view signature) const;  // "Action" always has one
  bool HasConverter(std::string_view namedType) const;
  // Every entry in registration order (a repeated registration is not listed twice): "action Action<int>", "function
  // Func<int>", "converter Velmora.Tweening.TweenCallback <- Action".
  const std::vector<std::string>& Entries() const { return entries_; }

  // A delegate of `namedType` with the same target and method as `generic`.
  ScriptResult<ScriptDelegate> Convert(const ScriptDelegate& generic, const ScriptType& namedType) const;

  // --- Texts -------------------------------------------------------------------
  static std::string ActionSignature(std::initializer_list<std::string_view> argumentTypes);
  static std::string FunctionSignature(std::initializer_list<std::string_view> argumentTypes,
                                       std::string_view resultType);
  // The text of a type; with `wildcards`, script classes read as kScriptObject.
  std::string TypeText(MonoType* type, bool wildcards = false) const;
  std::string TypeText(const ScriptType& type, bool wildcards = false) const;
  bool IsScriptClass(MonoClass* type) const;

 private:
  ScriptDelegates() = default;
  void AddEntry(std::string entry);  // registering an entry again changes nothing

  // Looked up by string_view without a copy: Invoke asks on every call.
  struct TextHash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

  // named type -> generic signature
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> converters_;
  TextSet adaptors_;
  TextSet hostAssemblies_;
  std::vector<std::string> entries_;
};

// A managed delegate held for host code. The empty one holds nothing.
class ScriptDelegate {
 public:
  ScriptDelegate() = default;
  // Null, or an object that is not a delegate (logged), gives the empty one.
  explicit ScriptDelegate(MonoObject* delegate);
  explicit ScriptDelegate(ScriptObject delegate);

  explicit operator bool() const { return static_cast<bool>(delegate_); }
  const ScriptObject& object() const { return delegate_; }
  ScriptType Type() const;  // the delegate's class: System.Action`1<int>, a named type

  // The signature text of its Invoke: "Action<int, Velmora.Engine.SceneObject>"; "" when empty.
  std::string Signature(bool wildcards = false) const;

  // Calls it with these arguments, after checking its signature has an adaptor
  // and the arguments fit; the result is monostate for an action.
  ScriptResult<ScriptValue> Invoke(std::span<const ScriptValue> arguments) const;
  ScriptResult<ScriptValue> Invoke(std::initializer_list<ScriptValue> arguments) const {
    return Invoke(std::span<const ScriptValue>(arguments.begin(), arguments.size()));
  }

 private:
  ScriptObject delegate_;
};

}  // namespace Engine
