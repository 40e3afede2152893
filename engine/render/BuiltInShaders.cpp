/*
 * Assembles the GLSL text of the built-in shaders from a few shared vertex stages and one fragment
 * stage per effect, and looks it up by shader name. Compose joins a precision, a vertex stage and
 * a fragment stage into one text that serves both compilations. Source searches a table that is
 * built on its first call, while DefaultSource keeps its own text outside that table. Both return
 * views into function-local statics, so callers need not copy the text to keep it while the
 * program runs.
 */
#include "engine/render/BuiltInShaders.h"

#include <array>
#include <string>
#include <utility>

namespace Engine::BuiltInShaders {
namespace {

// A source: the precision, then the two stages, each behind its define.
std::string Compose(std::string_view precision, std::string_view vertex, std::string_view fragment) {
  // The leading newline keeps the precision statement off whatever line is put in front of the
  // source. The statement stands before both #ifdef blocks and so applies to both stages; a GLSL
  // ES fragment stage has no default float precision and would not compile without one.
  std::string source = "\nprecision ";
  source.append(precision).append(" float;\n#ifdef VERTEX\n");
  // The attributes are declared inside the VERTEX block because an "in" variable of a fragment
  // stage must come from the vertex stage, which has no output with these names. They are declared
  // here once, so the vertex snippets use a_position, a_uv, a_color and u_matrix without declaring
  // them.
  source.append("in vec3 a_position; in vec2 a_uv; in vec4 a_color;\nuniform mat4 u_matrix;\n");
  // A preprocessor directive needs a line of its own, so each snippet must end with a newline.
  // That is why the raw strings close on a separate line; without it "#endif" would land behind
  // the closing brace of main and the block would stay open.
  source.append(vertex).append("#endif\n#ifdef FRAGMENT\n").append(fragment).append("#endif\n");
  return source;
}

// The vertex stages, by what they pass on to the fragment stage.
constexpr std::string_view kPassUvAndColor = R"(out vec2 v_uv; out vec4 v_color;
void main() { v_uv = a_uv; v_color = a_color; gl_Position = u_matrix * vec4(a_position, 1.0); }
)";
// For fragment stages that read the texture coordinate but not the vertex colour. The outputs must
// match the fragment stage's inputs in name and type: a stage that reads v_color would fail to
// link with this one.
constexpr std::string_view kPassUv = R"(out vec2 v_uv;
void main() { v_uv = a_uv; gl_Position = u_matrix * vec4(a_position, 1.0); }
)";
// For a fragment stage without inputs, such as kColor; only the position is computed.
constexpr std::string_view kPassNothing = R"(void main() { gl_Position = u_matrix * vec4(a_position, 1.0); }
)";

// Texture times vertex colour times _Color: sprites, UI images, unlit textures.
constexpr std::string_view kTextured = R"(in vec2 v_uv; in vec4 v_color;
uniform sampler2D _MainTex; uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv) * v_color * _Color; }
)";

// Texture times vertex colour: what draws without a material (the batched
// common case, one multiply less a pixel) and in place of a broken shader.
constexpr std::string_view kDefault = R"(in vec2 v_uv; in vec4 v_color;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv) * v_color; }
)";

// Fills the shape with the material's _Color alone, alpha included. Neither a texture nor the
// vertex colour has any effect, so it needs nothing from the vertex stage but the position.
constexpr std::string_view kColor = R"(uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
)";

// Text: the atlas holds 8-bit coverage, as an R8 texture (red) or an Alpha8
// one (alpha); red times alpha reads it from either.
constexpr std::string_view kText = R"(in vec2 v_uv; in vec4 v_color;
uniform sampler2D _MainTex; uniform vec4 _Color;
out vec4 fragColor;
void main() {
  vec4 coverage = texture(_MainTex, v_uv);
  vec4 c = v_color * _Color;
  fragColor = vec4(c.rgb, c.a * coverage.r * coverage.a);
}
)";

// One pass of a separable gaussian blur (9 taps, sigma 2 texels times _Size)
// along _Direction (x, y): blit once with (1, 0) and once with (0, 1).
constexpr std::string_view kBlur = R"(in vec2 v_uv;
uniform sampler2D _MainTex; uniform vec4 _MainTex_TexelSize;
uniform vec4 _Direction; uniform float _Size;
out vec4 fragColor;
void main() {
  float size = _Size > 0.0 ? _Size : 1.0;
  vec2 dir = (_Direction.x == 0.0 && _Direction.y == 0.0) ? vec2(1.0, 0.0) : _Direction.xy;
  vec2 step = dir * _MainTex_TexelSize.xy * size;
  // Weights of exp(-x^2 / 8) at 0..4, normalised.
  const float w0 = 0.20236; const float w1 = 0.17906; const float w2 = 0.12406;
  const float w3 = 0.06731; const float w4 = 0.02861;
  vec4 sum = texture(_MainTex, v_uv) * w0;
  sum += (texture(_MainTex, v_uv + step) + texture(_MainTex, v_uv - step)) * w1;
  sum += (texture(_MainTex, v_uv + 2.0 * step) + texture(_MainTex, v_uv - 2.0 * step)) * w2;
  sum += (texture(_MainTex, v_uv + 3.0 * step) + texture(_MainTex, v_uv - 3.0 * step)) * w3;
  sum += (texture(_MainTex, v_uv + 4.0 * step) + texture(_MainTex, v_uv - 4.0 * step)) * w4;
  fragColor = sum;
}
)";

