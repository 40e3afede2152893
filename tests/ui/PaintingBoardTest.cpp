// The painting board: strokes painted with the pointer, drawn by the renderer
// and read back from the GPU.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectMask2D.h"
#include "tests/support/RenderTest.h"
#include "ui/PaintingBoard.h"

namespace Velmora::UI {
namespace {

using Engine::Color32;
using Engine::Input;
using Engine::InputEvent;
using Engine::SceneObject;
using Engine::Vector2;

constexpr Color32 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

// A 64 x 48 screen cleared to blue, an overlay canvas, and a board over all of it.
class PaintingBoardTest : public Engine::Testing::RenderTest {
 protected:
  PaintingBoardTest() {
    auto& camera = SceneObject::Create("Camera").AddBehaviour<Engine::Camera>();
    camera.clearFlags = Engine::CameraClearFlags::SolidColor;
    camera.backgroundColor = {0, 0, 1, 1};
    SceneObject& canvasObject = SceneObject::Create("Canvas");
    canvasObject.AddRectTransform();
    canvasObject.AddBehaviour<Engine::Canvas>();
    boardObject = &SceneObject::Create("Board", &canvasObject);
    boardObject->AddRectTransform().sizeDelta = {64, 48};
  }
  PaintingBoard& MakeBoard() {
    PaintingBoard& board = boardObject->AddBehaviour<PaintingBoard>();
    board.tint = {1, 0, 0, 1};
    board.thickness = 0.5f;  // 8 units wide
    board.handlePainted = [this] { ++painted; };
    return board;
  }
  static void Post(InputEvent::Kind kind, Vector2 at = {}) {
    InputEvent e;
    e.kind = kind;
    e.position = at;
    Input::Post(e);
  }
  // Presses at `path[0]`, is at each point of `path` for one frame, then releases there.
  static void Stroke(const std::vector<Vector2>& path) {
    Post(InputEvent::Kind::MouseMoved, path[0]);
    Post(InputEvent::Kind::MouseDown);
    Step();
    for (size_t i = 1; i < path.size(); ++i) {
      Post(InputEvent::Kind::MouseMoved, path[i]);
      Step();
    }
    Post(InputEvent::Kind::MouseUp);
    Step();
  }
  static size_t Quads(const PaintingBoard& board) { return board.mesh().vertices.size() / 4; }

