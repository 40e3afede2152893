/*
 * Turns a checked managed method into the native pointer that a typed thunk calls. Resolve
 * compares the method's kinds with the declared ones before it asks the runtime for anything,
 * because the caller casts the returned void* to a function type on the strength of that check.
 * Each refusal fills `error` and returns nullptr; success leaves `error` untouched.
 */
#include "engine/script/ScriptThunk.h"

#include <mono/metadata/object.h>

#include <span>
#include <vector>

namespace Engine::ScriptThunkDetail {
namespace {

std::string Describe(ScriptValueKind result, std::span<const ScriptValueKind> params) {
  std::string text = "(";
  for (ScriptValueKind kind : params) {
    if (text.size() > 1) text += ",";
    text += ScriptValueKindName(kind);
  }
  return text + ") -> " + ScriptValueKindName(result);
}

}  // namespace

void* Resolve(const ScriptMethod& method, ScriptValueKind result, std::initializer_list<ScriptValueKind> params,
              ScriptError& error) {
  if (!method) {
    error = ScriptError::Host("no method for a script thunk (the lookup found none)");
    return nullptr;
  }
  if (!method.IsStatic()) {
    error = ScriptError::Host(method.FullName() + " is an instance method: thunks call static methods");
    return nullptr;
  }
  // The count is compared first: once `same` is false the && below skips ParamKind, so it is not
  // asked for an index past the method's parameters.
  bool same = method.ReturnKind() == result && method.ParamCount() == static_cast<int>(params.size());
  int index = 0;
  for (ScriptValueKind kind : params) same = same && method.ParamKind(index++) == kind;
  if (!same) {
    std::vector<ScriptValueKind> actual;
    for (int i = 0; i < method.ParamCount(); ++i) actual.push_back(method.ParamKind(i));
    error = ScriptError::Host(method.FullName() + " is " + Describe(method.ReturnKind(), actual) +
                              "; the thunk was declared " + Describe(result, {params.begin(), params.size()}));
    return nullptr;
  }
  void* thunk = mono_method_get_unmanaged_thunk(method.get());
  if (!thunk) error = ScriptError::Host("the runtime gave no thunk for " + method.FullName());
  return thunk;
}

}  // namespace Engine::ScriptThunkDetail
