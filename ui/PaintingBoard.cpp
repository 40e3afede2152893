#include "ui/PaintingBoard.h"

#include <cmath>

#include "base/Chief.h"
#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Canvas.h"

namespace Velmora::UI {

using Engine::Input;
using Engine::Vector2;

namespace {

bool PointerPressed() {
  if (Input::touchCount() > 0) return Input::GetTouch(0).phase == Engine::TouchPhase::Began;
  return Input::GetMouseButtonDown(0);
}

bool PointerReleased() {
  if (Input::touchCount() > 0) {
    const auto phase = Input::GetTouch(0).phase;
    return phase == Engine::TouchPhase::Ended || phase == Engine::TouchPhase::Canceled;
  }
  return Input::GetMouseButtonUp(0);
}

Vector2 PointerPosition() { return Input::touchCount() > 0 ? Input::GetTouch(0).position : Input::mousePosition(); }

Engine::Color32 ToColor32(Engine::Color c) {
  auto channel = [](float v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255)); };
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

}  // namespace

void PaintingBoard::Bind(Engine::TypeBinder<PaintingBoard>& type) {
  type.Base<Engine::Graphic>()
      .Field("tint", &PaintingBoard::tint)
      .Field("thickness", &PaintingBoard::thickness)
      .Field("onlyOneChance", &PaintingBoard::onlyOneChance);
  type.Method("Erase", &PaintingBoard::Erase);
}

void PaintingBoard::Start() {
  const auto* canvas = sceneObject().GetBehaviourInParent<Engine::Canvas>(true);
  const float scale = canvas ? canvas->sceneObject().transform().localScale.x : 1;
  // A canvas scaled to nothing would put every point at infinity.
  screenScale_ = scale != 0 && std::isfinite(scale) ? scale : 1;
  screenOffsetX_ = static_cast<float>(Engine::Device::screenWidth()) * 0.5f;
  screenOffsetY_ = static_cast<float>(Engine::Device::screenHeight()) * 0.5f;
}

void PaintingBoard::Update() {
  if (isDown_) {
    if (PointerReleased()) {
      isDown_ = false;
      Chief::Invoke(handlePainted);
    }
    if (isDown_) AddPointerPoint();
    return;
  }
  if (onlyOneChance && points_.size() > 1) return;
  if (!PointerPressed()) return;
  isDown_ = true;
  AddPointerPoint();
}

void PaintingBoard::AddPointerPoint() {
  const Vector2 p = PointerPosition();
  AddPoint({(p.x - screenOffsetX_) / screenScale_, (p.y - screenOffsetY_) / screenScale_});
}

void PaintingBoard::Erase() {
  points_.clear();
  SetVerticesDirty();
}

void PaintingBoard::AddPoint(Vector2 point) {
  points_.push_back(point);
  SetVerticesDirty();
}

void PaintingBoard::OnPopulateMesh(Engine::VertexHelper& mesh) const {
  if (points_.size() < 2) return;
  mesh.vertices.reserve((points_.size() - 1) * 4);
  mesh.indices.reserve((points_.size() - 1) * 6);
  const Engine::Color32 color = ToColor32(tint);
  for (size_t i = 1; i < points_.size(); ++i) {
    const Vector2 p0 = points_[i - 1], p1 = points_[i];
    const float dx = p1.x - p0.x, dy = p1.y - p0.y;
    const float f = std::sqrt(dx * dx + dy * dy) * thickness * 0.5f;
    if (f == 0 || !std::isfinite(f)) continue;
    // (-a, b) is perpendicular to the segment and 2 / thickness long.
    const float a = dy / f, b = dx / f;
    const Engine::UIVertex quad[4] = {{{p0.x - a, p0.y + b, 0}, color, {}},
                                      {{p1.x - a, p1.y + b, 0}, color, {}},
                                      {{p1.x + a, p1.y - b, 0}, color, {}},
                                      {{p0.x + a, p0.y - b, 0}, color, {}}};
    mesh.AddUIVertexQuad(quad);
  }
}

}  // namespace Velmora::UI
