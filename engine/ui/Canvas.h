#pragma once
// A canvas: the root of a user-interface tree, saying how the tree is shown.
//
// In ScreenSpaceOverlay and ScreenSpaceCamera modes the canvas's rectangle is
// the screen (Device::screenWidth x screenHeight, lower-left corner at the
// origin): it is set when the canvas is enabled and again at the start of
// every frame, before any Update, so children laid out against it follow a
// change of screen size. In WorldSpace mode, and for a canvas nested under
// another canvas, the rectangle is left to the scene. ScreenSpaceCamera draws through `worldCamera` at `planeDistance`
// in front of it; without a live camera it is shown as an overlay.
// The canvas gives its object a rectangle if it had none; a CanvasScaler on
// its object scales a screen-space canvas. The renderer draws root canvases
// (Renderer.h): overlay ones over every camera by `sortingOrder`, camera ones
// in their camera's pass over its viewport, world-space ones as world
// geometry on their object's layer.
//
// Scene fields: "renderMode" ("ScreenSpaceOverlay", "ScreenSpaceCamera",
// "WorldSpace" or its number), "worldCamera" (local id of an object with a
// Camera), "planeDistance" (number, default 100), "sortingOrder" (integer).
// Main thread only.

#include <vector>

#include "engine/render/Camera.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"
#include "engine/scene/World.h"

namespace Engine {

template <class T>
class TypeBinder;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.UI.Canvas";
  static void Bind(TypeBinder<Canvas>& type);

  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Ref<Camera> worldCamera;
  float planeDistance = 100;
  int sortingOrder = 0;  // higher draws on top of lower

  // Whether the rectangle follows the screen: every mode but WorldSpace, on a canvas not nested in another.
  bool followsScreen() const { return renderMode != RenderMode::WorldSpace && !nested(); }
  // Nested in another canvas: drawn as a part of it.
  bool nested() const;

  // The canvases enabled on active objects, in the order they were enabled (what the pointer event system raycasts).
  static const std::vector<Canvas*>& enabledCanvases() { return enabled_; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void FitScreen();
  World::HookId hook_ = 0;
  static inline std::vector<Canvas*> enabled_;
};

template <>
struct FieldTraits<RenderMode> {
  static std::string Kind() { return "render mode"; }
  static FieldError Read(const nlohmann::json& j, RenderMode& v, const FieldContext&);
  static void Copy(const RenderMode& from, RenderMode& to, const CloneMap&) { to = from; }
};

}  // namespace Engine
