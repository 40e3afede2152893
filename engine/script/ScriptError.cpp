#include "engine/script/ScriptError.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptType.h"

namespace Engine {

ScriptError ScriptError::Host(std::string message) {
  ScriptError error;
  error.fullText = message;
  error.message = std::move(message);
  return error;
}

ScriptError ScriptError::FromException(MonoObject* exception) {
  ScriptError error;
  if (!exception) return Host("a script failed without an exception object");
  MonoClass* type = mono_object_get_class(exception);
  error.typeName = ScriptType(type).FullName();

  // Message is virtual (ArgumentException adds the parameter name), so it is
  // read through the getter the exception's own class resolves to.
  MonoClass* exceptionClass = mono_get_exception_class();
  if (mono_object_isinst(exception, exceptionClass)) {
    static MonoMethod* getMessage = mono_class_get_method_from_name(exceptionClass, "get_Message", 0);
    MonoMethod* getter = getMessage ? mono_object_get_virtual_method(exception, getMessage) : nullptr;
    if (getter) {
      MonoObject* thrown = nullptr;
      MonoObject* message = mono_runtime_invoke(getter, exception, nullptr, &thrown);
      if (!thrown) error.message = ScriptObject::ReadString(message);
    }
  }

  // ToString gives type, message, inner exceptions and the managed stack trace.
  MonoObject* thrown = nullptr;
  MonoString* text = mono_object_to_string(exception, &thrown);
  if (!thrown && text) {
    error.fullText = ScriptObject::ReadString(reinterpret_cast<MonoObject*>(text));
  } else {
    error.fullText = error.typeName + ": " + error.message;
  }
  return error;
}

}  // namespace Engine
