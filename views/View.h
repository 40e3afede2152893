#pragma once
// A view: the behaviour at the root of every screen or panel the script drives.
//
// When it starts (once, before its first frame) it
//   1. plays its animator's "Open" state on layer 0, if it has one,
//   2. hands each controller its scene object and applies the controller's state,
//   3. for a Bind view with a live Game bridge, calls the script's
//      "StartView"(view id, viewName, view object), and
//   4. attaches its canvas to the enabled camera named `viewCamera`, unless
//      SetViewCamera was called already (the script's "StartView" may call it).
// When it is destroyed, a Bind view with a live bridge calls "CloseView"(view
// id, viewName), exactly once. Normal and ItemRenderer views never call the script.
//
// Views sit below the script bridge, so they reach the script through the hooks
// of View::script, which the Game bridge installs when it is created (as it
// installs ExternalInterface::onMessage). The hooks apply the bridge's own test
// (a live bridge); with no hook installed a view announces nothing and its
// trigger events are dropped.
//
// The view id handed to StartView/CloseView is the view behaviour's instance
// id; the key of its trigger events (Trigger) is its scene object's instance id
// in decimal. The script relates the two through StartView's third argument.
//
// Nothing here fails: missing objects, behaviours, animators, states, canvases
// or cameras give empty results or no effect. Main thread only.
//
// Scene fields: "type" ("Normal", "Bind", "ItemRenderer" or its number),
// "viewCamera", "viewName" (texts), "viewObjects" (ids of scene objects),
// "controllers" (see views/Controller.h), "preview" (bool).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"
#include "engine/scene/Object.h"
#include "views/Controller.h"

namespace Engine {
class Camera;
template <class T>
class TypeBinder;
}  // namespace Engine

namespace Velmora {

enum class ViewType : int32_t {
  Normal = 0,        // does not announce itself
  Bind = 1,          // calls the script's "StartView" when it starts, "CloseView" when destroyed
  ItemRenderer = 2,  // the view of a list item; does not announce itself
};

// Subscribers to a view's trigger events. The host never raises it: trigger
// events reach the script through Game::DispatchEvent (see View::Trigger).
class TriggerHandlers {
 public:
  using Handler = std::function<void(Engine::SceneObject* sender, const std::string& type, const std::string& data)>;
  using Id = uint32_t;

  Id Add(Handler handler);
  void Remove(Id id);
  size_t count() const { return handlers_.size(); }
  // Calls every handler in the order added.
  void Raise(Engine::SceneObject* sender, const std::string& type, const std::string& data) const;

 private:
  std::vector<std::pair<Id, Handler>> handlers_;
  Id nextId_ = 1;
};

class View;

// The script's side of every view, installed by the script bridge.
struct ViewScriptHooks {
  std::function<void(View& view)> startView;  // a Bind view started
  std::function<void(View& view)> closeView;  // a Bind view was destroyed
  // A trigger event of one of the view's descendants (View::Trigger).
  std::function<void(View& view, Engine::SceneObject* sender, const std::string& type, const std::string& data)>
      trigger;
};

class View : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.View";
  static void Bind(Engine::TypeBinder<View>& type);

  // How views reach the script; empty until the script bridge installs it.
  static inline ViewScriptHooks script;

  TriggerHandlers handleTrigger;  // for script code; never raised by the host

  ViewType type = ViewType::Normal;
  std::string viewCamera;  // name of the camera for the canvas; empty for none
  std::string viewName;    // the name the script knows the view by; the error tag of its calls
  std::vector<Engine::Ref<Engine::SceneObject>> viewObjects;  // found by name alone (GetViewObject)
  std::vector<Support::Controller> controllers;
  bool preview = false;  // kept for the script; the host does not read it

  // Hands a trigger event to the script through script.trigger: with a live
  // bridge, DispatchEvent(scene object id as text, [sender, type, data]); else dropped.
  void Trigger(Engine::SceneObject* sender, const std::string& type, const std::string& data);
  // Attaches the canvas on the view's own object to `camera` at `distance`
  // (screen space with a camera), or back to the screen overlay for nullptr,
  // and sets viewCamera to the camera's name (or empty). Counts as set even
  // when the view has no canvas.
  void SetViewCamera(Engine::Camera* camera, int32_t distance);
  // A plain name: the last object of viewObjects with that name (indexed on
  // the first such lookup, never re-indexed), else a direct child. A name with
  // "/": a path of child names below the view. Empty name or no match: nullptr.
  Engine::SceneObject* GetViewObject(std::string_view name);
  // The first behaviour of type T on GetViewObject(name), or nullptr.
  template <class T>
  T* GetViewComponent(std::string_view name) {
    Engine::SceneObject* object = GetViewObject(name);
    return object ? object->GetBehaviour<T>() : nullptr;
  }
  // The first controller with exactly this name, or nullptr.
  Support::Controller* GetController(std::string_view name);
  // Plays `name` on `layerIndex` of the animator on the view's own object from
  // its start; false when there is no animator or no such state.
  bool PlayAnimatorState(std::string_view name, int32_t layerIndex);
  // Plays "Close" (whose exit hook is expected to destroy the view) or, without
  // that state, destroys the view at once.
  void Exit();
  // Destroys the view's scene object with everything below it.
  void Dispose();
  // True once the view's destruction has run (the engine's IsDestroyed is true
  // from the moment it is asked for).
  bool wasDestroyed() const { return _isDestroyed; }
  bool cameraSet() const { return _isCameraSetted; }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  std::unordered_map<std::string, Engine::Ref<Engine::SceneObject>> _viewMap;
  bool _viewMapBuilt = false;
  bool _isDestroyed = false;
  bool _isCameraSetted = false;
};

}  // namespace Velmora

namespace Engine {

template <>
struct FieldTraits<Velmora::ViewType> {
  static std::string Kind() { return "view type"; }
  static FieldError Read(const nlohmann::json& j, Velmora::ViewType& v, const FieldContext&);
  static void Copy(const Velmora::ViewType& from, Velmora::ViewType& to, const CloneMap&) { to = from; }
};

}  // namespace Engine
