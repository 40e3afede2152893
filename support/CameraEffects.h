#pragma once
// Camera effects: small behaviours that shape what cameras show.
//
// CameraBlur (an image effect on a camera) blurs the camera's whole picture
// with strength `blur`. The material made from `shader` (loaded from the
// bundle "publics" at "Publics/Shaders/GaussianBlur.shader" when none is set)
// gets "_Value" = blur × zoom × 1e-6 (the spread, in texture coordinates).
// With `zoom` of 2 or more the pass draws into a temporary render texture of
// 1/zoom of the size, sampling four taps at `offsets` (in texels of the
// source, the vectors "_Offset0".."_Offset3" with "_Taps" 4), then the result
// is scaled up into the destination; with a smaller zoom it runs once at full
// size ("_Taps" 1, no offsets). Strength 0, or no shader, copies the picture
// unchanged. A shader that does not compile is one error naming it and draws
// as a plain copy. The material is made at the first rendered frame, so the
// strength set at start reaches it with the next SetBlur; DOBlur tweens the
// strength (the tweening library's default, linear, ease).
//
// CameraScaler widens the vertical field of view of its camera once, at start,
// when the screen is taller than `referenceResolution`: by h ÷ reference
// height, h = the reference width ÷ screen width × screen height, rounded.
//
// Billboard turns its object toward a camera (`targetCamera`, else the main
// camera's object) at start and every frame: in 2D mode it takes the camera's
// rotation with x, y and z scaled by `ratio`; in 3D mode its forward axis points
// away from the camera along the line from the camera.
//
// Point2D places `target` (usually a UI element) at this object's point on
// the screen of `targetCamera` (else the main camera) after every Update; with
// a `viewCamera` name, at the world point that camera shows there in the plane
// of the target. DistanceToScreen is that point's distance from the camera.
//
// FXAA (an image effect) copies the picture through its anti-aliasing
// material; without a shader, or one the device cannot run, it logs "FXAA is
// not supported on this device." and disables itself.
//
// ProjectorShadow (on an object with a projector, engine/render/Projector.h)
// casts a blob shadow: at start it makes the shadow texture "shadow" (`shadowSize`
// square, one 8-bit channel, a 16-bit depth buffer, bilinear, clamped) and adds
// a disabled camera to its object with the projector's projection and planes,
// seeing `shadowMask`, cleared to (1, 1, 1, 0); the projector's material gets
// "_ShadowTex". After every Update the shadow camera draws once. Destroyed, it
// destroys the texture. The casters draw with their own materials (the engine
// has no replacement shaders), so a shadow texture is dark where casters are
// as dark as their colours make them.
//
// MirrorReflection (on an object with a mesh renderer) shows a planar mirror:
// the plane through its object's position with its up direction as normal,
// shifted by `clipPlaneOffset`. When it becomes active it makes a 1024 x 1024
// render texture "mirror" and a child "mirror" with a disabled camera that
// copies the main camera's pose, planes and projection and sees `cullingMask`;
// its view is the main camera's reflected in the plane, and its near plane is
// the mirror plane itself (an oblique projection), so nothing behind the
// mirror shows in it. The renderer's material gets "_ReflectionTex"; after
// every Update the mirror camera draws once. The matrices are those of the
// activation: a moving main camera is followed from the next activation.
// Inactive, it destroys the texture and the child.
//
// Scene fields: see each Bind. Main thread only.

#include <array>
#include <memory>
#include <string>

#include "engine/anim/Tween.h"
#include "engine/render/ImageEffect.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Math.h"
#include "engine/scene/Object.h"

namespace Engine {
template <class T>
class TypeBinder;
class Camera;
class Material;
class Shader;
}  // namespace Engine

namespace Velmora::Support {

class CameraBlur : public Engine::ImageEffect {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.CameraBlur";
  static void Bind(Engine::TypeBinder<CameraBlur>& type);  // blur, zoom

  static constexpr const char* kShaderPath = "Publics/Shaders/GaussianBlur.shader";

  std::shared_ptr<Engine::Shader> shader;
  float blur = 128;  // 0 to 1024
  int32_t zoom = 8;  // 1 to 16

  float GetBlur() const { return blur; }
  void SetBlur(float value);
  Engine::Tween DOBlur(float value, float duration);

  void OnRenderImage(Engine::RenderTexture& source, Engine::RenderTexture* destination) override;
  const std::shared_ptr<Engine::Material>& material() const { return material_; }

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  void Apply();
  Engine::Material* Material();

  std::shared_ptr<Engine::Material> material_;
  static constexpr std::array<Engine::Vector2, 4> offsets{{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};
};

class CameraScaler : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.CameraScaler";
  static void Bind(Engine::TypeBinder<CameraScaler>& type);  // referenceResolution

  Engine::Vector2 referenceResolution{720, 1280};

 protected:
  void Start() override;
};

class Billboard : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.Billboard";
  static void Bind(Engine::TypeBinder<Billboard>& type);  // targetCamera (local id), is2d, ratio

  Engine::Ref<Engine::SceneObject> targetCamera;
  bool is2d = true;
  float ratio = 1;

 protected:
  void Start() override;
  void Update() override;

 private:
  void Face();
};

class Point2D : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.Point2D";
  static void Bind(Engine::TypeBinder<Point2D>& type);  // target (local id), viewCamera

  Engine::Ref<Engine::SceneObject> target;
  Engine::Ref<Engine::Camera> targetCamera;  // not saved with the scene
  std::string viewCamera;

  float DistanceToScreen() const { return screenPos_.z; }

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  Engine::Vector3 pos_;
  Engine::Vector3 screenPos_;
  Engine::Ref<Engine::Camera> _viewCamera;
};

class FXAA : public Engine::ImageEffect {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.FXAA";
  static void Bind(Engine::TypeBinder<FXAA>& type) {}

  std::shared_ptr<Engine::Shader> shader;  // set by the scene or code

  void OnRenderImage(Engine::RenderTexture& source, Engine::RenderTexture* destination) override;

 protected:
  void Start() override;

 private:
  std::shared_ptr<Engine::Material> mat_;
};

class ProjectorShadow : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.ProjectorShadow";
  static void Bind(Engine::TypeBinder<ProjectorShadow>& type);  // shadowSize, shadowMask

  int32_t shadowSize = 1024;
  int32_t shadowMask = 0;

  const std::shared_ptr<Engine::RenderTexture>& shadowTexture() const { return mRenderTex_; }

 protected:
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  Engine::Ref<Engine::Camera> mCamera_;
  std::shared_ptr<Engine::RenderTexture> mRenderTex_;
};

class MirrorReflection : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.MirrorReflection";
  static void Bind(Engine::TypeBinder<MirrorReflection>& type);  // clipPlaneOffset, cullingMask

  float clipPlaneOffset = 0;
  int32_t cullingMask = 0;

  const std::shared_ptr<Engine::RenderTexture>& reflectionTexture() const { return reflectionTex_; }
  Engine::Camera* reflectionCamera() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  std::shared_ptr<Engine::RenderTexture> reflectionTex_;
  Engine::Ref<Engine::SceneObject> mirrorObj_;
  Engine::Ref<Engine::Camera> reflectionCamera_;
};

}  // namespace Velmora::Support
