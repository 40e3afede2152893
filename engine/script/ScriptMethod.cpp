/*
 * Answers questions about one managed method by asking Mono's metadata afresh on each call;
 * nothing is cached beside the method pointer. Parameter and return queries go through the
 * method's signature, and the empty handle gets a harmless default instead of reaching the
 * runtime.
 */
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

// Null for the empty handle, so callers test the signature alone and need no separate check of the
// method.
MonoMethodSignature* SignatureOf(MonoMethod* method) { return method ? mono_method_signature(method) : nullptr; }

}  // namespace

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
  // Mono lists parameters only through an opaque iterator that starts at null, so reaching an
  // index means walking to it. For (int, string) and index 1, the first pass compares 0, the
  // second compares 1 and answers the string's kind; index 2 runs out of types.
  void* iterator = nullptr;
  int at = 0;
  while (MonoType* type = mono_signature_get_params(signature, &iterator)) {
    if (at++ == index) return ScriptValueKindOf(type);
  }
  return ScriptValueKind::Other;
}

ScriptValueKind ScriptMethod::ReturnKind() const {
  MonoMethodSignature* signature = SignatureOf(method_);
  return signature ? ScriptValueKindOf(mono_signature_get_return_type(signature)) : ScriptValueKind::Other;
}

std::string ScriptMethod::Name() const { return method_ ? mono_method_get_name(method_) : ""; }

std::string ScriptMethod::FullName() const {
  if (!method_) return "<no method>";
  std::string name = DeclaringType().FullName() + "." + Name() + "(";
  if (MonoMethodSignature* signature = SignatureOf(method_)) {
    // The description is a buffer the caller owns, hence the copy into name before mono_free.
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