// FXAA 3.11, quality preset 12: luma edge detection, the edge's direction and
// its ends searched along it, then a sub-pixel blend.
constexpr std::string_view kFxaa = R"(in vec2 v_uv;
uniform sampler2D _MainTex; uniform vec4 _MainTex_TexelSize;
out vec4 fragColor;
const float kSubpix = 0.75;
const float kEdgeThreshold = 0.166;
const float kEdgeThresholdMin = 0.0833;
float Luma(vec4 c) { return dot(c.rgb, vec3(0.299, 0.587, 0.114)); }
float LumaAt(vec2 uv) { return Luma(textureLod(_MainTex, uv, 0.0)); }
void main() {
  vec2 rcp = _MainTex_TexelSize.xy;
  vec2 pos = v_uv;
  vec4 rgbyM = textureLod(_MainTex, pos, 0.0);
  float lumaM = Luma(rgbyM);
  float lumaS = LumaAt(pos + vec2(0.0, -rcp.y));
  float lumaE = LumaAt(pos + vec2(rcp.x, 0.0));
  float lumaN = LumaAt(pos + vec2(0.0, rcp.y));
  float lumaW = LumaAt(pos + vec2(-rcp.x, 0.0));
  float maxSM = max(lumaS, lumaM), minSM = min(lumaS, lumaM);
  float maxESM = max(lumaE, maxSM), minESM = min(lumaE, minSM);
  float maxWN = max(lumaN, lumaW), minWN = min(lumaN, lumaW);
  float rangeMax = max(maxWN, maxESM), rangeMin = min(minWN, minESM);
  float range = rangeMax - rangeMin;
  if (range < max(kEdgeThresholdMin, rangeMax * kEdgeThreshold)) { fragColor = rgbyM; return; }
  float lumaNW = LumaAt(pos + vec2(-rcp.x, rcp.y));
  float lumaSE = LumaAt(pos + vec2(rcp.x, -rcp.y));
  float lumaNE = LumaAt(pos + vec2(rcp.x, rcp.y));
  float lumaSW = LumaAt(pos + vec2(-rcp.x, -rcp.y));
  float lumaNS = lumaN + lumaS, lumaWE = lumaW + lumaE;
  float subpixRcpRange = 1.0 / range;
  float subpixNSWE = lumaNS + lumaWE;
  float edgeHorz1 = -2.0 * lumaM + lumaNS, edgeVert1 = -2.0 * lumaM + lumaWE;
  float lumaNESE = lumaNE + lumaSE, lumaNWNE = lumaNW + lumaNE;
  float edgeHorz2 = -2.0 * lumaE + lumaNESE, edgeVert2 = -2.0 * lumaN + lumaNWNE;
  float lumaNWSW = lumaNW + lumaSW, lumaSWSE = lumaSW + lumaSE;
  float edgeHorz4 = abs(edgeHorz1) * 2.0 + abs(edgeHorz2);
  float edgeVert4 = abs(edgeVert1) * 2.0 + abs(edgeVert2);
  float edgeHorz3 = -2.0 * lumaW + lumaNWSW, edgeVert3 = -2.0 * lumaS + lumaSWSE;
  float edgeHorz = abs(edgeHorz3) + edgeHorz4, edgeVert = abs(edgeVert3) + edgeVert4;
  float subpixNWSWNESE = lumaNWSW + lumaNESE;
  float lengthSign = rcp.x;
  bool horzSpan = edgeHorz >= edgeVert;
  float subpixA = subpixNSWE * 2.0 + subpixNWSWNESE;
  if (!horzSpan) { lumaN = lumaW; lumaS = lumaE; } else { lengthSign = rcp.y; }
  float subpixB = (subpixA * (1.0 / 12.0)) - lumaM;
  float gradientN = lumaN - lumaM, gradientS = lumaS - lumaM;
  float lumaNN = lumaN + lumaM, lumaSS = lumaS + lumaM;
  bool pairN = abs(gradientN) >= abs(gradientS);
  float gradient = max(abs(gradientN), abs(gradientS));
  if (pairN) lengthSign = -lengthSign;
  float subpixC = clamp(abs(subpixB) * subpixRcpRange, 0.0, 1.0);
  vec2 posB = pos;
  vec2 offNP = horzSpan ? vec2(rcp.x, 0.0) : vec2(0.0, rcp.y);
  if (!horzSpan) posB.x += lengthSign * 0.5; else posB.y += lengthSign * 0.5;
  vec2 posN = posB - offNP, posP = posB + offNP;
  float subpixD = -2.0 * subpixC + 3.0;
  float lumaEndN = LumaAt(posN), lumaEndP = LumaAt(posP);
  float subpixE = subpixC * subpixC;
  if (!pairN) lumaNN = lumaSS;
  float gradientScaled = gradient * 0.25;
  float lumaMM = lumaM - lumaNN * 0.5;
  float subpixF = subpixD * subpixE;
  bool lumaMLTZero = lumaMM < 0.0;
  lumaEndN -= lumaNN * 0.5; lumaEndP -= lumaNN * 0.5;
  bool doneN = abs(lumaEndN) >= gradientScaled, doneP = abs(lumaEndP) >= gradientScaled;
  const float steps[11] = float[11](1.5, 2.0, 2.0, 2.0, 2.0, 4.0, 8.0, 8.0, 8.0, 8.0, 8.0);
  if (!doneN) posN -= offNP * steps[0];
  if (!doneP) posP += offNP * steps[0];
  for (int i = 1; i < 11 && !(doneN && doneP); ++i) {
    if (!doneN) { lumaEndN = LumaAt(posN) - lumaNN * 0.5; doneN = abs(lumaEndN) >= gradientScaled; }
    if (!doneP) { lumaEndP = LumaAt(posP) - lumaNN * 0.5; doneP = abs(lumaEndP) >= gradientScaled; }
    if (!doneN) posN -= offNP * steps[i];
    if (!doneP) posP += offNP * steps[i];
  }
  float dstN = horzSpan ? pos.x - posN.x : pos.y - posN.y;
  float dstP = horzSpan ? posP.x - pos.x : posP.y - pos.y;
  bool goodSpanN = (lumaEndN < 0.0) != lumaMLTZero;
  bool goodSpanP = (lumaEndP < 0.0) != lumaMLTZero;
  float spanLength = dstP + dstN;
  bool directionN = dstN < dstP;
  float dst = min(dstN, dstP);
  bool goodSpan = directionN ? goodSpanN : goodSpanP;
  float subpixG = subpixF * subpixF;
  float pixelOffset = (dst * (-1.0 / spanLength)) + 0.5;
  float subpixH = subpixG * kSubpix;
  float pixelOffsetGood = goodSpan ? pixelOffset : 0.0;
  float pixelOffsetSubpix = max(pixelOffsetGood, subpixH);
  if (!horzSpan) pos.x += pixelOffsetSubpix * lengthSign; else pos.y += pixelOffsetSubpix * lengthSign;
  fragColor = vec4(textureLod(_MainTex, pos, 0.0).rgb, rgbyM.a);
}
)";

