/*
 * Collects vertices and indices for one State at a time and sends them to OpenGL as a single
 * indexed draw when the state changes, the target changes or a caller flushes. Draw picks the
 * shader's program, or the fallback, refills the shared buffers and then sets the uniforms that
 * reflection found at link time. GPU copies of shaders and textures sit in two maps keyed by
 * object address, filled on demand by Program and Prepare and emptied by Sweep once their owners
 * are gone. All of it needs a current graphics context.
 */
#include "engine/render/Drawing.h"

#include <chrono>
#include <map>
#include <unordered_map>

#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Shader.h"
#include "engine/gpu/GraphicsContext.h"
#include "engine/render/BuiltInShaders.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Log.h"

namespace Engine {

// A linked program with its reflected uniforms. A program of 0 means that the build failed;
// u_matrix is kept apart from the list because it comes from the batch state and not from the
// material.
struct GpuProgram {
  GLuint program = 0;
  GLint matrix = -1;
  struct Uniform {
    std::string name;
    GLint location;
    GLenum type;
  };
  std::vector<Uniform> uniforms;
};

namespace {

constexpr GLuint kPosition = 0, kUv = 1, kColor = 2;

// Both stages are compiled from the same source, which tells them apart by the VERTEX or FRAGMENT
// define. The prefix supplies the #version line, which GLSL wants first, so the source must not
// bring its own; #line restarts the numbering so that logged errors point into the source.
GLuint CompileStage(GLenum stage, std::string_view source, std::string& error) {
  const std::string text = std::string("#version 300 es\n#define ") + (stage == GL_VERTEX_SHADER ? "VERTEX" : "FRAGMENT") +
                           "\n#line 1\n" + std::string(source);
  GLuint shader = glCreateShader(stage);
  const char* pointer = text.c_str();
  glShaderSource(shader, 1, &pointer, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string(stage == GL_VERTEX_SHADER ? "vertex stage: " : "fragment stage: ") + log;
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Compiles and links; a program of 0 with `error` set when the source is not sound.
GpuProgram Build(std::string_view source, std::string& error) {
  GpuProgram built;
  GLuint vertex = CompileStage(GL_VERTEX_SHADER, source, error);
  if (!vertex) return built;
  GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, source, error);
  if (!fragment) {
    glDeleteShader(vertex);
    return built;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  // Attribute locations take effect only at link time, so they are bound before it. Fixing them
  // for every program lets one vertex array serve all shaders.
  glBindAttribLocation(program, kPosition, "a_position");
  glBindAttribLocation(program, kUv, "a_uv");
  glBindAttribLocation(program, kColor, "a_color");
  glLinkProgram(program);
  // A shader that is still attached is only marked for deletion, and goes when the program is
  // deleted. Doing it here covers both a good and a failed link.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    error = std::string("link: ") + log;
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    glDeleteProgram(program);
    return built;
  }
  built.program = program;
  // The location is -1 when the shader does not use u_matrix, and OpenGL ignores a uniform set at
  // -1.
  built.matrix = glGetUniformLocation(program, "u_matrix");
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
    if (std::string_view(name) == "u_matrix") continue;
    built.uniforms.push_back({name, glGetUniformLocation(program, name), type});
  }
  return built;
}

// The weak pointer leaves the shader's lifetime alone and shows whether the entry still belongs to
// it: a new shader can be allocated at the address of a dead one and so find its entry.
struct ProgramEntry {
  std::weak_ptr<Shader> shader;
  GpuProgram program;  // program 0: drawn with the fallback
};

// Works like ProgramEntry for textures. Update count, size and format describe the last upload,
// and Prepare compares them with the texture to decide whether to send the pixels again.
struct TextureEntry {
  std::weak_ptr<Texture2D> texture;
  GLuint name = 0;
  int uploadedCount = -1;
  int width = 0, height = 0;
  TextureFormat format = TextureFormat::RGBA32;
};

// The map is allocated once and not destroyed at exit, so no destructor of it runs during
// shutdown. The same holds for Textures() and Fallback().
std::unordered_map<const Shader*, ProgramEntry>& Programs() {
  static auto* programs = new std::unordered_map<const Shader*, ProgramEntry>();
  return *programs;
}

std::unordered_map<const Texture2D*, TextureEntry>& Textures() {
  static auto* textures = new std::unordered_map<const Texture2D*, TextureEntry>();
  return *textures;
}

// Built at the first call and kept outside Programs(), so Sweep does not touch it. If it fails to
// build, the result keeps program 0 and Draw then skips its batches.
const GpuProgram& Fallback() {
  static auto* fallback = [] {
    std::string error;
    auto* program = new GpuProgram(Build(BuiltInShaders::DefaultSource(), error));
    if (!program->program) Log::Error("The default shader does not compile: " + error);
    return program;
  }();
  return *fallback;
}

// Writes to whatever texture is bound to GL_TEXTURE_2D on the active unit, so the caller binds it
// first.
void Upload(const Texture2D& texture) {
  const int levels = texture.mipmapCount();
  const TextureFormat format = texture.format();
  // Rows are tightly packed. An RGB24 row 3 pixels wide has 9 bytes, but with the default
  // alignment of 4 OpenGL would step 12 bytes per row and skew the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::vector<uint8_t> converted;
  for (int level = 0; level < levels; ++level) {
    const int w = texture.MipWidth(level), h = texture.MipHeight(level);
    const uint8_t* bytes = texture.data().data() + texture.MipOffset(level);
    const size_t count = texture.MipByteCount(level);
    switch (format) {
      case TextureFormat::RGBA32:
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        break;
      case TextureFormat::RGB24:
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, bytes);
        break;
      case TextureFormat::Alpha8:
      case TextureFormat::R8:
        glTexImage2D(GL_TEXTURE_2D, level, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, bytes);
        break;
      case TextureFormat::ARGB32:
      case TextureFormat::BGRA32:
        // These byte orders are rearranged on the CPU into RGBA. ARGB bytes 255, 10, 20, 30 and
        // BGRA bytes 30, 20, 10, 255 both become 10, 20, 30, 255.
        converted.resize(count);
        for (size_t i = 0; i + 3 < count; i += 4) {
          const uint8_t* p = bytes + i;
          uint8_t* q = converted.data() + i;
          if (format == TextureFormat::ARGB32) {
            q[0] = p[1], q[1] = p[2], q[2] = p[3], q[3] = p[0];
          } else {
            q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
          }
        }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, converted.data());
        break;
    }
  }
  // The channel rules of Texture2D: Alpha8 reads (1, 1, 1, a), R8 reads (r, 0, 0, 1).
  if (format == TextureFormat::Alpha8) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    // The single byte was stored in the red channel, so alpha is read from red.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
  }
  // Levels count from 0, so 3 levels give a maximum of 2. Without the limit, a chain that stops
  // before 1 x 1 would be incomplete and could not be sampled properly.
  if (levels > 1) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  const bool point = texture.filterMode == FilterMode::Point;
  // A mipmap filter is chosen only when there are several levels; with a single larger level it
  // would make the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  levels > 1 ? (point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR)
                             : (point ? GL_NEAREST : GL_LINEAR));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
  const GLint wrap = texture.wrapMode == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

}  // namespace

