#pragma once
// The GLSL ES sources of the built-in shaders (Shader::BuiltInNames).
//
// A shader's source is one text for both stages: the vertex stage is compiled
// with VERTEX defined, the fragment stage with FRAGMENT, each after a
// "#version 300 es" line the engine adds (so a source has none of its own).
// What the engine feeds every shader:
//   in vec3 a_position; in vec2 a_uv; in vec4 a_color;   (per vertex)
//   uniform mat4 u_matrix;                               (object to clip space)
//   uniform sampler2D _MainTex; uniform vec4 _MainTex_TexelSize (1/w, 1/h, w, h)
// and a uniform of the same name for every float (float), colour and vector
// (vec4) and texture (sampler2D) property of the material. A colour property
// "_Color" that the material does not set is white.

#include <string_view>

namespace Engine::BuiltInShaders {

// The source of a built-in shader; empty for another name.
std::string_view Source(std::string_view shaderName);

// The default program: texture times vertex colour. Graphics and sprites
// without a material draw with it, and so does a material whose shader does
// not compile or has no source (its properties are then not used).
std::string_view DefaultSource();

}  // namespace Engine::BuiltInShaders
