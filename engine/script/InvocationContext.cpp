/*
 * Makes one checked call into a managed method through Mono. The constructor checks that method
 * and target fit together and loads the parameter kinds; arguments are then pushed in parameter
 * order, each checked against the next parameter, and Invoke makes the call and drops the
 * references. The first mistake is logged and kept in misuse_; from then on pushes do nothing and
 * Invoke returns that error without calling. A context is used up by its first Invoke, successful
 * or not.
 */
#include "engine/script/InvocationContext.h"

#include <unordered_map>

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include "engine/scene/Log.h"
#include "engine/script/ScriptType.h"

namespace Engine {
namespace {

// What a context checks against, read from the runtime once per method: the
// signature queries cost more than the call itself. Methods live as long as the
// process, so the entries never go stale.
struct Signature {
  bool isStatic = false;
  int paramCount = 0;
  std::array<ScriptValueKind, InvocationContext::kMaxArgs> kinds{};
  std::array<MonoClass*, InvocationContext::kMaxArgs> classes{};  // for checking pushed objects
};

// Needs a non-empty handle, which both constructors check first: a null method would match the
// initial lastMethod, with no signature stored yet.
const Signature& SignatureOf(const ScriptMethod& method) {
  static std::unordered_map<MonoMethod*, Signature> known;  // nodes: entries never move
  static MonoMethod* lastMethod = nullptr;                 // the same method called again skips the hash
  static const Signature* lastSignature = nullptr;
  if (method.get() == lastMethod) return *lastSignature;
  auto [entry, isNew] = known.try_emplace(method.get());
  Signature& signature = entry->second;
  if (isNew) {
    signature.isStatic = method.IsStatic();
    // Keeps the full number even beyond kMaxArgs, so that ReadSignature can refuse the method;
    // only the arrays are cut short.
    signature.paramCount = method.ParamCount();
    for (int i = 0; i < signature.paramCount && i < InvocationContext::kMaxArgs; ++i) {
      signature.kinds[i] = method.ParamKind(i);
    }
    MonoMethodSignature* types = mono_method_signature(method.get());
    // mono_signature_get_params keeps its position in iterator, which has to start as null; a null
    // result marks the end of the parameters.
    void* iterator = nullptr;
    for (int i = 0; i < InvocationContext::kMaxArgs; ++i) {
      MonoType* type = mono_signature_get_params(types, &iterator);
      if (!type) break;
      signature.classes[i] = mono_class_from_mono_type(type);
    }
  }
  lastMethod = method.get();
  lastSignature = &signature;
  return signature;
}

}  // namespace

InvocationContext::InvocationContext(const ScriptMethod& method) : method_(method) {
  if (!method_) {
    Fail("invocation of an empty method handle (the lookup found no method)");
  } else if (!SignatureOf(method_).isStatic) {
    Fail(method_.FullName() + " is an instance method: construct the context with its target");
  } else {
    ReadSignature();
  }
}

InvocationContext::InvocationContext(const ScriptMethod& method, const ScriptObject& target)
    : method_(method), target_(target) {
  if (!method_) {
    Fail("invocation of an empty method handle (the lookup found no method)");
  } else if (SignatureOf(method_).isStatic) {
    Fail(method_.FullName() + " is static: construct the context without a target");
  } else if (!target_) {
    Fail(method_.FullName() + " is an instance method and its target is null");
  } else if (mono_class_is_valuetype(method_.DeclaringType().get()) ||
             !mono_object_isinst(target_.get(), method_.DeclaringType().get())) {
    // Also refuses methods declared by a value type: Mono wants a pointer to the unboxed value as
    // their target, and this class passes the object.
    Fail(method_.FullName() + " cannot be called on a " + target_.TypeName());
  } else {
    ReadSignature();
  }
}

void InvocationContext::ReadSignature() {
  const Signature& signature = SignatureOf(method_);
  if (signature.paramCount > kMaxArgs) {
    Fail(method_.FullName() + " takes more than " + std::to_string(kMaxArgs) + " arguments");
    return;
  }
  paramCount_ = signature.paramCount;
  // Copied, so Accept can check a push without looking up the signature.
  kinds_ = signature.kinds;
}

InvocationContext::~InvocationContext() { ReleaseArguments(); }

void InvocationContext::Fail(std::string message) {
  if (misuse_) return;  // the first mistake explains the rest
  Log::Error(message);
  misuse_ = ScriptError::Host(std::move(message));
}

// Checks the next push but does not advance pushed_; the caller does so once the value is stored.
// For a method with 2 parameters, pushed_ runs from 0 to 2 and a third push is refused.
bool InvocationContext::Accept(ScriptValueKind kind, const char* what) {
  if (misuse_) return false;
  if (invoked_) {
    Fail(method_.FullName() + ": an argument was pushed after Invoke");
    return false;
  }
  int count = paramCount_;
  if (pushed_ >= count) {
    Fail(method_.FullName() + " takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") +
         "; one more was pushed");
    return false;
  }
  ScriptValueKind wanted = kinds_[pushed_];
  if (wanted != kind) {
    Fail(method_.FullName() + ": argument " + std::to_string(pushed_ + 1) + " is " + ScriptValueKindName(wanted) +
         ", " + what + " was pushed");
    return false;
  }
  return true;
}

