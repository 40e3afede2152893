/*
 * Draws a frame: first the texts of all root canvases are laid out, then each camera draws its
 * world items, projections and canvases, and last the overlay canvases go on the screen. Vertices
 * are transformed on the CPU into world or canvas space and handed to the shared Drawing, which
 * holds them until a flush; hence the flushes before clears, image effects and presenting.
 * CanvasDrawer walks one canvas tree, carrying matrix, rectangle and clip down to the children.
 * The glyph atlas, its texture and the table of laid-out texts are shared by every canvas, so
 * layout has to come before the first draw.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <system_error>
#include <vector>

#include "engine/anim/SkeletonGraphic.h"
#include "engine/assets/ImageDecoder.h"
#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Sprite.h"
#include "engine/gpu/GraphicsContext.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Projector.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/World.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/MaskableGraphic.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Text.h"

namespace Engine {
namespace {

RenderStats& LastFrame() {
  static RenderStats last;
  return last;
}

Color32 ToColor32(Color c) {
  // Clamped before scaling, so values outside 0 to 1 cannot wrap in the byte; 0.5 gives 127.5,
  // which rounds to 128.
  auto channel = [](float v) { return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255)); };
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

Vertex At(Vector3 p, float u, float v, Color32 c) { return {p.x, p.y, p.z, u, v, c.r, c.g, c.b, c.a}; }

Vector4 TexelSize(const Texture2D* texture) {
  // Ones for no texture keep the values finite; a 256 x 128 texture gives (1/256, 1/128, 256,
  // 128).
  if (!texture) return {1, 1, 1, 1};
  const auto w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
  return {1 / w, 1 / h, w, h};
}

// A material's main texture when it is a render texture that has been drawn
// into (what a camera drew, shown on a mesh or graphic); 0 otherwise.
GLuint MainRenderTexture(const Material* material, Vector4& texelSize) {
  RenderTexture* picture = material ? material->GetRenderTexture("_MainTex").get() : nullptr;
  // texelSize is written only on success, so callers set a fallback in it beforehand and keep that
  // when 0 comes back.
  if (!picture || !picture->IsCreated()) return 0;
  const auto w = static_cast<float>(picture->width()), h = static_cast<float>(picture->height());
  texelSize = {1 / w, 1 / h, w, h};
  return picture->colorTexture();
}

// No clip yet means the whole target, so b is taken as it is. Rectangles that do not meet give a
// size of 0 rather than no value, which keeps "nothing visible" apart from "not clipped". Example:
// (0, 0, 100, 100) with (80, 50, 100, 100) gives (80, 50, 20, 50).
std::optional<PixelRect> Intersect(std::optional<PixelRect> a, PixelRect b) {
  if (!a) return b;
  const int x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
  const int x1 = std::min(a->x + a->width, b.x + b.width), y1 = std::min(a->y + a->height, b.y + b.height);
  return PixelRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// How one canvas tree is put on its target: the matrix from the canvas's
// space (world units for a world-space canvas, canvas units otherwise) to clip
// space, and the viewport it lands in.
struct CanvasPass {
  Matrix4x4 toClip;
  PixelRect viewport;
};

// The glyph atlas as a texture: one R8 texture for every text, so that labels
// in a row batch; its pixels are applied again whenever the atlas changed.
const std::shared_ptr<Texture2D>& AtlasTexture() {
  // Allocated once and not deleted, so no destructor runs on it at exit; the same holds for the
  // other function statics made with new here.
  static auto* texture = new std::shared_ptr<Texture2D>();
  static uint64_t appliedVersion = 0;
  const GlyphAtlas& atlas = SharedGlyphAtlas();
  // The cheap path: as long as the atlas's version stands still, nothing is copied or uploaded.
  if (*texture && appliedVersion == atlas.version()) return *texture;
  if (!*texture) {
    *texture = Texture2D::Create(atlas.width(), atlas.height(), TextureFormat::R8);
    (*texture)->wrapMode = TextureWrapMode::Clamp;
  } else if ((*texture)->width() != atlas.width() || (*texture)->height() != atlas.height()) {
    (*texture)->Reinitialize(atlas.width(), atlas.height(), TextureFormat::R8);
  }
  // The atlas's rows run top first, a texture's bottom first.
  const auto w = static_cast<size_t>(atlas.width());
  const int h = atlas.height();
  uint8_t* bytes = (*texture)->data().data();
  // Row 0 of the atlas goes to row h - 1 of the texture. DrawText relies on this turn when it
  // takes 1 - v, so the two must change together.
  for (int row = 0; row < h; ++row)
    std::memcpy(bytes + static_cast<size_t>(h - 1 - row) * w, atlas.pixels() + static_cast<size_t>(row) * w, w);
  (*texture)->Apply(false);
  // Noted only once the pixels are applied; until then the texture counts as out of date.
  appliedVersion = atlas.version();
  return *texture;
}

// What texts draw with when their graphic names no material.
const std::shared_ptr<Material>& TextMaterial() {
  static auto* material = new std::shared_ptr<Material>(Material::Create(Shader::Find("UI/Text"), "UI/Text"));
  return *material;
}

// The meshes of the frame's layout pass, kept for the draw: a label is then
// laid out once a frame, and asked again only when it differs from what the
// pass saw.
struct LaidOutText {
  // Text, style, width and height are the inputs of the layout, copied so that MeshOf can compare
  // them with the label as it is when drawn. The epoch tells whether the mesh's atlas coordinates
  // still hold.
  std::string text;
  TextStyle style;
  float width = 0, height = 0;
  uint64_t epoch = 0;
  TextMesh mesh;
};
// Keyed by address, so an entry means something only while its text lives; LayOutFrameTexts
// empties the table before each pass. References to entries survive later insertions, which lets
// MeshOf return one.
std::unordered_map<const Text*, LaidOutText>& FrameTexts() {
  static auto* texts = new std::unordered_map<const Text*, LaidOutText>();
  return *texts;
}

class CanvasDrawer {
 public:
  explicit CanvasDrawer(const CanvasPass& pass) : pass_(pass), drawing_(Drawing::Get()) {}

  // Lays out every text under a canvas as Draw would ask for it, drawing
  // nothing: the frame's texts enter the atlas before any of them is drawn.
  static void LayOutTexts(const SceneObject& object, Rect rect) {
    // The walk has to give each text the same rectangle as Visit does, or MeshOf finds another
    // size and lays the text out a second time. That is why both skip inactive children and both
    // use ChildRect.
    const bool hasRect = object.rectTransform() != nullptr;
    if (hasRect)
      for (const auto& behaviour : object.behaviours())
        if (auto* text = dynamic_cast<const Text*>(behaviour.get());
            text && text->enabled() && !text->IsDestroyed() && !text->text.empty())
        {
          LaidOutText& laid = FrameTexts()[text];
          laid.style = text->style();
          laid.text = text->text;
          laid.width = rect.width, laid.height = rect.height;
          laid.mesh = LayoutText(laid.style, laid.text, rect);
          // Taken after LayoutText, whose new glyphs can move the epoch; a value read before it
          // would make MeshOf turn the mesh down.
          laid.epoch = SharedGlyphAtlas().layoutEpoch();
        }
    for (const SceneObject* child : object.transform().children()) {
      if (!child->activeInHierarchy()) continue;
      Vector2 pivot;
      const RectTransform* childRect = child->rectTransform();
      // A child without a rectangle passes on an empty one, so rectangles below it get their size
      // from sizeDelta alone.
      LayOutTexts(*child, childRect ? ChildRect(*childRect, hasRect ? rect : Rect{}, pivot) : Rect{});
    }
  }

  void Draw(const Canvas& canvas) {
    const SceneObject& object = canvas.sceneObject();
    const RectTransform* rect = object.rectTransform();
    const Rect ownRect = rect ? rect->rect() : Rect{};
    // The root's own matrix depends on the kind of canvas: one that follows the screen is placed
    // by its pivot in canvas units, any other by its full world position, rotation and scale. The
    // pass's toClip has to expect the same space.
    Matrix4x4 root;
    if (canvas.followsScreen()) {
      root = Local(object, rect ? rect->LocalPivotPosition() : Vector2{});
    } else {
      const Transform& t = object.transform();
      root = Matrix4x4::TRS(t.position(), t.rotation(), t.lossyScale());
    }
    Visit(object, root, ownRect, std::nullopt);
  }

 private:
  // An object's place in its parent: a rectangle's pivot inside the parent's rectangle.
  static Matrix4x4 Local(const SceneObject& object, Vector2 pivot) {
    const Transform& t = object.transform();
    // For a rectangle, x and y come from the anchors and only z from the stored local position.
    const Vector3 position = object.rectTransform() ? Vector3{pivot.x, pivot.y, t.localPosition.z} : t.localPosition;
    return Matrix4x4::TRS(position, t.localRotation, t.localScale);
  }

  // The rectangle of a child inside its parent's (as RectTransform lays it
  // out, with the parent's rectangle known), and where its pivot lies.
  static Rect ChildRect(const RectTransform& r, Rect parent, Vector2& pivot) {
    const Vector2 size{parent.width * (r.anchorMax.x - r.anchorMin.x) + r.sizeDelta.x,
                       parent.height * (r.anchorMax.y - r.anchorMin.y) + r.sizeDelta.y};
    pivot = {parent.x + parent.width * (r.anchorMin.x + (r.anchorMax.x - r.anchorMin.x) * r.pivot.x) +
                 r.anchoredPosition.x,
             parent.y + parent.height * (r.anchorMin.y + (r.anchorMax.y - r.anchorMin.y) * r.pivot.y) +
                 r.anchoredPosition.y};
    return {-r.pivot.x * size.x, -r.pivot.y * size.y, size.x, size.y};
  }

  // Draws an object, then its children, so children cover their parent and later siblings cover
  // earlier ones. The clip is passed by value: what a mask narrows here holds for this object and
  // its descendants, not for its siblings.
  void Visit(const SceneObject& object, const Matrix4x4& toCanvas, Rect rect, std::optional<PixelRect> clip) {
    const bool hasRect = object.rectTransform() != nullptr;
    // Masks are gathered in a loop of their own before any graphic is drawn, so the order of the
    // behaviours on the object does not matter.
    for (const auto& behaviour : object.behaviours())
      if (auto* mask = dynamic_cast<const RectMask2D*>(behaviour.get()); mask && mask->enabled() && hasRect)
        clip = Intersect(clip, OnTarget(toCanvas, rect));
    // An empty clip skips this object's graphics. The children are still visited, but intersecting
    // with an empty clip leaves it empty, so they draw nothing either.
    if (hasRect && !(clip && (clip->width == 0 || clip->height == 0)))
      for (const auto& behaviour : object.behaviours()) {
        auto* graphic = dynamic_cast<const Graphic*>(behaviour.get());
        if (!graphic || !graphic->enabled() || graphic->IsDestroyed()) continue;
        // The specific kinds are tried before MaskableGraphic, so one that is also a
        // MaskableGraphic keeps its own way of drawing. A graphic of no listed kind draws nothing.
        if (auto* image = dynamic_cast<const Image*>(graphic))
          DrawImage(*image, rect, toCanvas, clip);
        else if (auto* raw = dynamic_cast<const RawImage*>(graphic))
          DrawRawImage(*raw, rect, toCanvas, clip);
        else if (auto* skeleton = dynamic_cast<const SkeletonGraphic*>(graphic))
          DrawSkeleton(*skeleton, toCanvas, clip);
        else if (auto* text = dynamic_cast<const Text*>(graphic))
          DrawText(*text, rect, toCanvas, clip);
        else if (auto* built = dynamic_cast<const MaskableGraphic*>(graphic))
          DrawMesh(*built, toCanvas, clip);
      }
    for (const SceneObject* child : object.transform().children()) {
      if (!child->activeInHierarchy()) continue;
      Vector2 pivot;
      const RectTransform* childRect = child->rectTransform();
      const Rect r = childRect ? ChildRect(*childRect, hasRect ? rect : Rect{}, pivot) : Rect{};
      // The child's placement applies first, then the parent's, which gives the child's local
      // space to canvas space in one matrix.
      Visit(*child, toCanvas * Local(*child, pivot), r, clip);
    }
  }

  // The bounding box on the target of a rectangle of canvas space.
  PixelRect OnTarget(const Matrix4x4& toCanvas, Rect r) const {
    const Matrix4x4 m = pass_.toClip * toCanvas;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (Vector3 corner : {Vector3{r.xMin(), r.yMin(), 0}, Vector3{r.xMax(), r.yMin(), 0},
                           Vector3{r.xMax(), r.yMax(), 0}, Vector3{r.xMin(), r.yMax(), 0}}) {
      const Vector3 ndc = m.MultiplyPoint(corner);
      const float px = static_cast<float>(pass_.viewport.x) + (ndc.x + 1) / 2 * static_cast<float>(pass_.viewport.width);
      const float py = static_cast<float>(pass_.viewport.y) + (ndc.y + 1) / 2 * static_cast<float>(pass_.viewport.height);
      x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
    }
    // Edges are rounded and the size is their difference, so masks that share an edge meet without
    // a gap: 10.4 to 20.6 becomes 10 to 21, width 11, while rounding the size of 10.2 would stop
    // at 20.
    const int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
    return {ix0, iy0, std::max(0, static_cast<int>(std::lround(x1)) - ix0),
            std::max(0, static_cast<int>(std::lround(y1)) - iy0)};
  }

  Drawing::State StateFor(const Graphic& graphic, GLuint texture, Vector4 texelSize,
                          std::optional<PixelRect> clip) const {
    Drawing::State state;
    state.material = graphic.material.get();
    state.texture = texture;
    state.texelSize = texelSize;
    state.clip = clip;
    // Only the pass's matrix: the vertices are already in canvas space, so graphics with different
    // transforms can share one state.
    state.matrix = pass_.toClip;
    return state;
  }

  void Quad(const Drawing::State& state, const Matrix4x4& m, Rect r, Rect uv, Color32 c) {
    // Empty and inverted rectangles are dropped here, which DrawImage counts on for the cells of a
    // sliced image that have no area.
    if (r.width <= 0 || r.height <= 0) return;
    const Vertex corners[4] = {At(m.MultiplyPoint3x4({r.xMin(), r.yMin(), 0}), uv.xMin(), uv.yMin(), c),
                               At(m.MultiplyPoint3x4({r.xMax(), r.yMin(), 0}), uv.xMax(), uv.yMin(), c),
                               At(m.MultiplyPoint3x4({r.xMax(), r.yMax(), 0}), uv.xMax(), uv.yMax(), c),
                               At(m.MultiplyPoint3x4({r.xMin(), r.yMax(), 0}), uv.xMin(), uv.yMax(), c)};
    drawing_.AddQuad(state, corners);
  }

  void DrawImage(const Image& image, Rect r, const Matrix4x4& m, std::optional<PixelRect> clip) {
    const Color32 color = ToColor32(image.color);
    const Sprite* sprite = image.sprite && image.sprite->isBound() ? image.sprite.get() : nullptr;
    // Without a bound sprite the image is a plain rectangle in its colour, or shows what a camera
    // drew if its material holds such a render texture.
    if (!sprite) {
      Vector4 texel{1, 1, 1, 1};
      const GLuint picture = MainRenderTexture(image.material.get(), texel);
      Quad(StateFor(image, picture ? picture : drawing_.WhiteTexture(), texel, clip), m, r, {0, 0, 1, 1}, color);
      return;
    }
    const Texture2D& texture = *sprite->texture();
    const auto tw = static_cast<float>(texture.width()), th = static_cast<float>(texture.height());
    const Rect s = sprite->rect();
    // The sprite's pixels as a share of its texture: (64, 0, 32, 32) in a 128 x 64 texture gives
    // (0.5, 0, 0.25, 0.5).
    const Rect uv{s.x / tw, s.y / th, s.width / tw, s.height / th};
    const Drawing::State state = StateFor(image, drawing_.Texture(sprite->texture()), TexelSize(&texture), clip);
    // The border is x left, y bottom, z right, w top, in texture pixels.
    const Vector4 b = sprite->border;
    if (image.type != ImageType::Sliced || (b.x == 0 && b.y == 0 && b.z == 0 && b.w == 0)) {
      Quad(state, m, r, uv, color);
      return;
    }
    // Borders in canvas units: a sprite pixel is 100 / pixelsPerUnit of them.
    const float unit = 100 / sprite->pixelsPerUnit();
    float left = b.x * unit, bottom = b.y * unit, right = b.z * unit, top = b.w * unit;
    // Borders wider than the image are shrunk in proportion instead of overlapping: left 30 and
    // right 10 in width 20 give k 0.5, so 15 and 5, with no middle left. The test for a sum above
    // 0 keeps a negative width from causing a division by zero.
    if (left + right > r.width && left + right > 0) {
      const float k = r.width / (left + right);
      left *= k, right *= k;
    }
    if (bottom + top > r.height && bottom + top > 0) {
      const float k = r.height / (bottom + top);
      bottom *= k, top *= k;
    }
    const float xs[4] = {r.xMin(), r.xMin() + left, r.xMax() - right, r.xMax()};
    const float ys[4] = {r.yMin(), r.yMin() + bottom, r.yMax() - top, r.yMax()};
    // Texture cuts use the unscaled border, so a shrunk border is squeezed, not cropped.
    const float us[4] = {uv.xMin(), (s.x + b.x) / tw, (s.x + s.width - b.z) / tw, uv.xMax()};
    const float vs[4] = {uv.yMin(), (s.y + b.y) / th, (s.y + s.height - b.w) / th, uv.yMax()};
    // Nine cells, bottom row first: corners keep their size, edges stretch along one axis and the
    // middle along both.
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        Quad(state, m, {xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]},
             {us[column], vs[row], us[column + 1] - us[column], vs[row + 1] - vs[row]}, color);
  }

  void DrawRawImage(const RawImage& image, Rect r, const Matrix4x4& m, std::optional<PixelRect> clip) {
    Vector4 texel = TexelSize(image.texture.get());
    // The graphic's own texture comes first, then a render texture in its material, then white.
    // texel already holds the fallback, and MainRenderTexture replaces it when it finds a picture.
    GLuint texture = image.texture ? drawing_.Texture(image.texture) : MainRenderTexture(image.material.get(), texel);
    if (!texture) texture = drawing_.WhiteTexture();
    Quad(StateFor(image, texture, texel, clip), m, r, image.uvRect, ToColor32(image.color));
  }

  // A graphic's own mesh, from its rectangle's local space.
  void DrawMesh(const MaskableGraphic& graphic, const Matrix4x4& m, std::optional<PixelRect> clip) {
    const VertexHelper& mesh = graphic.mesh();
    if (mesh.indices.empty()) return;
    // Vertices are converted one for one and in order, so the graphic's indices can be passed on
    // unchanged. The buffer is a member to spare an allocation per graphic.
    meshVertices_.clear();
    for (const UIVertex& v : mesh.vertices)
      meshVertices_.push_back(At(m.MultiplyPoint3x4(v.position), v.uv.x, v.uv.y, v.color));
    drawing_.AddTriangles(StateFor(graphic, drawing_.WhiteTexture(), {1, 1, 1, 1}, clip), meshVertices_, mesh.indices);
  }

  // The frame's mesh of a label, when the layout pass saw it as it is now.
  const TextMesh& MeshOf(const Text& text, Rect r) {
    auto found = FrameTexts().find(&text);
    if (found != FrameTexts().end()) {
      const LaidOutText& laid = found->second;
      // Only the size is compared, not the rectangle's position, because DrawText adds the
      // lower-left corner itself. The epoch is checked first, since coordinates from before the
      // atlas changed are useless even when the text is the same.
      if (laid.epoch == SharedGlyphAtlas().layoutEpoch() && laid.width == r.width && laid.height == r.height &&
          laid.text == text.text && laid.style == text.style())
        return laid.mesh;
    }
    // Reached for a text the pass did not see, or one that changed since. The entry is filled or
    // replaced, so drawing the same label again, as for a second camera, finds it ready.
    LaidOutText& laid = FrameTexts()[&text];
    laid = {text.text, text.style(), r.width, r.height, 0, {}};
    laid.mesh = LayoutText(laid.style, laid.text, r);
    laid.epoch = SharedGlyphAtlas().layoutEpoch();
    return laid.mesh;
  }

  // One quad per glyph of the laid-out text, from the rectangle's lower-left
  // corner, sampling the glyph atlas's texture.
  void DrawText(const Text& text, Rect r, const Matrix4x4& m, std::optional<PixelRect> clip) {
    if (text.text.empty()) return;
    // The mesh has to come before AtlasTexture: laying it out can add glyphs, and the texture must
    // be brought up to date after that to hold them.
    const TextMesh& mesh = MeshOf(text, r);
    if (mesh.quads.empty()) return;
    const std::shared_ptr<Texture2D>& atlas = AtlasTexture();
    Drawing::State state = StateFor(text, drawing_.Texture(atlas), TexelSize(atlas.get()), clip);
    if (!state.material) state.material = TextMaterial().get();
    const Color32 c = ToColor32(text.color);
    // The quads lie in the rectangle's plane: a corner is the rectangle's
    // lower-left corner plus its x and y along the plane's two axes.
    const Vector3 origin = m.MultiplyPoint3x4({r.xMin(), r.yMin(), 0});
    const Vector3 ax = m.MultiplyVector({1, 0, 0}), ay = m.MultiplyVector({0, 1, 0});
    auto at = [&](float x, float y) { return origin + ax * x + ay * y; };
    glyphCorners_.clear();
    for (const GlyphQuad& q : mesh.quads) {
      // The texture holds the atlas upright (bottom row first), so v turns over.
      const float v0 = 1 - q.v0, v1 = 1 - q.v1;
      glyphCorners_.push_back(At(at(q.x0, q.y0), q.u0, v0, c));
      glyphCorners_.push_back(At(at(q.x1, q.y0), q.u1, v0, c));
      glyphCorners_.push_back(At(at(q.x1, q.y1), q.u1, v1, c));
      glyphCorners_.push_back(At(at(q.x0, q.y1), q.u0, v1, c));
    }
    drawing_.AddQuads(state, glyphCorners_);
  }

  // Each slot's sprite on its posed quad, in slot order; slots of one atlas batch.
  void DrawSkeleton(const SkeletonGraphic& graphic, const Matrix4x4& m, std::optional<PixelRect> clip) {
    const Color32 c = ToColor32(graphic.color);
    for (const SlotPose& slot : graphic.slots()) {
      // A slot without a usable sprite is passed over; the slots after it keep their order.
      if (!slot.sprite || !slot.sprite->isBound()) continue;
      const Texture2D& texture = *slot.sprite->texture();
      const auto tw = static_cast<float>(texture.width()), th = static_cast<float>(texture.height());
      const Rect s = slot.sprite->rect();
      const float u0 = s.xMin() / tw, u1 = s.xMax() / tw, v0 = s.yMin() / th, v1 = s.yMax() / th;
      // These pair with the slot's corners by index, so the corners must run lower left, lower
      // right, upper right, upper left.
      const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
      Vertex corners[4];
      for (size_t i = 0; i < 4; ++i)
        corners[i] = At(m.MultiplyPoint3x4({slot.corners[i].x, slot.corners[i].y, 0}), us[i], vs[i], c);
      drawing_.AddQuad(StateFor(graphic, drawing_.Texture(slot.sprite->texture()), TexelSize(&texture), clip), corners);
    }
  }

  // Held by reference: the pass has to outlive the drawer, so callers keep it in a named local.
  const CanvasPass& pass_;
  Drawing& drawing_;
  std::vector<Vertex> meshVertices_;
  std::vector<Vertex> glyphCorners_;
};

// A root canvas: a canvas not nested in another, on an active object.
std::vector<const Canvas*> RootCanvases() {
  std::vector<const Canvas*> canvases;
  for (SceneObject* root : World::Get().roots())
    for (Canvas* canvas : root->GetBehavioursInChildren<Canvas>())
      if (canvas->isActiveAndEnabled()) {
        const SceneObject* parent = canvas->sceneObject().transform().parent();
        // The search starts at the parent, so that the canvas does not find itself. A nested
        // canvas is left out because Visit reaches its object through the root's tree, and listing
        // it too would draw it twice.
        if (!parent || !parent->GetBehaviourInParent<Canvas>()) canvases.push_back(canvas);
      }
  // Stable, so canvases of equal order keep the order in which the scene lists them.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return canvases;
}

// Lays out the texts of every canvas before any is drawn. When the atlas grew
// or was cleared meanwhile, the texts laid out before that hold stale texture
// coordinates, so all are asked again (the rest answer from the cache); a
// frame whose glyphs overflow even the largest atlas stops after a few rounds.
void LayOutFrameTexts() {
  constexpr int kRounds = 3;
  FrameTexts().clear();  // labels gone since the last frame
  for (int round = 0; round < kRounds; ++round) {
    // If the first round moves the epoch from 5 to 6, the second starts at 6 and returns when it
    // ends at 6. Should the third round still move it, MeshOf lays out again whatever text holds
    // an older epoch.
    const uint64_t epoch = SharedGlyphAtlas().layoutEpoch();
    for (const Canvas* canvas : RootCanvases()) {
      const RectTransform* rect = canvas->sceneObject().rectTransform();
      CanvasDrawer::LayOutTexts(canvas->sceneObject(), rect ? rect->rect() : Rect{});
    }
    if (SharedGlyphAtlas().layoutEpoch() == epoch) return;
  }
}

Matrix4x4 ScreenOrtho() {
  // One unit is one pixel, with the origin at the lower left: on a screen 1920 wide, x 960 maps to
  // clip x 0. The matrix spans the whole screen whatever the viewport, so a canvas drawn through a
  // camera is fitted into that camera's viewport.
  return Matrix4x4::Ortho(0, static_cast<float>(Device::screenWidth()), 0, static_cast<float>(Device::screenHeight()),
                          -1000, 1000);
}

void DrawSprite(const SpriteRenderer& renderer, const Matrix4x4& toClip) {
  const Sprite* sprite = renderer.sprite && renderer.sprite->isBound() ? renderer.sprite.get() : nullptr;
  if (!sprite) return;
  Drawing& drawing = Drawing::Get();
  const Texture2D& texture = *sprite->texture();
  const Transform& t = renderer.transform();
  const Matrix4x4 m = Matrix4x4::TRS(t.position(), t.rotation(), t.lossyScale());
  const Vector2 size = sprite->size();
  // The rectangle is laid around the pivot, which becomes the object's position: pivot 0.5 and
  // size 2 put the left edge at -1.
  const float x0 = -sprite->pivot().x * size.x, y0 = -sprite->pivot().y * size.y;
  const auto tw = static_cast<float>(texture.width()), th = static_cast<float>(texture.height());
  const Rect s = sprite->rect();
  float u0 = s.x / tw, u1 = (s.x + s.width) / tw, v0 = s.y / th, v1 = (s.y + s.height) / th;
  // Flipping swaps texture coordinates and leaves the corners alone, so a sprite with an
  // off-centre pivot mirrors in place and does not jump to the other side.
  if (renderer.flipX) std::swap(u0, u1);
  if (renderer.flipY) std::swap(v0, v1);
  Drawing::State state;
  state.material = renderer.material.get();
  state.texture = drawing.Texture(sprite->texture());
  state.texelSize = TexelSize(&texture);
  state.matrix = toClip;
  const Color32 c = ToColor32(renderer.color);
  const Vertex corners[4] = {At(m.MultiplyPoint({x0, y0, 0}), u0, v0, c),
                             At(m.MultiplyPoint({x0 + size.x, y0, 0}), u1, v0, c),
                             At(m.MultiplyPoint({x0 + size.x, y0 + size.y, 0}), u1, v1, c),
                             At(m.MultiplyPoint({x0, y0 + size.y, 0}), u0, v1, c)};
  drawing.AddQuad(state, corners);
}

void DrawMesh(const MeshRenderer& renderer, const Matrix4x4& toClip) {
  const Mesh* mesh = renderer.mesh.get();
  if (!mesh || mesh->triangles.empty()) return;
  Drawing& drawing = Drawing::Get();
  const Transform& t = renderer.transform();
  const Matrix4x4 m = Matrix4x4::TRS(t.position(), t.rotation(), t.lossyScale());
  std::vector<Vertex> vertices;
  vertices.reserve(mesh->vertices.size());
  // The vertices go to world space here, so the state's matrix is the camera's alone and does not
  // differ from one mesh to the next.
  for (size_t i = 0; i < mesh->vertices.size(); ++i) {
    const Vector2 uv = i < mesh->uv.size() ? mesh->uv[i] : Vector2{};
    const Color32 c = i < mesh->colors.size() ? mesh->colors[i] : Color32{255, 255, 255, 255};
    vertices.push_back(At(m.MultiplyPoint(mesh->vertices[i]), uv.x, uv.y, c));
  }
  std::shared_ptr<Texture2D> texture = renderer.material ? renderer.material->mainTexture() : nullptr;
  Drawing::State state;
  state.material = renderer.material.get();
  state.texelSize = TexelSize(texture.get());
  // A render texture in the material takes precedence over its main texture and brings its own
  // texel size along.
  state.texture = MainRenderTexture(renderer.material.get(), state.texelSize);
  if (!state.texture) state.texture = drawing.Texture(texture);
  state.matrix = toClip;
  drawing.AddTriangles(state, vertices, mesh->triangles);
}

// What a camera draws in the world, in drawing order.
struct WorldItem {
  int order;
  const Behaviour* item;
};

std::vector<WorldItem> WorldItems(const Camera& camera) {
  std::vector<WorldItem> items;
  auto visible = [&camera](const SceneObject& o) {
    // The range test comes before the shift, since shifting by a negative count or by 32 and more
    // is undefined. A mask of 5 shows layers 0 and 2.
    return o.layer >= 0 && o.layer < 32 && ((static_cast<uint32_t>(camera.cullingMask) >> o.layer) & 1u);
  };
  for (SceneObject* root : World::Get().roots()) {
    for (SpriteRenderer* r : root->GetBehavioursInChildren<SpriteRenderer>())
      if (r->enabled() && visible(r->sceneObject())) items.push_back({r->sortingOrder, r});
    for (MeshRenderer* r : root->GetBehavioursInChildren<MeshRenderer>())
      if (r->enabled() && visible(r->sceneObject())) items.push_back({r->sortingOrder, r});
  }
  for (const Canvas* canvas : RootCanvases())
    if (canvas->renderMode == RenderMode::WorldSpace && visible(canvas->sceneObject()))
      items.push_back({canvas->sortingOrder, canvas});
  // The stable sort settles ties by the order of collection: within one root sprites come before
  // meshes, and canvases come after everything else of the same order.
  std::stable_sort(items.begin(), items.end(), [](const WorldItem& a, const WorldItem& b) { return a.order < b.order; });
  return items;
}

// Each projector's material over the meshes this camera draws that are not on its ignored layers.
void DrawProjections(const Camera& camera, const Matrix4x4& toClip) {
  std::vector<Projector*> projectors;
  for (SceneObject* root : World::Get().roots())
    for (Projector* p : root->GetBehavioursInChildren<Projector>())
      if (p->enabled() && p->material) projectors.push_back(p);
  if (projectors.empty()) return;
  Drawing& drawing = Drawing::Get();
  for (Projector* projector : projectors) {
    const Matrix4x4 m = projector->worldToClipMatrix();
    // The shader takes the dot product of each row with the world position, so the matrix is
    // handed over row by row although it is stored by column.
    for (int row = 0; row < 4; ++row)
      projector->material->SetVector("_ProjectorRow" + std::to_string(row),
                                     {m.at(row, 0), m.at(row, 1), m.at(row, 2), m.at(row, 3)});
    // The camera's own list is used again, so a mesh the camera's culling mask hides gets no
    // projection.
    for (const WorldItem& item : WorldItems(camera)) {
      auto* renderer = dynamic_cast<const MeshRenderer*>(item.item);
      if (!renderer || !renderer->mesh || renderer->mesh->triangles.empty()) continue;
      const int layer = renderer->sceneObject().layer;
      if (layer >= 0 && layer < 32 && ((static_cast<uint32_t>(projector->ignoreLayers) >> layer) & 1u)) continue;
      const Transform& t = renderer->transform();
      const Matrix4x4 toWorld = Matrix4x4::TRS(t.position(), t.rotation(), t.lossyScale());
      std::vector<Vertex> vertices;
      vertices.reserve(renderer->mesh->vertices.size());
      for (const Vector3& v : renderer->mesh->vertices)
        vertices.push_back(At(toWorld.MultiplyPoint(v), 0, 0, {255, 255, 255, 255}));
      Drawing::State state;
      state.material = projector->material.get();
      state.texelSize = TexelSize(nullptr);
      state.texture = MainRenderTexture(state.material, state.texelSize);
      if (!state.texture) state.texture = drawing.Texture(projector->material->mainTexture());
      state.matrix = toClip;
      drawing.AddTriangles(state, vertices, renderer->mesh->triangles);
    }
  }
}

void Clear(const Camera& camera, PixelRect viewport) {
  // What is still queued has to reach the target before the clear, or it would appear on top of
  // the cleared area afterwards.
  Drawing::Get().Flush();
  GLbitfield mask = 0;
  switch (camera.clearFlags) {
    case CameraClearFlags::Skybox:
    // A skybox clears to the background colour just like a solid colour.
    case CameraClearFlags::SolidColor:
      mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
      break;
    case CameraClearFlags::Depth:
      mask = GL_DEPTH_BUFFER_BIT;
      break;
    case CameraClearFlags::Nothing:
      return;
  }
  const Color c = camera.backgroundColor;
  glClearColor(c.r, c.g, c.b, c.a);
  // glClear ignores the viewport and obeys the scissor, so this confines the clear to the camera's
  // part of the target.
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport.x, viewport.y, viewport.width, viewport.height);
  glClear(mask);
  glDisable(GL_SCISSOR_TEST);
}

PixelRect ToPixels(Rect r) {
  // Truncates toward zero, each value by itself: x 10.6 and width 20.6 become 10 and 20.
  return {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)};
}

// Draws one camera in the order world items, projections, its screen canvases, image effects. It
// returns without drawing when the target has no framebuffer or the viewport is empty.
void DrawCamera(Camera& camera) {
  GraphicsContext* context = GraphicsContext::Current();
  Drawing& drawing = Drawing::Get();
  RenderTexture* target = camera.targetTexture.get();
  GLuint framebuffer = context->screenFramebuffer();
  if (target) {
    framebuffer = target->framebuffer();
    if (!framebuffer) return;
  }
  // Collected before anything is bound, since having an effect decides where the camera draws:
  // into a temporary picture in place of its target.
  std::vector<ImageEffect*> effects;
  for (ImageEffect* effect : camera.sceneObject().GetBehaviours<ImageEffect>())
    if (effect->enabled()) effects.push_back(effect);

  PixelRect viewport = ToPixels(camera.pixelRect());
  if (viewport.width <= 0 || viewport.height <= 0) return;
  std::shared_ptr<RenderTexture> picture;
  if (!effects.empty()) {
    // As large as the whole target, not just the viewport, so the viewport's coordinates hold in
    // the picture too.
    picture = RenderTexture::GetTemporary(camera.targetWidth(), camera.targetHeight(), 24);
    if (!picture || !picture->framebuffer()) return;
    framebuffer = picture->framebuffer();
  }
  drawing.BindTarget(framebuffer, viewport);
  Clear(camera, viewport);

  const Matrix4x4 toClip = camera.projectionMatrix() * camera.worldToCameraMatrix();
  const CanvasPass worldPass{toClip, viewport};
  for (const WorldItem& item : WorldItems(camera)) {
    if (auto* sprite = dynamic_cast<const SpriteRenderer*>(item.item))
      DrawSprite(*sprite, toClip);
    else if (auto* mesh = dynamic_cast<const MeshRenderer*>(item.item))
      DrawMesh(*mesh, toClip);
    else if (auto* canvas = dynamic_cast<const Canvas*>(item.item))
      CanvasDrawer(worldPass).Draw(*canvas);
  }
  // After all world items, so that projections land on top of them, and before the camera's
  // canvases, which stay free of them.
  DrawProjections(camera, toClip);
  const CanvasPass screenPass{ScreenOrtho(), viewport};
  for (const Canvas* canvas : RootCanvases())
    if (canvas->renderMode == RenderMode::ScreenSpaceCamera && canvas->worldCamera.get() == &camera)
      CanvasDrawer(screenPass).Draw(*canvas);
  // The effects read the picture next, so everything queued must be in it by now.
  drawing.Flush();

  if (!picture) return;
  std::shared_ptr<RenderTexture> source = picture;
  // Each effect reads the previous one's result. With three effects the path is picture, first
  // temporary, second temporary, target; the target is null for a camera that draws on the screen.
  for (size_t i = 0; i < effects.size(); ++i) {
    const bool last = i + 1 == effects.size();
    std::shared_ptr<RenderTexture> next =
        last ? nullptr : RenderTexture::GetTemporary(source->width(), source->height(), 0);
    try {
      effects[i]->OnRenderImage(*source, last ? target : next.get());
    } catch (const std::exception& error) {
      // A failing effect is logged and the loop goes on, so the sources are still released and
      // later effects still run.
      Log::Error("An image effect on camera '" + camera.name + "' failed: " + error.what());
    }
    // Flushed before the release, because queued drawing may still sample the source, and a
    // released temporary can be handed out again.
    drawing.Flush();
    RenderTexture::ReleaseTemporary(source);
    source = next;
  }
}

}  // namespace

void Renderer::Attach() {
  World::Get().AddFrameHook(FramePhase::Render, [] { RenderFrame(); });
}

bool Renderer::available() { return GraphicsContext::Current() != nullptr; }

void Renderer::RenderFrame() {
  GraphicsContext* context = GraphicsContext::Current();
  // Without a context nothing is drawn and lastFrame keeps its earlier figures.
  if (!context) return;
  const auto start = std::chrono::steady_clock::now();
  Drawing& drawing = Drawing::Get();
  drawing.stats() = {};
  // Resized before anything is laid out or bound, because ScreenOrtho works with the device's size
  // and the screen rectangle below with the context's.
  if (context->screenWidth() != Device::screenWidth() || context->screenHeight() != Device::screenHeight()) {
    std::string error;
    if (!context->ResizeScreen(Device::screenWidth(), Device::screenHeight(), error))
      Log::Error("The screen cannot be resized: " + error);
  }
  const PixelRect screen{0, 0, context->screenWidth(), context->screenHeight()};
  drawing.BindTarget(context->screenFramebuffer(), screen);
  // With no depth test, drawing order alone decides what covers what; with no culling, quads
  // mirrored by a negative scale still show.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  // The whole screen starts black, since cameras may cover only part of it or clear nothing.
  glClear(GL_COLOR_BUFFER_BIT);

  LayOutFrameTexts();
  for (Camera* camera : Camera::allCameras()) DrawCamera(*camera);

  // Cameras can leave another framebuffer or a smaller viewport bound, so the screen is bound
  // again for the overlay.
  drawing.BindTarget(context->screenFramebuffer(), screen);
  const CanvasPass overlay{ScreenOrtho(), screen};
  for (const Canvas* canvas : RootCanvases()) {
    // A canvas meant for a camera falls back to the overlay when that camera is missing or
    // inactive, so it does not vanish. The rest of the camera canvases were drawn in DrawCamera.
    const bool onCamera = canvas->renderMode == RenderMode::ScreenSpaceCamera && canvas->worldCamera &&
                          canvas->worldCamera->isActiveAndEnabled();
    if (canvas->renderMode != RenderMode::WorldSpace && !onCamera) CanvasDrawer(overlay).Draw(*canvas);
  }
  drawing.Flush();
  // Stopped after the last flush and before Present, so waiting for the display is not counted.
  drawing.stats().submitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  context->Present();
  LastFrame() = drawing.stats();
  drawing.Sweep();
  RenderTexture::SweepTemporaries();
}

void Renderer::Render(Camera& camera) {
  if (!GraphicsContext::Current()) return;
  // The table may be empty or hold an earlier state of the labels, so layout runs anew for this
  // one camera. Nothing is presented and the frame's figures are not reset.
  LayOutFrameTexts();
  DrawCamera(camera);
  Drawing::Get().Flush();
}

// A reference to the one stored record: the next frame overwrites it, so copy it to keep it.
const RenderStats& Renderer::lastFrame() { return LastFrame(); }

std::shared_ptr<Texture2D> Renderer::CaptureScreen() {
  GraphicsContext* context = GraphicsContext::Current();
  if (!context) return nullptr;
  auto texture = Texture2D::Create(context->screenWidth(), context->screenHeight(), TextureFormat::RGBA32);
  if (!texture) return nullptr;
  // The one read-back there is: ReadPixels, here from the screen.
  RenderTexture* active = RenderTexture::active();
  // With no active render texture, ReadPixels takes the screen; the previous one is put back
  // afterwards so that the caller's state is unchanged.
  RenderTexture::SetActive(nullptr);
  texture->ReadPixels({0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())}, 0, 0);
  RenderTexture::SetActive(active);
  return texture;
}

bool Renderer::WritePng(const Texture2D& texture, const std::string& path) {
  // An empty result is how the encoder reports failure; it is logged and nothing is written.
  const std::vector<uint8_t> png = EncodeToPNG(texture);
  if (png.empty()) {
    Log::Error("The picture for '" + path + "' cannot be encoded as PNG");
    return false;
  }
  try {
    WriteFileAtomically(path, png);
  } catch (const std::system_error& error) {
    Log::Error("The picture cannot be written: " + std::string(error.what()));
    return false;
  }
  return true;
}

}  // namespace Engine
