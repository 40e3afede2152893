// The one list of the engine's registrable types.
#include "engine/anim/Animator.h"
#include "engine/anim/SkeletonGraphic.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Projector.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/video/VideoPlayer.h"

namespace Engine {

// Makes the engine's own types known to the type registry, one Register call per type, so that
// scene files and templates can name them. It has to run before such a file is read: an event
// listener whose "type" the registry cannot find is rejected on reading, and skipped with a
// warning on Invoke. A new engine type that scenes may name needs its own call here.
void RegisterEngineTypes() {
  // SceneObject is not a behaviour, but event listeners may call methods on the object itself,
  // such as SetActive. FindListenerMethod gets those methods from this entry, by type name or
  // through Of<SceneObject>().
  TypeRegistry::Register<SceneObject>();
  TypeRegistry::Register<Text>();
  TypeRegistry::Register<Image>();
  TypeRegistry::Register<RawImage>();
  TypeRegistry::Register<Slider>();
  TypeRegistry::Register<Button>();
  TypeRegistry::Register<Canvas>();
  TypeRegistry::Register<RectMask2D>();
  TypeRegistry::Register<Toggle>();
  TypeRegistry::Register<ToggleGroup>();
  TypeRegistry::Register<ScrollRect>();
  TypeRegistry::Register<InputField>();
  TypeRegistry::Register<HorizontalLayoutGroup>();
  TypeRegistry::Register<VerticalLayoutGroup>();
  TypeRegistry::Register<Camera>();
  TypeRegistry::Register<SpriteRenderer>();
  TypeRegistry::Register<MeshRenderer>();
  TypeRegistry::Register<Projector>();
  TypeRegistry::Register<CanvasScaler>();
  TypeRegistry::Register<Animator>();
  TypeRegistry::Register<SkeletonGraphic>();
  TypeRegistry::Register<BoxCollider>();
  TypeRegistry::Register<SphereCollider>();
  TypeRegistry::Register<BoxCollider2D>();
  TypeRegistry::Register<CircleCollider2D>();
  TypeRegistry::Register<AudioSource>();
  TypeRegistry::Register<VideoPlayer>();
}

}  // namespace Engine
