#include "engine/script/ScriptMethod.h"

#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/object.h>

#include "engine/script/ScriptType.h"

namespace Engine {
namespace {

ScriptValueKind KindOf(MonoType* type) {
  if (!type || mono_type_is_byref(type)) return ScriptValueKind::Other;
  switch (mono_type_get_type(type)) {
    case MONO_TYPE_VOID: return ScriptValueKind::Void;
    case MONO_TYPE_I4: return ScriptValueKind::Int32;
    case MONO_TYPE_I8: return ScriptValueKind::Int64;
    case MONO_TYPE_R4: return ScriptValueKind::Float;
    case MONO_TYPE_R8: return ScriptValueKind::Double;
    case MONO_TYPE_BOOLEAN: return ScriptValueKind::Bool;
    case MONO_TYPE_STRING:
    case MONO_TYPE_CLASS:
    case MONO_TYPE_OBJECT:
    case MONO_TYPE_SZARRAY:
    case MONO_TYPE_ARRAY: return ScriptValueKind::Object;
    case MONO_TYPE_GENERICINST:
      return mono_class_is_valuetype(mono_class_from_mono_type(type)) ? ScriptValueKind::Other
                                                                      : ScriptValueKind::Object;
    default: return ScriptValueKind::Other;
  }
}

MonoMethodSignature* SignatureOf(MonoMethod* method) { return method ? mono_method_signature(method) : nullptr; }

}  // namespace

const char* ScriptValueKindName(ScriptValueKind kind) {
  switch (kind) {
    case ScriptValueKind::Void: return "void";
    case ScriptValueKind::Int32: return "int";
    case ScriptValueKind::Int64: return "long";
    case ScriptValueKind::Float: return "float";
    case ScriptValueKind::Double: return "double";
    case ScriptValueKind::Bool: return "bool";
    case ScriptValueKind::Object: return "object";
    case ScriptValueKind::Other: return "other";
  }
  return "other";
}

bool ScriptMethod::IsStatic() const {
  if (!method_) return false;
  uint32_t implementationFlags = 0;
  return (mono_method_get_flags(method_, &implementationFlags) & MONO_METHOD_ATTR_STATIC) != 0;
}

int ScriptMethod::ParamCount() const {
  MonoMethodSignature* signature = SignatureOf(method_);
  return signature ? static_cast<int>(mono_signature_get_param_count(signature)) : 0;
}

ScriptValueKind ScriptMethod::ParamKind(int index) const {
  MonoMethodSignature* signature = SignatureOf(method_);
  if (!signature || index < 0) return ScriptValueKind::Other;
  void* iterator = nullptr;
  int at = 0;
  while (MonoType* type = mono_signature_get_params(signature, &iterator)) {
    if (at++ == index) return KindOf(type);
  }
  return ScriptValueKind::Other;
}

ScriptValueKind ScriptMethod::ReturnKind() const {
  MonoMethodSignature* signature = SignatureOf(method_);
  return signature ? KindOf(mono_signature_get_return_type(signature)) : ScriptValueKind::Other;
}

std::string ScriptMethod::Name() const { return method_ ? mono_method_get_name(method_) : ""; }

std::string ScriptMethod::FullName() const {
  if (!method_) return "<no method>";
  std::string name = DeclaringType().FullName() + "." + Name() + "(";
  if (MonoMethodSignature* signature = SignatureOf(method_)) {
    char* parameters = mono_signature_get_desc(signature, /*include_namespace=*/false);
    name += parameters;
    mono_free(parameters);
  }
  return name + ")";
}

ScriptType ScriptMethod::DeclaringType() const {
  return ScriptType(method_ ? mono_method_get_class(method_) : nullptr);
}

}  // namespace Engine
