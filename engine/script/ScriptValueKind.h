#pragma once
// The one marshalling table: the kinds of value that cross between the host and
// managed code, and which managed types each kind stands for. Methods
// (ScriptMethod, InvocationContext, ScriptThunk) and callbacks (ScriptDelegate)
// classify parameters and results with it alike.
//
//   kind      managed type                               host value
//   Void      void (results only)                        none
//   Int32     int                                        int32_t
//   Int64     long                                       int64_t
//   Float     float                                      float
//   Double    double                                     double
//   Bool      bool                                       bool (one byte in the runtime)
//   UInt16    ushort                                     uint16_t
//   Vector2   a struct named Vector2 of the same size    Engine::Vector2
//   Vector3   a struct named Vector3 of the same size    Engine::Vector3
//   Color     a struct named Color of the same size      Engine::Color
//   Object    any reference type: object, string, arrays, classes and
//             constructed generic classes                ScriptObject
//   Other     anything else (other value types, by-reference parameters): never passed
//
// The three structs match in any namespace: the API assembly declares them with
// the same float fields as the engine's types. Each caller passes the kinds it
// has a way to pass (InvocationContext: int, bool and objects; ScriptThunk: the
// numbers, bool and objects; ScriptDelegate: all); any other kind is refused with
// an error that names it.

#include <mono/metadata/object-forward.h>

typedef struct _MonoType MonoType;  // as mono/metadata/metadata.h declares it

namespace Engine {

enum class ScriptValueKind {
  Void,
  Int32,
  Int64,
  Float,
  Double,
  Bool,
  UInt16,
  Vector2,
  Vector3,
  Color,
  Object,
  Other,
};

// The kind a managed parameter or result type crosses as; Other for null.
ScriptValueKind ScriptValueKindOf(MonoType* type);

// The kind's name as errors print a type: "int", "ushort", "Vector2", "object", "void", "other".
const char* ScriptValueKindName(ScriptValueKind kind);
// The kind as a value given: "an int", "a Vector2", "an object"; "no value" for Void.
const char* ScriptValueKindAsValue(ScriptValueKind kind);

}  // namespace Engine