// One row of the table. The source is an owned string, so rows that share the same text each hold
// a copy of it, and the views that Source returns point into the row itself.
struct BuiltIn {
  // Points at a string literal, which outlives the table.
  std::string_view name;
  std::string source;
};

// Builds the table on the first call and returns the same one afterwards. The order of the two
// statics matters: the table's rows copy `textured`, so it has to be composed first.
const std::array<BuiltIn, 9>& Table() {
  static const std::string textured = Compose("mediump", kPassUvAndColor, kTextured);
  // The array size must equal the number of rows: a larger size would add rows with an empty name,
  // which a lookup of "" would then match. Blur and FXAA ask for highp because they step by single
  // texels or less. On a picture 1920 pixels wide one texel is about 0.0005 in texture
  // coordinates, while mediump only guarantees steps of about 0.001 near 1.0, so neighbouring
  // samples could fall together.
  static const std::array<BuiltIn, 9> table{{
      {"UI/Default", textured},
      {"Sprites/Default", textured},
      {"Unlit/Texture", textured},
      {"Unlit/Transparent", textured},
      {"Unlit/Color", Compose("mediump", kPassNothing, kColor)},
      {"UI/Text", Compose("mediump", kPassUvAndColor, kText)},
      {"Velmora/Blur", Compose("highp", kPassUv, kBlur)},
      {"Velmora/FXAA", Compose("highp", kPassUv, kFxaa)},
      {"Hidden/BlitCopy", textured},
  }};
  return table;
}

}  // namespace

std::string_view DefaultSource() {
  // Composed on the first call and kept, separately from the table, so drawing without a material
  // does not depend on any shader name.
  static const std::string source = Compose("mediump", kPassUvAndColor, kDefault);
  return source;
}

std::string_view Source(std::string_view shaderName) {
  // The loop variable has to stay a reference: the returned view points into the row's string, and
  // a copy would be gone when the function returns. Names are compared whole and with letter case,
  // so "ui/default" is not found.
  for (const BuiltIn& builtIn : Table())
    if (builtIn.name == shaderName) return builtIn.source;
  // An empty view is a clear sign of an unknown name, since Compose always puts at least the
  // precision and the stage blocks into a source.
  return {};
}

}  // namespace Engine::BuiltInShaders
