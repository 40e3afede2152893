#pragma once
// A camera: a behaviour that draws the scene as seen from its object. The
// renderer draws every listed camera once a frame, lowest depth first, into its
// target (`targetTexture`, else the screen) inside `rect` (normalised: (0, 0,
// 1, 1) is the whole target): first it clears as `clearFlags` say (Skybox
// clears to the background colour too: there is no sky), then draws the
// sprite renderers, mesh renderers and world-space canvases on the layers of
// `cullingMask`, then the canvases in ScreenSpaceCamera mode that name it.
// Image effects on its object then post-process the picture (ImageEffect.h).
//
// The camera looks along its transform's forward (+z) with its up (+y).
// Orthographic cameras see `orthographicSize` world units from the centre to
// the top edge; perspective ones `fieldOfView` degrees from bottom to top.
// Screen points are in pixels of the target, (0, 0) its lower-left corner, and
// a screen point's z is the distance in world units in front of the camera.
//
// A camera's `name` is its object's name, taken when it awakes and each time
// it is enabled. `allCameras()` lists the cameras that are enabled on objects
// active in the hierarchy (destroyed ones left out), by `depth` from low to
// high (the order they would draw in), equal depths in the order the cameras
// were created. `main()` is the first of that list whose object is tagged
// "MainCamera".
//
// Scene fields: "depth" (number), "cullingMask" (integer, bit per object
// layer, -1 all), "clearFlags" ("Skybox", "SolidColor", "Depth", "Nothing" or
// its number), "backgroundColor" ([r, g, b, a]), "orthographic" (bool),
// "orthographicSize", "fieldOfView", "nearClipPlane", "farClipPlane",
// "rect" ([x, y, w, h]). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"
#include "engine/render/Matrix4x4.h"
#include "engine/scene/Math.h"
#include "engine/scene/Ray.h"

namespace Engine {

class RenderTexture;

template <class T>
class TypeBinder;

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.Camera";
  static void Bind(TypeBinder<Camera>& type);
  Camera();

  float depth = 0;
  int32_t cullingMask = -1;
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 0};
  bool orthographic = false;
  float orthographicSize = 5;
  float fieldOfView = 60;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Rect rect{0, 0, 1, 1};
  std::shared_ptr<RenderTexture> targetTexture;  // nullptr: the screen

  // Size of the target in pixels, and the part of it this camera draws in.
  int targetWidth() const;
  int targetHeight() const;
  Rect pixelRect() const;
  float aspect() const;
  Vector3 forward() const;
  Matrix4x4 worldToCameraMatrix() const;  // OpenGL camera space: looking down -z
  Matrix4x4 projectionMatrix() const;
  // Set from code, these replace the matrices the transform and the projection
  // fields give (a mirror's reflected view and its oblique near plane); unset: none.
  std::optional<Matrix4x4> worldToCameraOverride;
  std::optional<Matrix4x4> projectionOverride;

  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Ray ScreenPointToRay(Vector3 screen) const;

  static std::vector<Camera*> allCameras();
  static int allCamerasCount() { return static_cast<int>(allCameras().size()); }
  static Camera* main();  // nullptr when no listed camera is tagged "MainCamera"

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  uint64_t creation_;
  static inline uint64_t nextCreation_ = 0;
};

template <>
struct FieldTraits<CameraClearFlags> {
  static std::string Kind() { return "clear flags"; }
  static FieldError Read(const nlohmann::json& j, CameraClearFlags& v, const FieldContext&);
  static void Copy(const CameraClearFlags& from, CameraClearFlags& to, const CloneMap&) { to = from; }
};

}  // namespace Engine
