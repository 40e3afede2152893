#pragma once
// A camera: a behaviour that stands for a view onto the scene. The engine is
// headless and draws nothing; cameras exist so that host code can find the
// camera a canvas renders with, list the cameras in the engine's order, and
// switch them on and off.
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
// its number), "backgroundColor" ([r, g, b, a]). Main thread only.

#include <cstdint>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"
#include "engine/scene/Math.h"

namespace Engine {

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
