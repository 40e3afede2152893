#pragma once
// A graphic that builds its own mesh (a stroke, a chart) and is clipped by the
// masks above it like every other graphic. A derived type fills the mesh in
// OnPopulateMesh, in its rectangle's local space, and calls SetVerticesDirty()
// when what it shows changes; the mesh is rebuilt when the graphic is next
// drawn (or read through mesh()), once per change. It draws with the white
// texture, tinted by the vertices' colours (the graphic's `color` is not
// applied). Main thread only.

#include <cstdint>
#include <vector>

#include "engine/scene/Math.h"
#include "engine/ui/Graphic.h"

namespace Engine {

struct UIVertex {
  Vector3 position;
  Color32 color;
  Vector2 uv;
};

// The triangles of a graphic's mesh: vertices and, three by three, their indices.
class VertexHelper {
 public:
  void Clear() {
    vertices.clear();
    indices.clear();
  }
  void AddVert(const UIVertex& vertex) { vertices.push_back(vertex); }
  void AddTriangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
  // Four corners in order, as triangles 0-1-2 and 2-3-0.
  void AddUIVertexQuad(const UIVertex (&quad)[4]) {
    const auto base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), quad, quad + 4);
    AddTriangle(base, base + 1, base + 2);
    AddTriangle(base + 2, base + 3, base);
  }
  int currentVertCount() const { return static_cast<int>(vertices.size()); }
  int currentIndexCount() const { return static_cast<int>(indices.size()); }

  std::vector<UIVertex> vertices;
  std::vector<uint32_t> indices;
};

class MaskableGraphic : public Graphic {
 public:
  // The mesh is rebuilt before it is next drawn.
  void SetVerticesDirty() { dirty_ = true; }
  // The current mesh, rebuilt first if it is out of date.
  const VertexHelper& mesh() const {
    if (dirty_) Rebuild();
    return mesh_;
  }
  // Rebuilds the mesh now.
  void Rebuild() const {
    dirty_ = false;
    mesh_.Clear();
    OnPopulateMesh(mesh_);
  }

 protected:
  MaskableGraphic() = default;
  virtual void OnPopulateMesh(VertexHelper& mesh) const = 0;

 private:
  mutable VertexHelper mesh_;
  mutable bool dirty_ = true;
};

}  // namespace Engine
