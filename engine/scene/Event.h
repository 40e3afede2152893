#pragma once
// An event a scene can wire up, such as a button's click.
//
// Persistent listeners come from scene files and templates: a target object of
// the same file, a registered method, and an optional fixed argument. The
// method is looked up on the target's behaviours (the named type, or the first
// behaviour whose type has it) or on the object itself ("SetActive"). Host code
// adds runtime listeners. Invoke calls the persistent listeners in order, then
// the runtime ones; a listener whose target is gone is skipped, and an error in
// one listener is logged and does not stop the others.
//
// JSON form: [{"target": 3, "method": "SetActive", "argument": false},
//             {"target": 5, "type": "App.AutoUpdate", "method": "Retry"}]

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/scene/FieldTraits.h"

namespace Engine {

class Event {
 public:
  struct Listener {
    Ref<SceneObject> target;
    std::string type;    // registered type name; empty: the first behaviour that has the method
    std::string method;
    std::shared_ptr<const nlohmann::json> argument;  // empty or null: the method takes no argument
  };
  using ListenerId = uint32_t;

  std::vector<Listener> persistent;

  ListenerId AddListener(std::function<void()> call);
  void RemoveListener(ListenerId id);
  void RemoveAllListeners();  // the runtime listeners; persistent ones stay
  size_t runtimeListenerCount() const { return runtime_.size(); }

  void Invoke() const;

 private:
  std::vector<std::pair<ListenerId, std::function<void()>>> runtime_;
  ListenerId nextId_ = 1;
};

// The object (or behaviour) on which a listener's method would be called, and
// the method; {nullptr, nullptr} when there is none.
std::pair<Object*, const struct MethodInfo*> FindListenerMethod(const Event::Listener& listener);

template <>
struct FieldTraits<Event> {
  static std::string Kind() { return "event listeners"; }
  static FieldError Read(const nlohmann::json& j, Event& v, const FieldContext& context);
  static void Copy(const Event& from, Event& to, const CloneMap& map);
};

}  // namespace Engine
