#pragma once
// The fast path for calls made every frame: a static managed method called
// through its unmanaged thunk, a native function pointer the runtime compiles
// once for the method (about 12 ns a call, against about 150 ns through
// InvocationContext).
//
//   auto step = ScriptThunk<int32_t(int32_t)>::Create(type.GetMethod("Step", 1));
//   if (step) { ScriptResult<int32_t> next = step->Call(frame); }
//
// The C++ signature names the managed one with these types, for the return
// value and each parameter:
//   void (return only), int32_t (int), int64_t (long), float, double, bool,
//   ScriptObject (any reference type: object, string, a class).
// Create checks it against the method and refuses instance methods and
// mismatches with a ScriptError naming both signatures, so a call can never
// pass the wrong thing. A managed exception thrown by the call comes back as
// the ScriptError of its result (the thunk reports it through its trailing
// MonoException** parameter; nothing unwinds through host frames).
//
// A thunk is a light handle valid for the life of the process. Main thread only.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

#include <mono/metadata/object-forward.h>

#include "engine/script/ScriptError.h"
#include "engine/script/ScriptMethod.h"
#include "engine/script/ScriptObject.h"

namespace Engine {

namespace ScriptThunkDetail {

// How each C++ type crosses the thunk.
template <class T>
struct Marshal;
template <>
struct Marshal<void> {
  static constexpr ScriptValueKind kind = ScriptValueKind::Void;
};
template <class T, ScriptValueKind K>
struct Plain {
  static constexpr ScriptValueKind kind = K;
  using Native = T;
  using Arg = T;
  static T ToNative(T value) { return value; }
  static T FromNative(T value) { return value; }
};
template <>
struct Marshal<int32_t> : Plain<int32_t, ScriptValueKind::Int32> {};
template <>
struct Marshal<int64_t> : Plain<int64_t, ScriptValueKind::Int64> {};
template <>
struct Marshal<float> : Plain<float, ScriptValueKind::Float> {};
template <>
struct Marshal<double> : Plain<double, ScriptValueKind::Double> {};
template <>
struct Marshal<bool> {
  static constexpr ScriptValueKind kind = ScriptValueKind::Bool;
  using Native = uint8_t;  // MonoBoolean
  using Arg = bool;
  static uint8_t ToNative(bool value) { return value ? 1 : 0; }
  static bool FromNative(uint8_t value) { return value != 0; }
};
template <>
struct Marshal<ScriptObject> {
  static constexpr ScriptValueKind kind = ScriptValueKind::Object;
  using Native = MonoObject*;
  using Arg = const ScriptObject&;
  static MonoObject* ToNative(const ScriptObject& value) { return value.get(); }
  static ScriptObject FromNative(MonoObject* value) { return ScriptObject(value); }
};

// The method's thunk after checking it is static with this signature; nullptr
// and the reason in `error` otherwise.
void* Resolve(const ScriptMethod& method, ScriptValueKind result,
              std::initializer_list<ScriptValueKind> params, ScriptError& error);

}  // namespace ScriptThunkDetail

template <class Signature>
class ScriptThunk;

template <class R, class... Args>
class ScriptThunk<R(Args...)> {
 public:
  ScriptThunk() = default;

  static ScriptResult<ScriptThunk> Create(const ScriptMethod& method) {
    ScriptError error;
    void* thunk = ScriptThunkDetail::Resolve(method, ScriptThunkDetail::Marshal<R>::kind,
                                             {ScriptThunkDetail::Marshal<Args>::kind...}, error);
    if (!thunk) return error;
    ScriptThunk result;
    result.function_ = reinterpret_cast<Function>(thunk);
    result.method_ = method;
    return result;
  }

  explicit operator bool() const { return function_ != nullptr; }
  const ScriptMethod& method() const { return method_; }

  // Calls the method; the empty thunk answers an error without calling.
  ScriptResult<R> Call(typename ScriptThunkDetail::Marshal<Args>::Arg... args) const {
    if (!function_) return ScriptError::Host("call through an empty script thunk");
    MonoException* exception = nullptr;
    if constexpr (std::is_void_v<R>) {
      function_(ScriptThunkDetail::Marshal<Args>::ToNative(args)..., &exception);
      if (exception) return ScriptError::FromException(reinterpret_cast<MonoObject*>(exception));
      return {};
    } else {
      auto value = function_(ScriptThunkDetail::Marshal<Args>::ToNative(args)..., &exception);
      if (exception) return ScriptError::FromException(reinterpret_cast<MonoObject*>(exception));
      return ScriptThunkDetail::Marshal<R>::FromNative(value);
    }
  }

 private:
  template <class T>
  using NativeOf = typename ScriptThunkDetail::Marshal<T>::Native;
  template <class T>
  struct NativeResult {
    using type = NativeOf<T>;
  };
  using Function = typename std::conditional_t<std::is_void_v<R>, std::type_identity<void>,
                                               NativeResult<R>>::type (*)(NativeOf<Args>..., MonoException**);

  Function function_ = nullptr;
  ScriptMethod method_;
};

}  // namespace Engine