Drawing& Drawing::Get() {
  static auto* drawing = new Drawing();
  return *drawing;
}

const GpuProgram& Drawing::Program(const std::shared_ptr<Shader>& shader) {
  if (!shader || shader->source().empty()) return Fallback();
  auto& entry = Programs()[shader.get()];
  // Fails for a fresh entry and for one left by a dead shader at the same address. A live shader
  // is built once, whatever the outcome: a failed build stays cached as program 0, so the error is
  // not logged again at each draw.
  if (entry.shader.lock() != shader) {
    if (entry.program.program) glDeleteProgram(entry.program.program);
    entry = {shader, {}};
    std::string error;
    entry.program = Build(shader->source(), error);
    ++stats_.programBuilds;
    if (!entry.program.program)
      Log::Error("Shader \"" + shader->shaderName() + "\" does not compile, drawn with the default shader: " +
                 error);
  }
  return entry.program.program ? entry.program : Fallback();
}

GLuint Drawing::Texture(const std::shared_ptr<Texture2D>& texture) { return Prepare(texture, true); }

// Texture passes true for flushFirst, Draw passes false. A flush from inside Draw would enter Draw
// again before the batch is cleared, and never end.
GLuint Drawing::Prepare(const std::shared_ptr<Texture2D>& texture, bool flushFirst) {
  if (!texture) return WhiteTexture();
  // The reference outlives the flush below, although drawing may add entries to the map:
  // unordered_map keeps references to its elements valid when it rehashes.
  auto& entry = Textures()[texture.get()];
  if (entry.texture.lock() != texture) {
    if (entry.name) glDeleteTextures(1, &entry.name);
    entry = {texture};
  }
  if (!entry.name) glGenTextures(1, &entry.name);
  if (entry.uploadedCount != texture->updateCount() || entry.width != texture->width() ||
      entry.height != texture->height() || entry.format != texture->format()) {
    if (flushFirst) Flush();  // the batch may still sample the old pixels
    // Bound after the flush, since drawing binds other textures and Upload would then write into
    // the wrong one.
    glBindTexture(GL_TEXTURE_2D, entry.name);
    Upload(*texture);
    entry.uploadedCount = texture->updateCount();
    entry.width = texture->width();
    entry.height = texture->height();
    entry.format = texture->format();
    ++stats_.textureUploads;
  }
  return entry.name;
}

