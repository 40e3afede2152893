#pragma once
// Script delegates subscribed to events of engine objects (a button's clicks,
// a view's trigger events).
//
// Wrappers are made afresh on every wrap, so a subscription cannot live in
// one: it lives in the engine object's own listener list, as a function that
// holds the delegate, and goes with that list (when the object is freed, or
// when the listener is removed). What is kept here only remembers, per object
// and event, which delegates are subscribed and in which order, so that a
// script can take one off by its delegate, as C# `-=` does:
//
//   auto listener = ScriptListeners::Subscribe(button.GetInstanceID(), "onClick", delegate);
//   listener->id = button.onClick.AddListener([listener] { listener->Call(); });
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <mono/metadata/object-forward.h>

#include "engine/script/ScriptObject.h"

namespace Velmora::ScriptApi {

class ScriptListener {
 public:
  ScriptListener(int32_t objectId, std::string event, MonoObject* delegate);
  ~ScriptListener();  // forgets itself
  ScriptListener(const ScriptListener&) = delete;
  ScriptListener& operator=(const ScriptListener&) = delete;

  uint32_t id = 0;  // the id the engine's listener list gave it
  const Engine::ScriptObject& delegate() const { return delegate_; }

 private:
  friend struct ScriptListeners;
  int32_t objectId_;
  std::string event_;
  Engine::ScriptObject delegate_;
};

struct ScriptListeners {
  // A new subscription record of `delegate` to `event` of the object; the
  // caller's listener function owns it.
  static std::shared_ptr<ScriptListener> Subscribe(int32_t objectId, std::string_view event, MonoObject* delegate);
  // The delegates subscribed now, in the order added, as a managed object[].
  static MonoObject* Delegates(int32_t objectId, std::string_view event);
  // The listener-list id of the index-th subscription, or nullopt.
  static std::optional<uint32_t> IdAt(int32_t objectId, std::string_view event, int32_t index);
};

}  // namespace Velmora::ScriptApi
