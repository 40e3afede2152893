/*
 * Renders a target object into a private texture and shows it through a private material.
 * EnableStep makes both, LateUpdate decides when a draw is due, and Draw borrows the camera and
 * the parts' layers for one render. The material copy doubles as the set-up flag that LateUpdate
 * and Monitoring test, and DisableStep clears it. Backup records keep the original layers from one
 * draw to the next.
 */
#include "support/Window.h"

#include "core/Loader.h"
#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Log.h"
#include "engine/scene/Random.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace Velmora::Support {

void Window::Bind(Engine::TypeBinder<Window>& type) {
  type.Field("renderCamera", &Window::renderCamera)
      .Field("renderLayer", &Window::renderLayer)
      .Field("cullingMask", &Window::cullingMask)
      .Field("targetObject", &Window::targetObject)
      .Field("targetBinding", &Window::targetBinding)
      .Field("interval", &Window::interval)
      .Field("waitFrames", &Window::waitFrames)
      .Field("duration", &Window::duration)
      .Field("stagger", &Window::stagger);
}

// --- Backup ---------------------------------------------------------------------------

std::vector<Window::Backup> Window::Backup::Create(Engine::SceneObject* targetObject, int32_t cullingMask) {
  std::vector<Backup> backups;
  if (!targetObject) return backups;
  auto add = [&](Engine::SceneObject& part) {
    // The layer number picks one bit of the mask: 0x4800 >> 11 is 9, whose lowest bit is set, so
    // layer 11 is taken; 0x4800 >> 12 is 4, so layer 12 is not.
    if ((static_cast<uint32_t>(cullingMask) >> (static_cast<uint32_t>(part.layer) % 32)) & 1u)
      backups.push_back(Backup(part, part.layer));
  };
  // What a camera draws in the world: sprite and mesh renderers, and world-space canvases by their own layer.
  for (auto* r : targetObject->GetBehavioursInChildren<Engine::SpriteRenderer>()) add(r->sceneObject());
  // An object with two of these components gets two records. Both hold the same layer, since
  // nothing is moved while collecting, so restoring it twice does no harm.
  for (auto* r : targetObject->GetBehavioursInChildren<Engine::MeshRenderer>()) add(r->sceneObject());
  for (auto* c : targetObject->GetBehavioursInChildren<Engine::Canvas>())
    if (c->renderMode == Engine::RenderMode::WorldSpace) add(c->sceneObject());
  return backups;
}

bool Window::Backup::IsValid(const std::vector<Backup>& backups) {
  for (const Backup& backup : backups)
    if (!backup.target_) return false;
  return true;
}

void Window::Backup::RestoreAll(const std::vector<Backup>& backups) {
  for (const Backup& backup : backups)
    if (Engine::SceneObject* target = backup.target_.get()) target->layer = backup._layer;
}

// --- Window ---------------------------------------------------------------------------

void Window::Awake() {
  if (!renderCamera)
    if (Engine::SceneObject* holder = Engine::SceneObject::Find(_defaultCamera))
      renderCamera = holder->GetBehaviour<Engine::Camera>();
  if (!renderTexture) renderTexture = Loader::Load<Engine::RenderTexture>(_defaultRenderTexture, "publics");
  if (!material) {
    // A renderer is preferred over a UI graphic here, matching the order in which SetMaterial
    // looks for a place to put the material.
    const bool hasRenderer = sceneObject().GetBehaviour<Engine::MeshRenderer>() ||
                             sceneObject().GetBehaviour<Engine::SpriteRenderer>();
    material = Loader::LoadMaterial(hasRenderer ? _defaultMaterial : _defaultMaterialInUI);
  }
}

void Window::OnEnable() { EnableStep(); }
void Window::OnDisable() { DisableStep(); }

void Window::OnDestroy() {
  if (targetBinding && targetObject) {
    Engine::Destroy(targetObject.get());
    targetObject = nullptr;
  }
}

void Window::WarnMissing() {
  std::string missing;
  auto name = [&missing](const std::string& what) { missing += (missing.empty() ? "" : ", ") + what; };
  if (!renderCamera) name("the render camera (\"" + _defaultCamera + "\")");
  if (!renderTexture) name("the template render texture (\"" + _defaultRenderTexture + "\")");
  if (!material) name("the material");
  if (missing == warned_) return;
  // An empty list is stored too, so something that was found and then goes missing again is warned
  // about again.
  warned_ = missing;
  if (!missing.empty())
    Engine::Log::Warning("[Window] " + sceneObject().name + " is not set up, it has no " + missing);
}

void Window::EnableStep() {
  // This comes before the checks below, so a bound target is activated even when the window cannot
  // be set up.
  if (targetBinding && targetObject && !targetObject->activeSelf()) targetObject->SetActive(true);
  WarnMissing();
  // The material is checked too: a copy cannot be made of none.
  if (!renderCamera || !renderTexture || !material || !targetObject) return;
  _backups.clear();
  haveBackups_ = false;
  _textureCopy = Engine::RenderTexture::Create(renderTexture->width(), renderTexture->height(), renderTexture->depth(),
                                               renderTexture->format(), sceneObject().name);
  // Leaving before the material copy exists keeps isSetUp() false, so LateUpdate does nothing.
  if (!_textureCopy) return;
  _materialCopy = Engine::Material::Create(*material);
  _materialCopy->SetRenderTexture("_MainTex", _textureCopy);
  SetMaterial(_materialCopy);
}

