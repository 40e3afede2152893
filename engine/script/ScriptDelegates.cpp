/*
 * Names delegate signatures as text and decides by that text which callbacks the host may call or
 * convert. Registration and inspection build the same spelling from two sides, from given type
 * names and from runtime metadata, so the two must agree character for character. Each delegate
 * class has an exact text and a wildcard text in which script classes become kScriptObject; both
 * are cached on first use. Convert uses them to check a generic delegate against a named callback
 * type, then has the core library build the new delegate.
 */
#include "engine/script/ScriptDelegates.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>

#include <algorithm>
#include <cassert>

#include "engine/script/ScriptDelegate.h"
#include "engine/script/ScriptObject.h"

namespace Engine {
namespace {

// Gives the C# keyword of a built-in type; nullptr tells TypeText to build the name from the class
// instead.
const char* Keyword(int typeCode) {
  switch (typeCode) {
    case MONO_TYPE_VOID:
      return "void";
    case MONO_TYPE_BOOLEAN:
      return "bool";
    case MONO_TYPE_CHAR:
      return "char";
    case MONO_TYPE_I1:
      return "sbyte";
    case MONO_TYPE_U1:
      return "byte";
    case MONO_TYPE_I2:
      return "short";
    case MONO_TYPE_U2:
      return "ushort";
    case MONO_TYPE_I4:
      return "int";
    case MONO_TYPE_U4:
      return "uint";
    case MONO_TYPE_I8:
      return "long";
    case MONO_TYPE_U8:
      return "ulong";
    case MONO_TYPE_R4:
      return "float";
    case MONO_TYPE_R8:
      return "double";
    case MONO_TYPE_STRING:
      return "string";
    case MONO_TYPE_OBJECT:
      return "object";
    default:
      return nullptr;
  }
}

MonoClass* DelegateClass() {
  static MonoClass* type = mono_class_from_name(mono_get_corlib(), "System", "Delegate");
  return type;
}

// Searches by full parameter list, because Delegate.CreateDelegate has several overloads with
// three parameters that a name and a count cannot tell apart. The description is freed here; the
// method belongs to the runtime.
MonoMethod* FindMethod(MonoClass* type, const char* description) {
  MonoMethodDesc* desc = mono_method_desc_new(description, /*include_namespace=*/true);
  MonoMethod* method = mono_method_desc_search_in_class(desc, type);
  mono_method_desc_free(desc);
  assert(method && "a core library method the host relies on is missing");
  return method;
}

// Calls a core library method; the result is held at once, before anything else runs.
ScriptResult<ScriptObject> CallCore(MonoMethod* method, MonoObject* target, void** arguments) {
  MonoObject* exception = nullptr;
  MonoObject* result = mono_runtime_invoke(method, target, arguments, &exception);
  if (exception) return ScriptError::FromException(exception);
  return ScriptObject(result);
}

// The generic arguments of a constructed type, through reflection (the runtime's
// embedding interface has no direct query). Types live as long as the process.
const std::vector<MonoType*>& GenericArguments(MonoType* type) {
  static std::unordered_map<MonoType*, std::vector<MonoType*>> known;
  auto [entry, isNew] = known.try_emplace(type);
  if (!isNew) return entry->second;
  static MonoClass* typeClass = mono_class_from_name(mono_get_corlib(), "System", "Type");
  static MonoMethod* getArguments = mono_class_get_method_from_name(typeClass, "GetGenericArguments", 0);
  ScriptObject typeObject(reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), type)));
  // GetGenericArguments is virtual and the reflection object is of a class derived from
  // System.Type, so the override has to be resolved from the object before the call.
  MonoMethod* method = mono_object_get_virtual_method(typeObject.get(), getArguments);
  auto list = CallCore(method, typeObject.get(), nullptr);
  if (list && list.value()) {
    auto* array = reinterpret_cast<MonoArray*>(list.value().get());
    for (uintptr_t i = 0; i < mono_array_length(array); ++i) {
      // Elements are reflection objects; each is turned back into the runtime type it describes.
      auto* argument = mono_array_get(array, MonoReflectionType*, i);
      entry->second.push_back(mono_reflection_type_get_type(argument));
    }
  }
  return entry->second;
}

// The separator goes in only between parts: {"int", "string"} with last "bool" gives "int, string,
// bool", and {} with "bool" gives just "bool".
std::string Joined(std::initializer_list<std::string_view> parts, std::string_view last = {}) {
  std::string text;
  for (std::string_view part : parts) {
    if (!text.empty()) text += ", ";
    text += part;
  }
  if (!last.empty()) text += (text.empty() ? "" : ", ") + std::string(last);
  return text;
}

}  // namespace

// --- ScriptDelegates ------------------------------------------------------------

ScriptDelegates& ScriptDelegates::Of(ScriptDomain& domain) {
  // The domain is only checked, not stored: one registry serves the process, created at the first
  // call.
  assert(&domain == ScriptDomain::Get() && "there is one script domain");
  static ScriptDelegates registry;
  return registry;
}