void InvocationContext::PushInt32(int32_t value) {
  if (!Accept(ScriptValueKind::Int32, "an int")) return;
  slots_[pushed_++].int32 = value;
}

void InvocationContext::PushBool(bool value) {
  if (!Accept(ScriptValueKind::Bool, "a bool")) return;
  slots_[pushed_++].boolean = value ? 1 : 0;
}

void InvocationContext::PushObject(const ScriptObject& value) {
  if (!Accept(ScriptValueKind::Object, "an object")) return;
  // Null is taken for any parameter of kind Object, so only a real object has its class checked.
  if (value) {
    MonoClass* wanted = SignatureOf(method_).classes[pushed_];
    if (wanted && !mono_object_isinst(value.get(), wanted)) {
      Fail(method_.FullName() + ": argument " + std::to_string(pushed_ + 1) + " is " + ScriptType(wanted).FullName() +
           ", a " + value.TypeName() + " was pushed");
      return;
    }
  }
  slots_[pushed_++].object = value;
}

void InvocationContext::PushString(std::string_view utf8) {
  // Tested here first, so a refused push creates no managed string; PushObject then repeats the
  // test and also checks that the parameter's class takes a string.
  if (!Accept(ScriptValueKind::Object, "a string")) return;
  PushObject(ScriptObject::FromString(utf8));
}

ScriptResult<ScriptObject> InvocationContext::Invoke() {
  if (invoked_) {
    ScriptError error = ScriptError::Host(method_.FullName() + " was invoked twice: a context makes one call");
    Log::Error(error.message);
    return error;
  }
  // Set before the checks, so a refused call uses up the context too.
  invoked_ = true;
  if (!misuse_ && pushed_ < paramCount_) {
    Fail(method_.FullName() + " takes " + std::to_string(paramCount_) + " arguments; " +
         std::to_string(pushed_) + " pushed");
  }
  if (misuse_) {
    ReleaseArguments();
    return *misuse_;
  }

  void* args[kMaxArgs] = {};
  for (int i = 0; i < pushed_; ++i) {
    switch (kinds_[i]) {
      // Value types are passed by address, so the slots have to stay in place until the call
      // returns.
      case ScriptValueKind::Int32: args[i] = &slots_[i].int32; break;
      case ScriptValueKind::Bool: args[i] = &slots_[i].boolean; break;
      default: args[i] = slots_[i].object.get(); break;  // reference types go as the object itself
    }
  }
  MonoMethod* method = method_.get();
  MonoObject* target = target_.get();
  if (target) method = mono_object_get_virtual_method(target, method);  // overrides win, as in C#
  MonoObject* exception = nullptr;
  MonoObject* result = mono_runtime_invoke(method, target, args, &exception);
  // Hold the result before anything else can run managed code.
  ScriptResult<ScriptObject> answer =
      exception ? ScriptResult<ScriptObject>(ScriptError::FromException(exception)) : ScriptObject(result);
  ReleaseArguments();
  return answer;
}

// Runs after the call, after a refusal and again from the destructor; a second run finds empty
// handles and does nothing.
void InvocationContext::ReleaseArguments() {
  for (int i = 0; i < pushed_; ++i) {
    if (slots_[i].object) slots_[i].object = ScriptObject();
  }
  if (target_) target_ = ScriptObject();
}

}  // namespace Engine
