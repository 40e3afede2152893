/*
 * Builds meshes held by shared pointer and fills or empties their four lists together, so that a
 * quad's vertices, coordinates and colours share one index.
 */
#include "engine/render/Mesh.h"

namespace Engine {

std::shared_ptr<Mesh> Mesh::Create(std::string name) {
  std::shared_ptr<Mesh> mesh(new Mesh());
  mesh->name = std::move(name);
  return mesh;
}

void Mesh::AddQuad(Rect rect, Rect uvRect, Color32 color) {
  const auto base = static_cast<uint32_t>(vertices.size());
  // Shorter lists are padded first, or the new quad's entries would land on earlier vertices.
  uv.resize(vertices.size());
  colors.resize(vertices.size(), Color32{255, 255, 255, 255});
  vertices.insert(vertices.end(), {{rect.xMin(), rect.yMin(), 0},
                                   {rect.xMax(), rect.yMin(), 0},
                                   {rect.xMax(), rect.yMax(), 0},
                                   {rect.xMin(), rect.yMax(), 0}});
  uv.insert(uv.end(), {{uvRect.xMin(), uvRect.yMin()},
                       {uvRect.xMax(), uvRect.yMin()},
                       {uvRect.xMax(), uvRect.yMax()},
                       {uvRect.xMin(), uvRect.yMax()}});
  colors.insert(colors.end(), {color, color, color, color});
  // With 4 vertices already there, base is 4 and the triangles are 4 5 6 and 4 6 7.
  triangles.insert(triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void Mesh::Clear() {
  vertices.clear();
  uv.clear();
  colors.clear();
  triangles.clear();
}

}  // namespace Engine
