/*
 * Registers the sorting order alone as a field; mesh and material stay out.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/scene/TypeRegistry.h"

namespace Engine {

void MeshRenderer::Bind(TypeBinder<MeshRenderer>& type) { type.Field("sortingOrder", &MeshRenderer::sortingOrder); }

}  // namespace Engine
