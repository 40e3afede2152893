#pragma once
// A painting board: a graphic on which the user draws one stroke with a
// finger. While the primary pointer (the first touch, else the mouse's left
// button) is held, the board takes a point every frame, from the press frame
// on (not on the release frame, and also when the pointer did not move), in
// canvas units from the screen's centre: (pixel − half the screen) ÷ the
// canvas's scale, both read when the board starts. Every pair of consecutive
// points is drawn as one flat quad of `tint`, 4 ÷ `thickness` units wide;
// segments are neither joined nor capped, and a pair of equal points (or a
// thickness of 0) draws nothing. When the pointer lifts, handlePainted is
// called through Chief::Invoke. With `onlyOneChance`, a board holding two or
// more points starts no new stroke until Erase().
//
// The board is meant for a canvas whose origin lies at the screen's centre:
// its points are its mesh's coordinates. The graphic's own colour is not used.
//
// Scene fields: "tint" ([r, g, b, a]), "thickness", "onlyOneChance", and the
// graphic's. Main thread only.

#include <functional>
#include <vector>

#include "engine/scene/Math.h"
#include "engine/ui/MaskableGraphic.h"

namespace Engine {
template <class T>
class TypeBinder;
}

namespace Velmora::UI {

class PaintingBoard : public Engine::MaskableGraphic {
 public:
  static constexpr const char* kTypeName = "Velmora.UI.PaintingBoard";
  static void Bind(Engine::TypeBinder<PaintingBoard>& type);

  std::function<void()> handlePainted;  // a stroke ended
  Engine::Color tint{0, 0, 0, 1};
  float thickness = 2;
  bool onlyOneChance = true;

  // Removes every point.
  void Erase();
  // Appends a point (canvas units from the screen's centre).
  void AddPoint(Engine::Vector2 point);
  const std::vector<Engine::Vector2>& points() const { return points_; }
  bool isDown() const { return isDown_; }

 protected:
  void Start() override;
  void Update() override;
  void OnPopulateMesh(Engine::VertexHelper& mesh) const override;

 private:
  void AddPointerPoint();
  std::vector<Engine::Vector2> points_;
  float screenScale_ = 1;
  float screenOffsetX_ = 0;
  float screenOffsetY_ = 0;
  bool isDown_ = false;
};

}  // namespace Velmora::UI
