#pragma once
// The registry of script callback signatures: which signatures host code may
// call a managed delegate with (adaptors), which named callback types it may
// build from a generic delegate (converters), and the texts both are keyed by.
// ScriptDelegate (ScriptDelegate.h) is the delegate itself and asks this
// registry before every call.
//
//   ScriptDelegates& delegates = ScriptDelegates::Of(domain);
//   delegates.RegisterAction({"int", "Velmora.Engine.SceneObject"});
//   delegates.RegisterFunction({"string", "string"}, "int");
//   delegates.RegisterConverter("System.Comparison<string>", "Func<string, string, int>");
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
// Registration happens once at start-up; nothing is unregistered. Main thread only.

#include <mono/metadata/object-forward.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

typedef struct _MonoType MonoType;  // as mono/metadata/metadata.h declares it

#include "engine/script/ScriptDomain.h"
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptType.h"

namespace Engine {

class ScriptDelegate;

// One per process, as the domain is.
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
  // The signature text of a delegate type's Invoke: "Action<int, Velmora.Engine.SceneObject>";
  // "" for the empty type. Read once per type.
  const std::string& SignatureText(const ScriptType& delegateType, bool wildcards = false) const;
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
  // Signature texts by delegate class, exact and with wildcards; the second is
  // forgotten when what counts as a script class changes.
  mutable std::unordered_map<MonoClass*, std::string> exactSignatures_, wildcardSignatures_;
};

}  // namespace Engine
