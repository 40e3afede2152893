#pragma once
// Script callbacks: managed delegates that host code calls.
//
// A script hands the host a delegate (a lambda, a method group). Host code may
// only call it when its signature has an adaptor in the registry of callback
// signatures (ScriptDelegates.h, which also names signatures and converts
// delegates to named callback types):
//
//   ScriptDelegate onPick(delegateObject);
//   ScriptResult<ScriptValue> done = onPick.Invoke({ScriptValue(int32_t{3}), ScriptValue(wrapper)});
//
// Arguments and results: every kind of the marshalling table (ScriptValueKind.h)
// but Other, as the ScriptValue alternative of that kind: int32, int64, float,
// double, bool, uint16, objects (strings, arrays, wrappers) as ScriptObject, and
// the value types Vector2, Vector3 and Color. A managed exception thrown by the
// callback comes back as its ScriptError. A delegate is held by a GC handle: it
// survives collections for as long as a ScriptDelegate holds it. Main thread only.

#include <mono/metadata/object-forward.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <variant>

#include "engine/scene/Math.h"
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptType.h"

namespace Engine {

// An argument or result of a script callback; monostate is "no result".
using ScriptValue =
    std::variant<std::monostate, int32_t, int64_t, float, double, bool, uint16_t, ScriptObject, Vector2, Vector3, Color>;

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
