#pragma once
// A mesh: triangles of vertices with texture coordinates and colours, in the
// local space of the object that draws it (MeshRenderer).
//
// `uv` and `colors` are per vertex; a shorter list reads (0, 0) and white for
// the vertices it lacks. Triangles are counter-clockwise index triples; an
// index past the vertices is skipped when drawn. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/Math.h"
#include "engine/scene/Object.h"

namespace Engine {

class Mesh final : public Object {
 public:
  static std::shared_ptr<Mesh> Create(std::string name = {});

  std::vector<Vector3> vertices;
  std::vector<Vector2> uv;
  std::vector<Color32> colors;
  std::vector<uint32_t> triangles;

  // Appends a quad of `rect` (in the xy plane) with texture coordinates `uvRect`.
  void AddQuad(Rect rect, Rect uvRect = {0, 0, 1, 1}, Color32 color = {255, 255, 255, 255});
  void Clear();

 private:
  Mesh() : Object(IdSpace::Asset) {}
};

}  // namespace Engine
