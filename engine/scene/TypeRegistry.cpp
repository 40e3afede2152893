/*
 * Keeps one TypeInfo per registered type and finds it by name or by C++ type. Add stores an entry
 * under both keys, so both lookups reach the same object, which the caller then fills in. Member
 * and base queries follow the base pointers from the most derived type upward.
 */
#include "engine/scene/TypeRegistry.h"

#include <map>

#include "engine/scene/Behaviour.h"

namespace Engine {
namespace {
struct Registry {
  // Owns the entries on the heap, so pointers handed out stay valid as the map grows; std::less<>
  // lets a string_view search without building a string.
  std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName;
  std::map<std::type_index, TypeInfo*> byType;
};
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}
}  // namespace

// A field of a derived type hides one of the same name in its base.
const FieldInfo* TypeInfo::FindField(std::string_view field) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const auto& f : t->fields)
      if (f.name == field) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view method) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const auto& m : t->methods)
      if (m.name == method) return &m;
  return nullptr;
}

bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

TypeInfo& TypeRegistry::Add(std::string name, const std::type_info& type) {
  auto& registry = TheRegistry();
  auto info = std::make_unique<TypeInfo>();
  info->name = name;
  info->type = type;
  TypeInfo& added = *info;
  registry.byName[std::move(name)] = std::move(info);
  registry.byType[type] = &added;
  return added;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
  auto& byName = TheRegistry().byName;
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::Find(const std::type_info& type) {
  auto& byType = TheRegistry().byType;
  auto it = byType.find(type);
  return it == byType.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() {
  std::vector<const TypeInfo*> all;
  for (auto& [name, info] : TheRegistry().byName) all.push_back(info.get());
  return all;
}

}  // namespace Engine