// No arguments gives "Action" without brackets, {"int"} gives "Action<int>". SignatureText has to
// produce the same spelling, down to the ", " separator, or lookups miss.
std::string ScriptDelegates::ActionSignature(std::initializer_list<std::string_view> argumentTypes) {
  return argumentTypes.size() == 0 ? "Action" : "Action<" + Joined(argumentTypes) + ">";
}

// The result type comes last, as in C#: {"int"} and "bool" give "Func<int, bool>", no arguments
// and "bool" give "Func<bool>".
std::string ScriptDelegates::FunctionSignature(std::initializer_list<std::string_view> argumentTypes,
                                               std::string_view resultType) {
  return "Func<" + Joined(argumentTypes, resultType) + ">";
}

// Keeps entries in the order of first registration and drops repeats.
void ScriptDelegates::AddEntry(std::string entry) {
  if (std::find(entries_.begin(), entries_.end(), entry) == entries_.end()) entries_.push_back(std::move(entry));
}

void ScriptDelegates::RegisterAction(std::initializer_list<std::string_view> argumentTypes) {
  std::string signature = ActionSignature(argumentTypes);
  AddEntry("action " + signature);
  // Moved from last, after the entry above has read the text.
  adaptors_.insert(std::move(signature));
}

void ScriptDelegates::RegisterFunction(std::initializer_list<std::string_view> argumentTypes,
                                       std::string_view resultType) {
  std::string signature = FunctionSignature(argumentTypes, resultType);
  AddEntry("function " + signature);
  adaptors_.insert(std::move(signature));
}

void ScriptDelegates::RegisterConverter(std::string_view namedType, std::string_view genericSignature) {
  AddEntry("converter " + std::string(namedType) + " <- " + std::string(genericSignature));
  // Registering a type again replaces the signature that Convert will require.
  converters_[std::string(namedType)] = std::string(genericSignature);
}

// Clearing also ends the life of references SignatureText returned for wildcard texts. Exact texts
// do not depend on the host assemblies and stay cached.
void ScriptDelegates::AddHostAssembly(std::string_view assemblyName) {
  hostAssemblies_.insert(std::string(assemblyName));
  wildcardSignatures_.clear();  // what counts as a script class changed
}

bool ScriptDelegates::HasAdaptor(std::string_view signature) const {
  // A callback with no arguments and no result needs no registration.
  return signature == "Action" || adaptors_.contains(signature);
}

bool ScriptDelegates::HasConverter(std::string_view namedType) const {
  return converters_.contains(namedType);
}

// True for a class from an assembly the script domain loaded that is neither the core library nor
// a registered host assembly. Value types and arrays are excluded first; TypeText handles an array
// through its element type.
bool ScriptDelegates::IsScriptClass(MonoClass* type) const {
  if (!type || mono_class_is_valuetype(type) || mono_class_get_rank(type) > 0) return false;
  MonoImage* image = mono_class_get_image(type);
  if (image == mono_get_corlib()) return false;
  MonoAssembly* assembly = mono_image_get_assembly(image);
  if (!assembly) return false;
  const char* name = mono_assembly_name_get_name(mono_assembly_get_name(assembly));
  if (!name || hostAssemblies_.contains(std::string_view(name))) return false;
  ScriptDomain* domain = ScriptDomain::Get();
  // The name alone is not enough: the domain must hold this very assembly under it.
  return domain && domain->FindAssembly(name).get() == assembly;
}

std::string ScriptDelegates::TypeText(const ScriptType& type, bool wildcards) const {
  return type ? TypeText(mono_class_get_type(type.get()), wildcards) : std::string();
}

// Works from the outside in and calls itself for array elements and generic arguments, so a
// wildcard also applies inside them: an array of a script class becomes kScriptObject's text
// followed by "[]". The order of the tests matters, since each branch returns.
std::string ScriptDelegates::TypeText(MonoType* type, bool wildcards) const {
  if (!type) return {};
  std::string prefix = mono_type_is_byref(type) ? "ref " : "";
  int code = mono_type_get_type(type);
  if (const char* keyword = Keyword(code)) return prefix + keyword;
  MonoClass* type_class = mono_class_from_mono_type(type);
  if (code == MONO_TYPE_SZARRAY) {
    return prefix + TypeText(mono_class_get_type(mono_class_get_element_class(type_class)), wildcards) + "[]";
  }
  if (code == MONO_TYPE_GENERICINST) {
    std::string name = ScriptType(type_class).FullName();
    // A name without a backtick is kept whole, because rfind then gives npos.
    name = name.substr(0, name.rfind('`'));  // "System.Func`2" -> "System.Func"
    std::string arguments;
    for (MonoType* argument : GenericArguments(type)) {
      if (!arguments.empty()) arguments += ", ";
      arguments += TypeText(argument, wildcards);
    }
    return prefix + name + "<" + arguments + ">";
  }
  // Reached after the generic branch has returned, so a generic script class keeps its own name
  // and only its arguments are replaced.
  if (wildcards && IsScriptClass(type_class)) return prefix + std::string(kScriptObject);
  return prefix + ScriptType(type_class).FullName();
}

