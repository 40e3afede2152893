#pragma once
// A window: a live picture of a target scene object shown on the window's own
// object (a mesh or sprite renderer in the world, or a UI graphic), while the
// target stays where it is in the scene.
//
// At most once per `interval` seconds (after every Update, in LateUpdate) the
// window moves the target's visible parts (its renderers whose layer is in
// `cullingMask`) to `renderLayer`, has the shared render camera draw into the
// window's own copy of the template render texture, and puts every part back
// on the layer it had when the parts were collected. The copy is the main
// texture of the window's own copy of `material`, given to its renderer (as
// its material) or else its UI graphic. Many windows share the one camera:
// each draws at its own moment, with only its own target on the render layer.
// The scene's render camera is disabled, so that it draws only when asked, and
// sees only the render layer.
//
// Set up: while the material copy exists. When the window is created, the
// fields left empty are found: the camera of the object at `_defaultCamera`,
// the render texture `_defaultRenderTexture` from the bundle "publics", the
// material `_defaultMaterial` (with a renderer) or `_defaultMaterialInUI` by
// Loader::LoadMaterial. Each enable step makes fresh copies when the camera,
// the template render texture, the material and the target are all there,
// else the window stays not set up; a missing camera, render texture or
// material is one warning naming it (again only when what is missing changes).
// The disable step destroys both copies. `Monitoring` shows another target:
// a window not set up is set up for it, a set-up one keeps its copies,
// collects the parts again and skips one draw slot first. With `stagger` the
// first slot comes a random part of `interval` later; `waitFrames` skips
// slots; with `duration` above 0 drawing stops once the frames' deltas added
// at each slot pass it, leaving the last picture.
//
// A bound target (`targetBinding`) follows the window: activated and
// deactivated with it, destroyed with it.
//
// Parts are collected once and reused until one of them is destroyed. A part
// destroyed during a draw is skipped when the layers are put back; every other
// part gets its layer back even when drawing fails. Draw without a set-up
// window, camera or live target draws nothing.
//
// Scene fields: "renderCamera" (local id of a camera), "renderLayer",
// "cullingMask", "targetObject" (local id), "targetBinding", "interval",
// "waitFrames", "duration", "stagger"; render texture and material from code.
// Main thread only.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Math.h"
#include "engine/scene/Object.h"

namespace Engine {
template <class T>
class TypeBinder;
class Camera;
class Material;
class RenderTexture;
class Texture2D;
}  // namespace Engine

namespace Velmora::Support {

class Window : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.Window";
  static void Bind(Engine::TypeBinder<Window>& type);

  // One drawable part of the target and the layer it had when collected.
  class Backup {
   public:
    // The target's renderers (the target's own included, inactive ones left out)
    // whose layer is in `cullingMask`, one record per renderer.
    static std::vector<Backup> Create(Engine::SceneObject* targetObject, int32_t cullingMask);
    // Every recorded object still exists (true for none).
    static bool IsValid(const std::vector<Backup>& backups);
    // Puts every recorded object that still exists back on its layer.
    static void RestoreAll(const std::vector<Backup>& backups);

    Engine::SceneObject* Target() const { return target_.get(); }
    int32_t layer() const { return _layer; }

   private:
    Backup(Engine::SceneObject& target, int32_t layer) : _layer(layer), target_(&target) {}
    int32_t _layer;
    Engine::Ref<Engine::SceneObject> target_;
  };

  static inline std::string _defaultCamera = "Global/RenderCamera";
  static inline std::string _defaultRenderTexture = "Publics/Textures/RenderTextrue.renderTexture";
  static inline std::string _defaultMaterial = "DefaultRender";
  static inline std::string _defaultMaterialInUI = "DefaultUI";

  Engine::Ref<Engine::Camera> renderCamera;
  std::shared_ptr<Engine::RenderTexture> renderTexture;  // template: size and format
  std::shared_ptr<Engine::Material> material;            // template of the copy
  int32_t renderLayer = 13;
  int32_t cullingMask = 0x4800;  // layers 11 and 14
  Engine::Ref<Engine::SceneObject> targetObject;
  bool targetBinding = false;
  float interval = 0.033f;
  int32_t waitFrames = 0;
  float duration = 0;
  bool stagger = false;

  void Monitoring(Engine::SceneObject* target, bool binding);
  void Draw();
  // The pixels of `rect` (lower-left origin; size truncated to whole pixels) of
  // the texture copy as a new RGBA32 texture the caller owns; nullptr when the
  // window is not set up or the size is not at least 1 x 1.
  std::shared_ptr<Engine::Texture2D> GenerateSnapshot(Engine::Rect rect);
  // Shows the other window's material copy here (none when it is not set up).
  void Copy(const Window& otherWindow);
  const std::shared_ptr<Engine::Material>& GetMaterial() const { return _materialCopy; }
  // To this object's renderer if it has one, else its UI graphic, else nowhere.
  void SetMaterial(std::shared_ptr<Engine::Material> value);

  bool isSetUp() const { return _materialCopy != nullptr; }
  const std::shared_ptr<Engine::RenderTexture>& textureCopy() const { return _textureCopy; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void LateUpdate() override;

 private:
  void EnableStep();
  void DisableStep();
  void WarnMissing();

  std::shared_ptr<Engine::RenderTexture> _textureCopy;
  std::shared_ptr<Engine::Material> _materialCopy;
  std::vector<Backup> _backups;
  bool haveBackups_ = false;
  double _lastUpdate = 0;
  float _playTime = 0;
  std::string warned_;  // what the last warning named missing
};

}  // namespace Velmora::Support
