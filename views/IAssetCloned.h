#pragma once
// What a copy knows of where it came from: a behaviour that implements
// IAssetCloned is told the template its scene object was copied from when
// AssetReferences::GetTemporary makes the copy (views/AssetReferences.h). The
// template is held weakly: a template that goes reads as none.

namespace Engine {
class SceneObject;
}

namespace Velmora::Playables {

class IAssetCloned {
 public:
  virtual ~IAssetCloned() = default;
  // The template this object's scene object was copied from; nullptr when none (or gone).
  virtual Engine::SceneObject* Original() const = 0;
  virtual void SetOriginal(Engine::SceneObject* original) = 0;
};

}  // namespace Velmora::Playables
