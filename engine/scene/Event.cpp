/*
 * Reads, clones and fires the listeners of an event. Reading a scene file fills the persistent
 * list and cloning points its targets at the cloned objects, while host code adds and removes the
 * runtime list. FindListenerMethod serves both reading, where a missing method is an error, and
 * Invoke, which looks the method up again on each call because the target's behaviours may have
 * changed since.
 */
#include "engine/scene/Event.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "engine/scene/Log.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

// The id stored with the call is the one returned; counting up from 1 keeps the id of a removed
// listener from passing to the next one added.
Event::ListenerId Event::AddListener(std::function<void()> call) {
  runtime_.emplace_back(nextId_, std::move(call));
  return nextId_++;
}

void Event::RemoveListener(ListenerId id) {
  std::erase_if(runtime_, [id](const auto& entry) { return entry.first == id; });
}

void Event::RemoveAllListeners() { runtime_.clear(); }

std::pair<Object*, const MethodInfo*> FindListenerMethod(const Event::Listener& listener) {
  SceneObject* target = listener.target.get();
  if (!target) return {nullptr, nullptr};
  const TypeInfo* wanted = listener.type.empty() ? nullptr : TypeRegistry::Find(listener.type);
  if (!listener.type.empty() && !wanted) return {nullptr, nullptr};
  // The object itself is asked for, so its behaviours are not searched. Object and method are
  // returned both set or both null.
  if (wanted && wanted->type == typeid(SceneObject)) {
    const MethodInfo* method = wanted->FindMethod(listener.method);
    return {method ? target : nullptr, method};
  }
  for (auto& behaviour : target->behaviours()) {
    if (behaviour->IsDestroyed() || !behaviour->type()) continue;
    // A type derived from the named one matches too, and a match without the method does not end
    // the search.
    if (wanted && !behaviour->type()->IsA(*wanted)) continue;
    if (const MethodInfo* method = behaviour->type()->FindMethod(listener.method)) return {behaviour.get(), method};
  }
  // The object's own methods come last, so a behaviour with a method of the same name wins.
  if (!wanted)
    if (const TypeInfo* objectType = TypeRegistry::Of<SceneObject>())
      if (const MethodInfo* method = objectType->FindMethod(listener.method)) return {target, method};
  return {nullptr, nullptr};
}

void Event::Invoke() const {
  for (const Listener& listener : persistent) {
    if (!listener.target) continue;
    auto [target, method] = FindListenerMethod(listener);
    if (!method) {
      Log::WarningFormat("No method \"{0}\" on \"{1}\" for an event listener", listener.method,
                         listener.target->Path());
      continue;
    }
    try {
      // JSON null stands for "no argument", so leaving out "argument" and writing null have the
      // same effect.
      static const nlohmann::json kNoArgument;
      method->call(*target, listener.argument ? *listener.argument : kNoArgument);
    } catch (const std::exception& e) {
      Log::ErrorFormat("Event listener {0} on \"{1}\" failed: {2}", listener.method, listener.target->Path(),
                       e.what());
    }
  }
  // A copy: a listener may add or remove listeners.
  auto runtime = runtime_;
  // A listener removed during this loop is still called this time; one added is first called by
  // the next Invoke.
  for (auto& [id, call] : runtime) {
    try {
      call();
    } catch (const std::exception& e) {
      Log::ErrorFormat("Event listener failed: {0}", e.what());
    }
  }
}

FieldError FieldTraits<Event>::Read(const nlohmann::json& j, Event& v, const FieldContext& context) {
  if (!j.is_array()) return "expects a list of listeners";
  // Filled apart from v, so that an error in a later listener leaves the field as it was.
  std::vector<Event::Listener> listeners;
  for (size_t i = 0; i < j.size(); ++i) {
    const auto& item = j[i];
    std::string where = "listener " + std::to_string(i) + " ";
    if (!item.is_object() || !item.contains("target") || !item["target"].is_number_integer() ||
        !item.contains("method") || !item["method"].is_string())
      return where + "needs a \"target\" id and a \"method\" name";
    Event::Listener listener;
    listener.target = context.Resolve(item["target"].get<int64_t>());
    if (!listener.target) return where + "names a target id that no object of this file has";
    listener.method = item["method"].get<std::string>();
    if (item.contains("type")) {
      if (!item["type"].is_string()) return where + "has a \"type\" that is not a text";
      listener.type = item["type"].get<std::string>();
    }
    if (item.contains("argument")) listener.argument = std::make_shared<const nlohmann::json>(item["argument"]);
    // This searches the target's behaviours, so they must already be on the object when the event
    // is read.
    if (!FindListenerMethod(listener).second)
      return where + "names the method \"" + listener.method + "\", which \"" + listener.target->name +
             "\" does not have";
    listeners.push_back(std::move(listener));
  }
  v.persistent = std::move(listeners);
  return {};
}

void FieldTraits<Event>::Copy(const Event& from, Event& to, const CloneMap& map) {
  to.persistent = from.persistent;
  // Targets inside the cloned tree become their clones and others stay. Runtime listeners are not
  // copied.
  for (auto& listener : to.persistent) listener.target = map.Map(listener.target.get());
}

}  // namespace Engine
