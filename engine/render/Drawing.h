#pragma once
// The renderer's drawing machinery, shared by the frame's render step
// (Renderer), blits (Graphics) and read-back: compiled programs, uploaded
// textures and the batcher that turns quads into draw calls.
//
// The batcher collects vertices while the state (program, material, texture,
// blending, clip rectangle, matrix) stays the same, so graphics with the same
// material and texture in a row are one draw call; a change of state, or
// Flush, draws what was collected. Engine-internal; main thread only, with a
// graphics context installed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/gpu/Gl.h"
#include "engine/render/Matrix4x4.h"
#include "engine/scene/Math.h"

namespace Engine {

class Material;
class Shader;
class Texture2D;

// What one frame (or one measured stretch) cost the GPU side.
struct RenderStats {
  int drawCalls = 0;
  int vertices = 0;
  int textureUploads = 0;  // Texture2D pixels sent to the GPU
  int programBuilds = 0;   // shaders compiled and linked
  // Wall time of the render step up to the present: walking the scene,
  // filling the batches and handing the draw calls to the driver.
  double submitSeconds = 0;
  // The part of it spent in the driver's calls that upload and draw the
  // batches (on llvmpipe these shade the vertices on the calling thread).
  double driverSeconds = 0;
};

struct Vertex {
  float x, y, z;
  float u, v;
  uint8_t r, g, b, a;
};

// A scissor rectangle in pixels of the target (lower-left origin).
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(PixelRect, PixelRect) = default;
};

struct GpuProgram;

class Drawing {
 public:
  static Drawing& Get();

  // The program of a shader, compiled on first use; the default program
  // (BuiltInShaders::DefaultSource) when it does not compile (one error line),
  // has no source, or there is none.
  const GpuProgram& Program(const std::shared_ptr<Shader>& shader);
  // The GPU texture of a Texture2D, uploaded on first use and again whenever it was applied since.
  GLuint Texture(const std::shared_ptr<Texture2D>& texture);
  // A 1 x 1 white texture, for graphics without one.
  GLuint WhiteTexture();

  struct State {
    const Material* material = nullptr;  // nullptr: the default program, no properties
    GLuint texture = 0;                  // bound as _MainTex
    Vector4 texelSize;                   // _MainTex_TexelSize
    bool blend = true;                   // straight alpha
    std::optional<PixelRect> clip;
    Matrix4x4 matrix;                    // vertex positions to clip space
    friend bool operator==(const State&, const State&) = default;
  };
  // Adds a quad (corners counter-clockwise from the lower left) to the batch of `state`.
  void AddQuad(const State& state, const Vertex (&corners)[4]);
  // Adds indexed triangles (indices into `vertices`) to the batch of `state`.
  void AddTriangles(const State& state, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices);
  // Draws what is collected.
  void Flush();

  // Binds a framebuffer and its viewport; the batch is flushed first.
  void BindTarget(GLuint framebuffer, PixelRect viewport);

  RenderStats& stats() { return stats_; }
  // Frees the GPU copies of textures and shaders that are gone.
  void Sweep();

 private:
  Drawing() = default;
  void Draw();
  GLuint Prepare(const std::shared_ptr<Texture2D>& texture, bool flushFirst);

  State state_;
  bool haveState_ = false;
  std::vector<Vertex> vertices_;
  std::vector<uint32_t> indices_;
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
  GLuint white_ = 0;
  RenderStats stats_;
};

}  // namespace Engine