GLuint Drawing::WhiteTexture() {
  if (!white_) {
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  return white_;
}

// The old batch is flushed before state_ is replaced, because Draw reads state_. The state
// compares materials by pointer, so a changed property does not start a new batch by itself.
void Drawing::AddQuad(const State& state, const Vertex (&corners)[4]) {
  if (!haveState_ || !(state == state_)) {
    Flush();
    state_ = state;
    haveState_ = true;
  }
  const auto base = static_cast<uint32_t>(vertices_.size());
  vertices_.insert(vertices_.end(), corners, corners + 4);
  // Two triangles share the diagonal from corner 0 to corner 2. With 4 vertices already collected,
  // the indices are 4, 5, 6 and 4, 6, 7.
  const uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
  indices_.insert(indices_.end(), quad, quad + 6);
}

void Drawing::AddQuads(const State& state, std::span<const Vertex> corners) {
  if (!haveState_ || !(state == state_)) {
    Flush();
    state_ = state;
    haveState_ = true;
  }
  const auto first = static_cast<uint32_t>(vertices_.size());
  // Corners come in fours and a remainder is dropped: 10 corners give 2 quads, so 8 vertices and
  // 12 indices.
  const size_t quads = corners.size() / 4;
  vertices_.insert(vertices_.end(), corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>(quads * 4));
  indices_.reserve(indices_.size() + quads * 6);
  for (uint32_t base = first, end = first + static_cast<uint32_t>(quads * 4); base < end; base += 4)
    for (uint32_t index : {base, base + 1, base + 2, base, base + 2, base + 3}) indices_.push_back(index);
}

void Drawing::AddTriangles(const State& state, const std::vector<Vertex>& vertices,
                           const std::vector<uint32_t>& indices) {
  if (!haveState_ || !(state == state_)) {
    Flush();
    state_ = state;
    haveState_ = true;
  }
  // Indices count from the caller's first vertex and are shifted to its place in the batch: after
  // 8 collected vertices, index 2 becomes 10.
  const auto base = static_cast<uint32_t>(vertices_.size());
  vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
  for (uint32_t index : indices)
    if (index < vertices.size()) indices_.push_back(base + index);
}

// Vertices are cleared even when nothing is drawn, as a mesh without usable indices still leaves
// its vertices behind. The state stays, so more geometry of the same state can follow.
void Drawing::Flush() {
  if (!indices_.empty()) Draw();
  vertices_.clear();
  indices_.clear();
}

void Drawing::BindTarget(GLuint framebuffer, PixelRect viewport) {
  // What was collected belongs to the framebuffer bound until now, so it must be drawn before the
  // switch.
  Flush();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

void Drawing::Draw() {
  // The material is a bare pointer whose properties are read here and not when geometry was added.
  // It must stay alive until the flush, and a property changed before then affects the whole
  // batch.
  const Material* material = state_.material;
  const GpuProgram& program = Program(material ? material->shader : nullptr);
  if (!program.program) return;
  // The vertex array remembers the attribute layout and the index buffer, so this setup runs once.
  if (!vao_) {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glEnableVertexAttribArray(kPosition);
    glEnableVertexAttribArray(kUv);
    glEnableVertexAttribArray(kColor);
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    // Normalized, so that a byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, r)));
  }
  // Starts after the program lookup, so compiling is not counted, while texture uploads made by
  // Prepare below are.
  const auto start = std::chrono::steady_clock::now();
  glBindVertexArray(vao_);
  // The array buffer binding is not part of the vertex array, so it has to be set again before
  // glBufferData.
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(uint32_t)), indices_.data(),
               GL_STREAM_DRAW);

  glUseProgram(program.program);
  glUniformMatrix4fv(program.matrix, 1, GL_FALSE, state_.matrix.m.data());
  // Each sampler gets its own unit in list order: the first takes 0, the second 1. _MainTex comes
  // from the batch state, other names from the material.
  GLint unit = 0;
  for (const GpuProgram::Uniform& uniform : program.uniforms) {
    const std::string& name = uniform.name;
    switch (uniform.type) {
      case GL_SAMPLER_2D: {
        // The unit first: an upload binds the texture to the active unit.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        GLuint texture = state_.texture;
        // Uploaded without a flush: this is the batch being drawn.
        if (name != "_MainTex") {
          // A render texture not made yet has nothing drawn in it; making it here would rebind the target.
          RenderTexture* picture = material ? material->GetRenderTexture(name).get() : nullptr;
          if (picture)
            texture = picture->IsCreated() ? picture->colorTexture() : WhiteTexture();
          else
            texture = material ? Prepare(material->GetTexture(name), false) : WhiteTexture();
        }
        glBindTexture(GL_TEXTURE_2D, texture ? texture : WhiteTexture());
        glUniform1i(uniform.location, unit++);
        break;
      }
      case GL_FLOAT:
        glUniform1f(uniform.location, material ? material->GetFloat(name) : 0.0f);
        break;
      case GL_FLOAT_VEC4: {
        Vector4 v;
        // The order decides: the batch's texel size first, then a colour of that name, then a
        // vector. An unset _Color becomes white, which leaves a multiplied tint without effect.
        if (name == "_MainTex_TexelSize") {
          v = state_.texelSize;
        } else if (material && material->HasColor(name)) {
          Color c = material->GetColor(name);
          v = {c.r, c.g, c.b, c.a};
        } else if (material && material->HasVector(name)) {
          v = material->GetVector(name);
        } else if (name == "_Color") {
          v = {1, 1, 1, 1};
        }
        glUniform4f(uniform.location, v.x, v.y, v.z, v.w);
        break;
      }
      default:
        break;
    }
  }
  glActiveTexture(GL_TEXTURE0);
  if (state_.blend) {
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up: 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5
    // = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  if (state_.clip) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(state_.clip->x, state_.clip->y, state_.clip->width, state_.clip->height);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT, nullptr);
  // The scissor test also limits glClear, so it must not stay on for later clears.
  glDisable(GL_SCISSOR_TEST);
  stats_.driverSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ++stats_.drawCalls;
  stats_.vertices += static_cast<int>(vertices_.size());
}

// An expired entry's key is a dangling pointer, used only as a key and never dereferenced. erase
// returns the next iterator, so the loop advances by itself only when an entry is kept.
void Drawing::Sweep() {
  for (auto it = Textures().begin(); it != Textures().end();) {
    if (it->second.texture.expired()) {
      if (it->second.name) glDeleteTextures(1, &it->second.name);
      it = Textures().erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = Programs().begin(); it != Programs().end();) {
    if (it->second.shader.expired()) {
      if (it->second.program.program) glDeleteProgram(it->second.program.program);
      it = Programs().erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace Engine
