/*
 * Calls managed delegates from host code, checking everything before the runtime sees an argument.
 * The signature of a delegate class is read once into a cached shape; Invoke tests it against the
 * adaptor registry, compares each argument with it, and fills an array of pointers in the form the
 * runtime's invoke expects. A failed check returns a host error with the callback not called. The
 * result travels the other way, unboxed by the kind the shape recorded.
 */
#include "engine/script/ScriptDelegate.h"

#include <mono/metadata/class.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/object.h>

#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/scene/Log.h"
#include "engine/script/ScriptDelegates.h"
#include "engine/script/ScriptValueKind.h"

namespace Engine {
namespace {

// Sizes the argument arrays Invoke keeps on the stack; a longer call is refused before they are
// filled.
constexpr size_t kMaxArguments = 8;

// The last branch stands for Color, the one alternative left over. An alternative added to
// ScriptValue needs its own branch here, or it would be reported as Color.
ScriptValueKind KindOfValue(const ScriptValue& value) {
  return std::visit(
      [](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return ScriptValueKind::Void;
        else if constexpr (std::is_same_v<T, int32_t>)
          return ScriptValueKind::Int32;
        else if constexpr (std::is_same_v<T, int64_t>)
          return ScriptValueKind::Int64;
        else if constexpr (std::is_same_v<T, float>)
          return ScriptValueKind::Float;
        else if constexpr (std::is_same_v<T, double>)
          return ScriptValueKind::Double;
        else if constexpr (std::is_same_v<T, bool>)
          return ScriptValueKind::Bool;
        else if constexpr (std::is_same_v<T, uint16_t>)
          return ScriptValueKind::UInt16;
        else if constexpr (std::is_same_v<T, ScriptObject>)
          return ScriptValueKind::Object;
        else if constexpr (std::is_same_v<T, Vector2>)
          return ScriptValueKind::Vector2;
        else if constexpr (std::is_same_v<T, Vector3>)
          return ScriptValueKind::Vector3;
        else
          return ScriptValueKind::Color;
      },
      value);
}

// What a delegate class takes and gives, read once per class.
struct Shape {
  std::string text;  // the exact signature text
  std::vector<MonoType*> parameters;
  // Parallel to parameters: kinds[i] is the kind of parameters[i].
  std::vector<ScriptValueKind> kinds;
  ScriptValueKind result = ScriptValueKind::Void;
};

// The reference stays valid: an unordered_map does not move its elements when it grows, and
// nothing is erased here. Invoke relies on this when it reads the result kind after a callback
// that may itself have called other delegates.
const Shape& ShapeOf(MonoClass* delegateClass) {
  static std::unordered_map<MonoClass*, Shape> shapes;
  auto [entry, isNew] = shapes.try_emplace(delegateClass);
  Shape& shape = entry->second;
  if (!isNew) return shape;
  shape.text = ScriptDelegates::Of(*ScriptDomain::Get()).SignatureText(ScriptType(delegateClass));
  MonoMethodSignature* signature = mono_method_signature(mono_get_delegate_invoke(delegateClass));
  // The runtime advances this cursor, which must start null; a null type ends the list.
  void* iterator = nullptr;
  while (MonoType* type = mono_signature_get_params(signature, &iterator)) {
    shape.parameters.push_back(type);
    shape.kinds.push_back(ScriptValueKindOf(type));
  }
  shape.result = ScriptValueKindOf(mono_signature_get_return_type(signature));
  return shape;
}

// Copies the value out of its box. A null box gives T's zero value; T must be the type that was
// boxed, since nothing here checks the size.
template <class T>
T Unboxed(MonoObject* boxed) {
  T value{};
  if (boxed) std::memcpy(&value, mono_object_unbox(boxed), sizeof(T));
  return value;
}

ScriptValue ResultValue(ScriptValueKind kind, MonoObject* result) {
  switch (kind) {
    case ScriptValueKind::Int32:
      return Unboxed<int32_t>(result);
    case ScriptValueKind::Int64:
      return Unboxed<int64_t>(result);
    case ScriptValueKind::Float:
      return Unboxed<float>(result);
    case ScriptValueKind::Double:
      return Unboxed<double>(result);
    case ScriptValueKind::Bool:
      // MonoBoolean is a byte, so it is read as one and any non-zero value becomes true.
      return Unboxed<uint8_t>(result) != 0;
    case ScriptValueKind::UInt16:
      return Unboxed<uint16_t>(result);
    case ScriptValueKind::Vector2:
      return Unboxed<Vector2>(result);
    case ScriptValueKind::Vector3:
      return Unboxed<Vector3>(result);
    case ScriptValueKind::Color:
      return Unboxed<Color>(result);
    case ScriptValueKind::Object:
      return ScriptObject(result);
    default:
      return std::monostate{};
  }
}

}  // namespace

// --- ScriptDelegate --------------------------------------------------------------

ScriptDelegate::ScriptDelegate(MonoObject* delegate) : ScriptDelegate(ScriptObject(delegate)) {}

ScriptDelegate::ScriptDelegate(ScriptObject delegate) {
  // Must come first, because the class test below reads the object. Both early returns leave
  // delegate_ empty.
  if (!delegate) return;
  if (!mono_class_is_delegate(mono_object_get_class(delegate.get()))) {
    Log::Error("a " + delegate.TypeName() + " was given where a callback was expected");
    return;
  }
  delegate_ = std::move(delegate);
}

ScriptType ScriptDelegate::Type() const {
  MonoObject* object = delegate_.get();
  return ScriptType(object ? mono_object_get_class(object) : nullptr);
}

// Returns a copy, which outlives the registry clearing its cached wildcard texts.
std::string ScriptDelegate::Signature(bool wildcards) const {
  return delegate_ ? ScriptDelegates::Of(*ScriptDomain::Get()).SignatureText(Type(), wildcards) : std::string();
}

ScriptResult<ScriptValue> ScriptDelegate::Invoke(std::span<const ScriptValue> arguments) const {
  if (!delegate_) return ScriptError::Host("call of an empty script callback");
  const ScriptDelegates& registry = ScriptDelegates::Of(*ScriptDomain::Get());
  const Shape& shape = ShapeOf(Type().get());
  // The exact text is tried first, then the form with script classes replaced by kScriptObject, so
  // one registration can serve a callback taking any script class.
  if (!registry.HasAdaptor(shape.text) && !registry.HasAdaptor(Signature(/*wildcards=*/true))) {
    return ScriptError::Host("no adaptor is registered for the callback signature " + shape.text);
  }
  // The loop below indexes the shape by argument position, so the counts must agree.
  if (arguments.size() != shape.parameters.size()) {
    return ScriptError::Host(shape.text + " takes " + std::to_string(shape.parameters.size()) + " arguments, " +
                             std::to_string(arguments.size()) + " given");
  }
  if (arguments.size() > kMaxArguments) return ScriptError::Host(shape.text + " takes too many arguments");

  // A slot holds the address of a value type, but the object pointer itself for a reference.
  std::array<void*, kMaxArguments> slots{};
  // Declared outside the loop because the slots point into it until the call is made.
  std::array<uint8_t, kMaxArguments> booleans{};  // MonoBoolean
  for (size_t i = 0; i < arguments.size(); ++i) {
    const ScriptValueKind wanted = shape.kinds[i];
    const ScriptValueKind given = KindOfValue(arguments[i]);
    // "argument 2 of Action<int, string> is string": the start of every mismatch, made only for one.
    auto argumentIs = [&] {
      return "argument " + std::to_string(i + 1) + " of " + shape.text + " is " +
             registry.TypeText(shape.parameters[i]);
    };
    // Tested before the mismatch below: no ScriptValue has the kind Other, so this parameter would
    // otherwise be reported as a wrong argument.
    if (wanted == ScriptValueKind::Other) return ScriptError::Host(argumentIs() + ", which the host cannot pass");
    // Kinds must be equal, with no widening: for a long parameter the runtime would read 8 bytes
    // where an int32 holds 4.
    if (wanted != given) return ScriptError::Host(argumentIs() + ", the host gave " + ScriptValueKindAsValue(given));
    const ScriptValue& value = arguments[i];
    switch (given) {
      case ScriptValueKind::Bool:
        booleans[i] = std::get<bool>(value) ? 1 : 0;
        slots[i] = &booleans[i];
        break;
      case ScriptValueKind::Object: {
        MonoObject* object = std::get<ScriptObject>(value).get();
        MonoClass* wantedClass = mono_class_from_mono_type(shape.parameters[i]);
        // Strings, arrays and wrappers share the kind Object, so the class is checked too: a
        // string for an int[] parameter is refused here. Null fits any reference parameter.
        if (object && !mono_object_isinst(object, wantedClass)) {
          return ScriptError::Host(argumentIs() + ", the host gave a " + std::get<ScriptObject>(value).TypeName());
        }
        slots[i] = object;
        break;
      }
      default:
        // The runtime reads value types through a pointer to them.
        slots[i] = const_cast<void*>(std::visit([](const auto& held) -> const void* { return &held; }, value));
        break;
    }
  }

  MonoObject* exception = nullptr;
  MonoObject* result = mono_runtime_delegate_invoke(delegate_.get(), slots.data(), &exception);
  // Checked before the result is looked at, since a callback that threw has returned nothing.
  if (exception) return ScriptError::FromException(exception);
  return ResultValue(shape.result, result);
}

}  // namespace Engine
