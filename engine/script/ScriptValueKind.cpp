/*
 * Sorts Mono's type codes into the kinds the host can marshal, and supplies the words error
 * messages use for them. Classification goes through a switch, with structs settled by name and
 * size; the wording comes from a table indexed by the enum's value, whose order is checked at
 * compile time.
 */
#include "engine/script/ScriptValueKind.h"

#include <mono/metadata/class.h>
#include <mono/metadata/metadata.h>

#include <iterator>
#include <string_view>

#include "engine/scene/Math.h"

namespace Engine {
namespace {

struct KindRow {
  ScriptValueKind kind;
  const char* name;
  const char* asValue;
};

// In the order of the enum.
constexpr KindRow kKinds[] = {
    {ScriptValueKind::Void, "void", "no value"},
    {ScriptValueKind::Int32, "int", "an int"},
    {ScriptValueKind::Int64, "long", "a long"},
    {ScriptValueKind::Float, "float", "a float"},
    {ScriptValueKind::Double, "double", "a double"},
    {ScriptValueKind::Bool, "bool", "a bool"},
    {ScriptValueKind::UInt16, "ushort", "a ushort"},
    {ScriptValueKind::Vector2, "Vector2", "a Vector2"},
    {ScriptValueKind::Vector3, "Vector3", "a Vector3"},
    {ScriptValueKind::Color, "Color", "a Color"},
    {ScriptValueKind::Object, "object", "an object"},
    {ScriptValueKind::Other, "other", "a value the host cannot pass"},
};

// A value outside the enum reads the last row, which the assertion below pins to Other, so the
// lookup stays within the table.
const KindRow& RowOf(ScriptValueKind kind) {
  const auto index = static_cast<size_t>(kind);
  return index < std::size(kKinds) ? kKinds[index] : kKinds[std::size(kKinds) - 1];
}

constexpr bool InEnumOrder() {
  for (size_t i = 0; i < std::size(kKinds); ++i)
    if (static_cast<size_t>(kKinds[i].kind) != i) return false;
  // The loop cannot notice rows missing from the end, so the length is checked too: Other is 11,
  // so 12 rows are required.
  return std::size(kKinds) == static_cast<size_t>(ScriptValueKind::Other) + 1;
}
static_assert(InEnumOrder(), "one row per kind, in the order of the enum");

// Name and size must both match. A same-named struct of another size becomes Other, since copying
// it as the engine's type would use the wrong number of bytes.
ScriptValueKind StructKind(MonoClass* type) {
  const std::string_view name = mono_class_get_name(type);
  const int size = mono_class_value_size(type, nullptr);
  if (name == "Vector2" && size == sizeof(Vector2)) return ScriptValueKind::Vector2;
  if (name == "Vector3" && size == sizeof(Vector3)) return ScriptValueKind::Vector3;
  if (name == "Color" && size == sizeof(Color)) return ScriptValueKind::Color;
  return ScriptValueKind::Other;
}

}  // namespace

ScriptValueKind ScriptValueKindOf(MonoType* type) {
  // By-reference is tested before the switch because a `ref int` still reports the type code of
  // int and would pass as a plain Int32.
  if (!type || mono_type_is_byref(type)) return ScriptValueKind::Other;
  switch (mono_type_get_type(type)) {
    case MONO_TYPE_VOID: return ScriptValueKind::Void;
    case MONO_TYPE_I4: return ScriptValueKind::Int32;
    case MONO_TYPE_I8: return ScriptValueKind::Int64;
    case MONO_TYPE_R4: return ScriptValueKind::Float;
    case MONO_TYPE_R8: return ScriptValueKind::Double;
    case MONO_TYPE_BOOLEAN: return ScriptValueKind::Bool;
    case MONO_TYPE_U2: return ScriptValueKind::UInt16;
    case MONO_TYPE_VALUETYPE: return StructKind(mono_class_from_mono_type(type));
    case MONO_TYPE_STRING:
    case MONO_TYPE_CLASS:
    case MONO_TYPE_OBJECT:
    case MONO_TYPE_SZARRAY:
    case MONO_TYPE_ARRAY: return ScriptValueKind::Object;
    // A constructed generic can be either sort: List<int> is a class and crosses as Object, while
    // int? is a value type and becomes Other.
    case MONO_TYPE_GENERICINST:
      return mono_class_is_valuetype(mono_class_from_mono_type(type)) ? ScriptValueKind::Other
                                                                      : ScriptValueKind::Object;
    default: return ScriptValueKind::Other;
  }
}

const char* ScriptValueKindName(ScriptValueKind kind) { return RowOf(kind).name; }
const char* ScriptValueKindAsValue(ScriptValueKind kind) { return RowOf(kind).asValue; }

}  // namespace Engine