  SceneObject* boardObject;
  int painted = 0;
};

TEST_F(PaintingBoardTest, AStrokeIsDrawnAsOneQuadPerPairOfPointsAndTheScriptIsToldWhenItEnds) {
  PaintingBoard& board = MakeBoard();
  Step();
  // Ten frames held along the middle row, from x 8 to x 53.
  std::vector<Vector2> path;
  for (int i = 0; i < 10; ++i) path.push_back({8.0f + 5.0f * static_cast<float>(i), 24});
  Stroke(path);
  EXPECT_EQ(board.points().size(), 10u);
  EXPECT_EQ(board.points().front(), (Vector2{-24, 0}));
  EXPECT_EQ(board.points().back(), (Vector2{21, 0}));
  EXPECT_EQ(Quads(board), 9u);
  EXPECT_EQ(painted, 1);
  EXPECT_FALSE(board.isDown());

  auto picture = Frame();
  EXPECT_TRUE(Engine::Testing::Near(kRed, PixelAt(*picture, 10, 24)));
  EXPECT_TRUE(Engine::Testing::Near(kRed, PixelAt(*picture, 50, 21)));  // 4 units either side of the line
  EXPECT_TRUE(Engine::Testing::Near(kBlue, PixelAt(*picture, 30, 30)));
  EXPECT_TRUE(Engine::Testing::Near(kBlue, PixelAt(*picture, 58, 24)));  // past the last point

  // One chance: a second stroke starts only after Erase.
  Stroke({{10, 10}, {50, 10}});
  EXPECT_EQ(board.points().size(), 10u);
  EXPECT_EQ(painted, 1);
  board.Erase();
  EXPECT_EQ(Quads(board), 0u);
  Stroke({{32, 4}, {32, 44}});
  EXPECT_EQ(board.points().size(), 2u);
  picture = Frame();
  EXPECT_TRUE(Engine::Testing::Near(kBlue, PixelAt(*picture, 10, 24))) << "the first stroke is gone";
  EXPECT_TRUE(Engine::Testing::Near(kRed, PixelAt(*picture, 32, 24)));
}

TEST_F(PaintingBoardTest, ATapAndAHeldFingerDrawNothing) {
  PaintingBoard& board = MakeBoard();
  Step();
  Stroke({{20, 20}});
  EXPECT_EQ(board.points().size(), 1u);
  EXPECT_EQ(Quads(board), 0u);
  EXPECT_EQ(painted, 1);
  // Holding one point, the board still takes a stroke; a finger that does not move adds equal points.
  Stroke({{20, 20}, {20, 20}, {20, 20}});
  EXPECT_EQ(board.points().size(), 4u);
  EXPECT_EQ(Quads(board), 0u);
  EXPECT_EQ(painted, 2);
  auto picture = Frame();
  EXPECT_TRUE(Engine::Testing::Near(kBlue, PixelAt(*picture, 20, 20)));
}

TEST_F(PaintingBoardTest, TheThicknessSetsTheWidthAndTheMaskClipsTheStroke) {
  struct Case {
    float thickness;
    size_t quads;
    float halfWidth;
  } cases[] = {{2, 1, 1}, {4, 1, 0.5f}, {0.5f, 1, 4}, {0, 0, 0}};
  for (const Case& c : cases) {
    PaintingBoard& board = MakeBoard();
    board.thickness = c.thickness;
    board.AddPoint({0, 0});
    board.AddPoint({10, 0});
    ASSERT_EQ(Quads(board), c.quads) << c.thickness;
    if (c.quads) {
      const auto& v = board.mesh().vertices;
      EXPECT_FLOAT_EQ(v[0].position.y, c.halfWidth) << c.thickness;
      EXPECT_FLOAT_EQ(v[2].position.y, -c.halfWidth) << c.thickness;
      EXPECT_EQ(v[0].color, kRed);
      EXPECT_EQ(board.mesh().indices, (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
    }
    Engine::Destroy(board);
    Step();
  }

  // Under a mask over the left half of the screen, only that half of a stroke shows.
  boardObject->AddBehaviour<Engine::RectMask2D>();
  boardObject->rectTransform()->sizeDelta = {32, 48};
  boardObject->rectTransform()->anchoredPosition = {-16, 0};
  PaintingBoard& board = MakeBoard();
  board.AddPoint({-24, 0});
  board.AddPoint({24, 0});
  auto picture = Frame();
  EXPECT_TRUE(Engine::Testing::Near(kRed, PixelAt(*picture, 10, 24)));
  EXPECT_TRUE(Engine::Testing::Near(kBlue, PixelAt(*picture, 36, 24))) << "the stroke reaches x 40, the mask 32";
}

TEST_F(PaintingBoardTest, PointsAreInCanvasUnitsFromTheScreenCentre) {
  // 1080 x 1920 with the canvas scaled by 2: (540, 960) is the origin, (740, 960) is 100 units right.
  Engine::Device::setScreenWidth(1080);
  Engine::Device::setScreenHeight(1920);
  SceneObject::Find("Canvas")->AddBehaviour<Engine::CanvasScaler>().scaleFactor = 2;
  PaintingBoard& board = MakeBoard();
  Step();
  Stroke({{540, 960}, {740, 960}});
  EXPECT_EQ(board.points(), (std::vector<Vector2>{{0, 0}, {100, 0}}));
}

TEST_F(PaintingBoardTest, AHandlerThatThrowsIsLoggedAndTheBoardGoesOn) {
  PaintingBoard& board = MakeBoard();
  board.onlyOneChance = false;
  board.handlePainted = [] { throw std::runtime_error("cannot save the drawing"); };
  Step();
  Stroke({{10, 10}, {20, 10}});
  EXPECT_NE(log.Text().find("cannot save the drawing"), std::string::npos) << log.Text();
  Stroke({{10, 30}, {20, 30}});
  EXPECT_EQ(board.points().size(), 4u) << "without onlyOneChance the next stroke goes on";
}

}  // namespace
}  // namespace Velmora::UI
