#include "engine/script/ScriptThunk.h"

#include <mono/metadata/object.h>

namespace Engine::ScriptThunkDetail {
namespace {

std::string Describe(ScriptValueKind result, std::initializer_list<ScriptValueKind> params) {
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
  bool same = method.ReturnKind() == result && method.ParamCount() == static_cast<int>(params.size());
  int index = 0;
  for (ScriptValueKind kind : params) same = same && method.ParamKind(index++) == kind;
  if (!same) {
    std::string actual = "(";
    for (int i = 0; i < method.ParamCount(); ++i) {
      if (i) actual += ",";
      actual += ScriptValueKindName(method.ParamKind(i));
    }
    actual += ") -> ";
    actual += ScriptValueKindName(method.ReturnKind());
    error = ScriptError::Host(method.FullName() + " is " + actual + "; the thunk was declared " +
                              Describe(result, params));
    return nullptr;
  }
  void* thunk = mono_method_get_unmanaged_thunk(method.get());
  if (!thunk) error = ScriptError::Host("the runtime gave no thunk for " + method.FullName());
  return thunk;
}

}  // namespace Engine::ScriptThunkDetail
