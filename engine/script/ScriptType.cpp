/*
 * Answers questions about a managed class from Mono's metadata: its printed name, its ancestry,
 * its methods, and the class behind a name. Find takes apart the same plus-separated form that
 * FullName builds for nested types. An empty handle gives an empty or false answer without a call
 * into the runtime.
 */
#include "engine/script/ScriptType.h"

#include <mono/metadata/class.h>
#include <mono/metadata/image.h>

namespace Engine {

std::string ScriptType::FullName() const {
  if (!class_) return {};
  // The recursion climbs to the outermost class, the one whose namespace is printed: Inner inside
  // Game.Outer gives "Game.Outer", then "+Inner".
  if (MonoClass* outer = mono_class_get_nesting_type(class_)) {
    return ScriptType(outer).FullName() + "+" + mono_class_get_name(class_);
  }
  std::string space = mono_class_get_namespace(class_);
  return space.empty() ? std::string(mono_class_get_name(class_)) : space + "." + mono_class_get_name(class_);
}

ScriptType ScriptType::BaseType() const { return ScriptType(class_ ? mono_class_get_parent(class_) : nullptr); }

bool ScriptType::IsSubclassOf(const ScriptType& base) const {
  if (!class_ || !base) return false;
  return class_ == base.class_ || mono_class_is_subclass_of(class_, base.class_, /*check_interfaces=*/true);
}

ScriptMethod ScriptType::GetMethod(std::string_view name, int paramCount) const {
  // A string_view need not end in a zero byte, which the C call needs, hence the copy.
  std::string wanted(name);
  for (MonoClass* type = class_; type; type = mono_class_get_parent(type)) {
    if (MonoMethod* method = mono_class_get_method_from_name(type, wanted.c_str(), paramCount)) {
      return ScriptMethod(method);
    }
  }
  return {};
}

ScriptType ScriptType::Find(MonoImage* image, std::string_view fullName) {
  if (!image || fullName.empty()) return {};
  // "Space.Outer+Inner+Deeper": the outermost type by namespace and name, then
  // each nested type by name.
  size_t nested = fullName.find_first_of("+/");
  std::string_view outer = fullName.substr(0, nested);
  size_t dot = outer.rfind('.');
  std::string space(dot == std::string_view::npos ? std::string_view() : outer.substr(0, dot));
  std::string name(dot == std::string_view::npos ? outer : outer.substr(dot + 1));
  MonoClass* type = mono_class_from_name(image, space.c_str(), name.c_str());
  while (type && nested != std::string_view::npos) {
    size_t next = fullName.find_first_of("+/", nested + 1);
    // For "Game.Outer+Inner+Deep", `nested` is 10 and `next` is 16, so this takes 5 characters
    // from 11: "Inner". The last part has no `next` and runs to the end.
    std::string_view inner = fullName.substr(nested + 1, next == std::string_view::npos ? next : next - nested - 1);
    MonoClass* found = nullptr;
    void* iterator = nullptr;
    while (MonoClass* candidate = mono_class_get_nested_types(type, &iterator)) {
      if (inner == mono_class_get_name(candidate)) {
        found = candidate;
        break;
      }
    }
    // A missing level leaves null here, which ends the loop and gives the empty handle.
    type = found;
    nested = next;
  }
  return ScriptType(type);
}

ScriptError ScriptType::NotLoaded(std::string_view fullName) {
  return ScriptError::Host("type " + std::string(fullName) + " is not loaded");
}

}  // namespace Engine