// Built from the parameters and result of the delegate's Invoke, not from its class name. A named
// type taking an int and returning a bool therefore reads "Func<int, bool>", the same as the
// generic delegate, which is what lets Convert compare the two.
const std::string& ScriptDelegates::SignatureText(const ScriptType& delegateType, bool wildcards) const {
  static const std::string kNone;
  if (!delegateType) return kNone;
  // The two forms of one class can differ, so each has its own cache.
  auto& known = wildcards ? wildcardSignatures_ : exactSignatures_;
  auto [entry, isNew] = known.try_emplace(delegateType.get());
  if (!isNew) return entry->second;
  MonoMethodSignature* signature = mono_method_signature(mono_get_delegate_invoke(delegateType.get()));
  std::string arguments;
  void* iterator = nullptr;
  while (MonoType* type = mono_signature_get_params(signature, &iterator)) {
    if (!arguments.empty()) arguments += ", ";
    arguments += TypeText(type, wildcards);
  }
  MonoType* result = mono_signature_get_return_type(signature);
  if (mono_type_get_type(result) == MONO_TYPE_VOID) {
    entry->second = arguments.empty() ? "Action" : "Action<" + arguments + ">";
  } else {
    // With arguments "int" and a bool result this gives "Func<int, bool>"; without arguments the
    // comma is left out too.
    entry->second = "Func<" + (arguments.empty() ? "" : arguments + ", ") + TypeText(result, wildcards) + ">";
  }
  return entry->second;
}

// Checks the target type, its converter and both signatures before any managed code runs, then
// creates a delegate of the named type that calls the same code.
ScriptResult<ScriptDelegate> ScriptDelegates::Convert(const ScriptDelegate& generic,
                                                      const ScriptType& namedType) const {
  if (!namedType || !mono_class_is_delegate(namedType.get())) {
    return ScriptError::Host(TypeText(namedType) + " is not a callback type");
  }
  std::string named = TypeText(namedType);
  auto converter = converters_.find(named);
  // Lets one registration serve a generic callback type whose arguments are script classes.
  if (converter == converters_.end()) converter = converters_.find(TypeText(namedType, /*wildcards=*/true));
  if (converter == converters_.end()) {
    return ScriptError::Host("no converter is registered for the callback type " + named);
  }
  // Comes after the converter checks, so an unregistered type is an error even for an empty
  // callback.
  if (!generic) return ScriptDelegate();

  std::string signature = generic.Signature();
  if (converter->second != signature && converter->second != generic.Signature(/*wildcards=*/true)) {
    return ScriptError::Host(named + " is built from " + converter->second + ", not from " + signature);
  }
  const std::string& namedSignature = SignatureText(namedType);
  // The wildcard match above accepts any script class, so the exact texts are compared as well: a
  // callback taking one script class cannot become a type that takes another.
  if (namedSignature != signature) {
    return ScriptError::Host(named + " takes " + namedSignature + ", not " + signature);
  }

  // The same target and method, unless it is a chain of several delegates: then
  // the new one calls the chain's Invoke.
  static MonoMethod* invocationList = mono_class_get_method_from_name(DelegateClass(), "GetInvocationList", 0);
  static MonoMethod* getMethod = mono_class_get_method_from_name(DelegateClass(), "get_Method", 0);
  static MonoMethod* getTarget = mono_class_get_method_from_name(DelegateClass(), "get_Target", 0);
  static MonoMethod* create =
      FindMethod(DelegateClass(), "System.Delegate:CreateDelegate(System.Type,object,System.Reflection.MethodInfo)");
  MonoObject* source = generic.object().get();
  // GetInvocationList is virtual, so it is resolved from the delegate's own class. A combined
  // delegate a + b gives a list of two.
  auto list = CallCore(mono_object_get_virtual_method(source, invocationList), source, nullptr);
  if (!list) return list.error();
  ScriptObject target, method;
  if (mono_array_length(reinterpret_cast<MonoArray*>(list.value().get())) == 1) {
    auto gotTarget = CallCore(getTarget, generic.object().get(), nullptr);
    if (!gotTarget) return gotTarget.error();
    auto gotMethod = CallCore(getMethod, generic.object().get(), nullptr);
    if (!gotMethod) return gotMethod.error();
    // Null when the delegate is for a static method; CreateDelegate accepts that.
    target = gotTarget.value();
    method = gotMethod.value();
  } else {
    // For a chain, Target and Method describe just its last delegate, and copying them would lose
    // the others. Binding to the chain's own Invoke runs them all.
    MonoClass* genericClass = generic.Type().get();
    target = generic.object();
    method = ScriptObject(reinterpret_cast<MonoObject*>(
        mono_method_get_object(mono_domain_get(), mono_get_delegate_invoke(genericClass), genericClass)));
  }
  ScriptObject typeObject(
      reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(namedType.get()))));
  // Reference arguments are passed as the object pointers themselves, in CreateDelegate's
  // parameter order. The three ScriptObjects keep them alive through the call.
  void* arguments[] = {typeObject.get(), target.get(), method.get()};
  // The target is null because CreateDelegate is static.
  auto built = CallCore(create, nullptr, arguments);
  if (!built) return built.error();
  return ScriptDelegate(built.value());
}

}  // namespace Engine