void Window::DisableStep() {
  if (targetBinding && targetObject && targetObject->activeSelf()) targetObject->SetActive(false);
  if (_materialCopy) Engine::Destroy(_materialCopy.get());
  if (_textureCopy) {
    _textureCopy->Release();
    Engine::Destroy(_textureCopy.get());
  }
  _materialCopy = nullptr;
  _textureCopy = nullptr;
}

void Window::Monitoring(Engine::SceneObject* target, bool binding) {
  targetObject = target;
  if (!isSetUp()) {
    // With the binding off, the two steps below leave the new target's active state alone; the
    // requested binding is stored only after them.
    targetBinding = false;
    DisableStep();
    EnableStep();
  } else {
    _backups.clear();
    haveBackups_ = false;
    if (waitFrames == 0) waitFrames = 1;
  }
  targetBinding = binding;
  _playTime = 0;
  // With stagger the last update lies in the future: at time 10 with interval 0.5 and a random 0.2
  // it is 10.2, so the first slot comes at 10.7. Without it, the lowest float makes the next
  // LateUpdate a slot at once.
  _lastUpdate = stagger ? Engine::Time::time() + Engine::Random::Range(0.0f, interval)
                        : static_cast<double>(std::numeric_limits<float>::lowest());
}

void Window::LateUpdate() {
  if (!isSetUp()) return;
  const double now = Engine::Time::time();
  if (now - _lastUpdate < interval) return;
  // Counting from now rather than from the missed due time means a long frame is followed by one
  // draw, not a burst.
  _lastUpdate = now;
  if (waitFrames > 0) {
    // This counts slots, not frames: a skipped slot has already used up its interval.
    --waitFrames;
    return;
  }
  if (duration > 0) {
    // Only frames that reach this point add their delta. With steady 1/60 s frames and a slot on
    // every second one, a duration of 1 lasts about 2 s.
    _playTime += Engine::Time::deltaTime();
    if (_playTime > duration) return;
  }
  Draw();
}

void Window::Draw() {
  Engine::Camera* camera = renderCamera.get();
  if (!_textureCopy || !camera || !targetObject) return;
  // An empty list passes IsValid, so haveBackups_ is what tells "collected, nothing found" from
  // "not collected yet".
  if (!haveBackups_ || !Backup::IsValid(_backups)) {
    _backups = Backup::Create(targetObject.get(), cullingMask);
    haveBackups_ = true;
  }
  // The layers go back however the draw ends, even when something the draw
  // calls shows the window another target (which forgets _backups).
  struct Restore {
    const std::vector<Backup> backups;
    ~Restore() { Backup::RestoreAll(backups); }
  } restore{_backups};
  // The guard already exists when the first layer changes, so an exception from here on still
  // restores them.
  for (const Backup& backup : restore.backups)
    if (Engine::SceneObject* part = backup.Target()) part->layer = renderLayer;

  Engine::RenderTexture* active = Engine::RenderTexture::active();
  Engine::RenderTexture::SetActive(_textureCopy.get());
  const std::shared_ptr<Engine::RenderTexture> keep = _textureCopy;  // a draw that disables the window frees it
  camera->targetTexture = keep;
  Engine::Renderer::Render(*camera);
  // The camera is shared between windows, so it must not go on pointing at this window's texture.
  camera->targetTexture = nullptr;
  Engine::RenderTexture::SetActive(active);
}

std::shared_ptr<Engine::Texture2D> Window::GenerateSnapshot(Engine::Rect rect) {
  // Nothing is drawn here: the snapshot holds whatever the last Draw left in the copy.
  if (!_textureCopy) return nullptr;
  const int width = static_cast<int>(rect.width), height = static_cast<int>(rect.height);
  if (width < 1 || height < 1) return nullptr;
  auto snapshot = Engine::Texture2D::Create(width, height, Engine::TextureFormat::RGBA32, false);
  if (!snapshot) return nullptr;
  Engine::RenderTexture* active = Engine::RenderTexture::active();
  // ReadPixels is given no source; it reads the active render texture, so the copy is made active
  // and the previous one put back afterwards.
  Engine::RenderTexture::SetActive(_textureCopy.get());
  snapshot->ReadPixels(rect, 0, 0);
  snapshot->Apply();
  Engine::RenderTexture::SetActive(active);
  return snapshot;
}

// The material is shared, not duplicated: it still belongs to otherWindow, whose DisableStep
// destroys it. This window's own _materialCopy is unchanged.
void Window::Copy(const Window& otherWindow) { SetMaterial(otherWindow.GetMaterial()); }

void Window::SetMaterial(std::shared_ptr<Engine::Material> value) {
  // The first component found takes the material and the others are left as they are.
  if (auto* mesh = sceneObject().GetBehaviour<Engine::MeshRenderer>()) {
    mesh->material = std::move(value);
  } else if (auto* sprite = sceneObject().GetBehaviour<Engine::SpriteRenderer>()) {
    sprite->material = std::move(value);
  } else if (auto* graphic = sceneObject().GetBehaviour<Engine::Graphic>()) {
    graphic->material = std::move(value);
  }
}

}  // namespace Velmora::Support
