#pragma once
// One call of a managed method through the runtime's general invoke path.
//
// Build it on the stack, push the arguments in order, call Invoke once:
//
//   InvocationContext call(method);
//   call.PushInt32(3);
//   call.PushString("player");
//   ScriptResult<ScriptObject> result = call.Invoke();
//
// Pushed objects are held by GC handles until the call is made; the context
// gives every handle back after Invoke and, on every other path (an error, no
// Invoke at all), when it is destroyed. A managed exception comes back as the
// ScriptError; the result is the returned object, with value types boxed
// (read them with ScriptObject::AsInt32 / AsBool), and null for void methods.
//
// Each push is checked against the method's parameter: a push of the wrong
// kind, one more argument than the method takes, too few arguments, a second
// Invoke, or an instance method without its target are programmer errors. The
// first one is logged at once as an error naming the method, the rest of the
// pushes are ignored, and Invoke answers that error without calling.
//
// About 150 ns per call (bench/ScriptBench: the runtime's invoke is ~55 ns of
// it, holding the boxed result ~25 ns): for calls made every frame use ScriptThunk.
// Methods with more than kMaxArgs parameters are refused. Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/script/ScriptError.h"
#include "engine/script/ScriptMethod.h"
#include "engine/script/ScriptObject.h"

namespace Engine {

class InvocationContext {
 public:
  static constexpr int kMaxArgs = 8;

  explicit InvocationContext(const ScriptMethod& method);  // a static method
  InvocationContext(const ScriptMethod& method, const ScriptObject& target);  // an instance method
  ~InvocationContext();
  InvocationContext(const InvocationContext&) = delete;
  InvocationContext& operator=(const InvocationContext&) = delete;

  void PushInt32(int32_t value);
  void PushBool(bool value);
  void PushObject(const ScriptObject& value);  // null is fine for any reference parameter
  void PushString(std::string_view utf8);      // a new managed string

  // Calls the method once with the pushed arguments.
  ScriptResult<ScriptObject> Invoke();

  int pushed() const { return pushed_; }
  bool invoked() const { return invoked_; }

 private:
  struct Slot {
    union {
      int32_t int32;
      uint8_t boolean;  // MonoBoolean
    };
    ScriptObject object;
  };

  void ReadSignature();
  bool Accept(ScriptValueKind kind, const char* what);  // checks the next parameter
  void Fail(std::string message);
  void ReleaseArguments();

  ScriptMethod method_;
  ScriptObject target_;
  std::array<Slot, kMaxArgs> slots_{};
  std::array<ScriptValueKind, kMaxArgs> kinds_{};  // the parameters', read once
  int paramCount_ = 0;
  int pushed_ = 0;
  bool invoked_ = false;
  std::optional<ScriptError> misuse_;  // the first programmer error, answered by Invoke
};

}  // namespace Engine
