#pragma once
// A mesh renderer: draws its mesh in the world, transformed by its object,
// with its material (nullptr: the default sprite material; the material's
// main texture is sampled). Cameras whose culling mask has the object's layer
// draw it, in `sortingOrder` with the sprite renderers. Set from code.

#include <memory>

#include "engine/scene/Behaviour.h"

namespace Engine {

template <class T>
class TypeBinder;
class Material;
class Mesh;

class MeshRenderer : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.MeshRenderer";
  static void Bind(TypeBinder<MeshRenderer>& type);

  std::shared_ptr<Mesh> mesh;
  std::shared_ptr<Material> material;
  int sortingOrder = 0;
};

}  // namespace Engine
