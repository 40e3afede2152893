/*
 * Checks the behaviours that move things by touch, gyroscope or script: one pans and zooms its own
 * object, one turns the main camera, and one shifts a layer by the turning one's angles. Gestures
 * are written as lines of an input file, played frame by frame, and the resulting position or
 * angle is compared with a worked value. Table tests reset the world before each row so that frame
 * numbers and objects start over. Damping is chosen so that targets are reached within a frame,
 * which keeps the expected numbers exact.
 */
#include "support/Movers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/input/Input.h"
#include "engine/input/InputFile.h"
#include "engine/platform/Settings.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "support/CameraEffects.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora::Support {
namespace {

using namespace Engine;

// Frames of 1/8 s; "Mouse X"/"Mouse Y" are the pointer's movement in pixels times 0.1.
class MoversTest : public Engine::Testing::EngineTest {
 protected:
  // The tables below depend on this value: a drag of 100 pixels counts as 10 units. A constructor
  // cannot use ASSERT, hence EXPECT.
  MoversTest() { EXPECT_FLOAT_EQ(Settings::Current().mouseAxisSensitivity, 0.1f); }

  // Feeds the input file for 16 frames (every action here is over by then).
  void Play(const std::string& lines) {
    // A failed ASSERT leaves only this helper, not the test that called it. The source is removed
    // at the end so that it feeds nothing after this run.
    auto file = InputFile::Parse(lines, "input.jsonl");
    ASSERT_TRUE(file) << file.error();
    std::shared_ptr<InputFile> input = std::move(file.value());
    Input::AddSource(input);
    Step(16);
    EXPECT_TRUE(input->finished());
    Input::RemoveSource(*input);
  }

  // Each case of a table in a world of its own: frames of the input file count from its first frame.
  static void Fresh() { World::Reset(std::make_unique<SteppingClock>(kFrame)); }

  // Moving3D is never handed this camera, yet turns it; the tag marks it as the main one.
  static Camera& MainCamera() {
    SceneObject& object = SceneObject::Create("Camera");
    object.tag = "MainCamera";
    return object.AddBehaviour<Camera>();
  }
};

// One finger goes from (300, 300) by dx and dy, spread over the given frames. The tests look only
// at the end result, so the total movement is what counts.
std::string Drag(float dx, float dy, int frames = 4) {
  return "{\"frame\": 1, \"drag\": {\"from\": [300, 300], \"to\": [" + std::to_string(300 + dx) + ", " +
         std::to_string(300 + dy) + "], \"frames\": " + std::to_string(frames) + ", \"id\": 0}}\n";
}

struct Pan {
  float dx, dy;  // pixels
  float x, depth;
};

TEST_F(MoversTest, AOneFingerDragPansWithinTheLimits) {
  // Anchored at (0, 10, -10): the depth target starts at -10, within [-32, 0].
  for (const Pan& c : {Pan{100, 0, 10, -10}, Pan{400, 0, 32, -10}, Pan{-50, 0, -5, -10}, Pan{0, 50, 0, -5},
                       Pan{0, 200, 0, 0}, Pan{0, -300, 0, -32}}) {
    Fresh();
    SceneObject& object = SceneObject::Create("Mover");
    object.transform().localPosition = {0, 10, -10};
    auto& mover = object.AddBehaviour<Moving2D>();
    mover.damping = 0;
    Play(Drag(c.dx, c.dy));
    const Vector3 at = object.transform().localPosition;
    EXPECT_NEAR(at.x, c.x, 1e-4) << c.dx << ", " << c.dy;
    EXPECT_NEAR(at.y, 10, 1e-4);
    EXPECT_NEAR(at.z, c.depth, 1e-4) << c.dx << ", " << c.dy;
  }
}

TEST_F(MoversTest, MoveZoomsRaisingTheObjectAndMovingItBackByTheSameAmount) {
  SceneObject& object = SceneObject::Create("Mover");
  object.transform().localPosition = {0, 10, -10};
  auto& mover = object.AddBehaviour<Moving2D>();
  mover.damping = 0;
  mover.moveZ = true;
  // Zoom reaches 2 and the object goes from (10, -10) to (20, -20) in height and depth, 10 units
  // each way. With damping 0 a single Step is enough to arrive.
  mover.Move(0, 0, 1);
  Step();
  EXPECT_FLOAT_EQ(mover.zoom(), 2);
  EXPECT_EQ(object.transform().localPosition, (Vector3{0, 20, -20}));
  mover.Move(0, 0, 5);  // clamped to max.z
  EXPECT_FLOAT_EQ(mover.zoom(), 2);
}

struct Pinch {
  bool moveZ;
  int spread;  // pixels the second finger moves away (negative: closer) each moving frame
  int frames;
  float zoom;
};

TEST_F(MoversTest, TwoFingersZoomByAFixedStepPerMovingFrame) {
  // From zoom 2 with steps of 0.25: the first moving frame only measures.
  for (const Pinch& c : {Pinch{true, 20, 3, 1.5f}, Pinch{true, 5, 9, 1}, Pinch{true, -20, 3, 2}, Pinch{false, 20, 3, 2}}) {
    Fresh();
    SceneObject& object = SceneObject::Create("Mover");
    object.transform().localPosition = {0, 10, -10};
    auto& mover = object.AddBehaviour<Moving2D>();
    mover.damping = 0;
    mover.touchSpeeds = {1, 1, 0.25f};
    // moveZ is on while Move brings zoom to its starting value of 2, and takes the row's own value
    // only afterwards.
    mover.moveZ = true;
    mover.Move(0, 0, 1);
    mover.moveZ = c.moveZ;
    std::string lines = "{\"frame\": 1, \"touch\": {\"id\": 0, \"phase\": \"began\", \"x\": 100, \"y\": 100}}\n"
                        "{\"frame\": 1, \"touch\": {\"id\": 1, \"phase\": \"began\", \"x\": 200, \"y\": 100}}\n";
    // The first finger rests at 100 while the second moves in frames 2 to frames + 1. Both lift
    // one frame later, at frame 11 for the longest row, which is inside the 16 frames that Play
    // steps.
    for (int i = 1; i <= c.frames; ++i)
      lines += "{\"frame\": " + std::to_string(1 + i) + ", \"touch\": {\"id\": 1, \"phase\": \"moved\", \"x\": " +
               std::to_string(200 + i * c.spread) + ", \"y\": 100}}\n";
    for (int id : {0, 1})
      lines += "{\"frame\": " + std::to_string(2 + c.frames) + ", \"touch\": {\"id\": " + std::to_string(id) +
               ", \"phase\": \"ended\", \"x\": 0, \"y\": 0}}\n";
    Play(lines);
    EXPECT_FLOAT_EQ(mover.zoom(), c.zoom) << c.moveZ << " " << c.spread << " " << c.frames;
  }
}

struct Turn {
  float dx;        // drag pixels to the right
  float gyroRate;  // rotation rate around y, radians per second, one sample kept for the whole run
  float yaw;
};

TEST_F(MoversTest, Moving3DTurnsByDragsAndTheGyroscopeWithinTheirLimits) {
  // Damping 8 at 1/8 s frames: the angles reach their targets each frame.
  for (const Turn& c : {Turn{10, 0, -1}, Turn{100, 0, -10}, Turn{-600, 0, 45}, Turn{600, 0, -45}, Turn{0, 2, -1},
                        Turn{0, -4, 1}, Turn{600, 2, -46}}) {
    Fresh();
    Camera& camera = MainCamera();
    auto& mover = SceneObject::Create("Focus").AddBehaviour<Moving3D>();
    mover.damping = 8;
    std::string lines = Drag(c.dx, 0);
    if (c.gyroRate != 0)
      lines += "{\"frame\": 1, \"gyro\": {\"rotationRate\": [0, " + std::to_string(c.gyroRate) + ", 0]}}\n";
    Play(lines);
    EXPECT_TRUE(Input::gyro().enabled);
    EXPECT_NEAR(mover.GetY(), c.yaw, 1e-3) << c.dx << " " << c.gyroRate;
    EXPECT_NEAR(mover.GetX(), 0, 1e-4);
    const Quaternion expected = Quaternion::Euler(0, mover.GetY(), 0);
    const Quaternion actual = camera.transform().rotation();
    EXPECT_NEAR(actual.y, expected.y, 1e-4);
    EXPECT_NEAR(actual.w, expected.w, 1e-4);
  }
}

TEST_F(MoversTest, DOMoveTurnsSmoothlyToAClampedAngleAndSetMovesTheSecondCamera) {
  Camera& camera = MainCamera();
  SceneObject& second = SceneObject::Create("Second");
  auto& mover = SceneObject::Create("Focus").AddBehaviour<Moving3D>();
  mover.gyros = false;
  mover.pre2dCamera = &second;
  Step();
  // A duration of 0 sets the angle during the call and returns a tween that is already over.
  EXPECT_FALSE(mover.DOMoveX(10, 0).IsActive());  // at once, clamped to the pitch limit 0
  EXPECT_FLOAT_EQ(mover.GetX(), 0);
  Tween first = mover.DOMoveY(-30, 1);
  Step(2);
  // One second is 8 frames. After 4 the angle is on its way to 45, and the 5 that follow carry it
  // past the end.
  Tween turn = mover.DOMoveY(90, 1);  // replaces the first, clamped to 45
  EXPECT_FALSE(first.IsActive());
  const float from = mover.GetY();
  Step(4);
  EXPECT_GT(mover.GetY(), from);
  EXPECT_LT(mover.GetY(), 45);
  Step(5);
  EXPECT_FALSE(turn.IsActive());
  EXPECT_FLOAT_EQ(mover.GetY(), 45);
  EXPECT_NEAR(second.transform().position().x, 22.5f, 1e-4);  // 45 degrees x 0.5
  mover.SetY(50);                                              // no clamping
  EXPECT_FLOAT_EQ(mover.GetY(), 50);
  // No Step comes between SetY and this check, so SetY turns the camera itself.
  EXPECT_NEAR(camera.transform().rotation().y, Quaternion::Euler(0, 50, 0).y, 1e-5);
}

TEST_F(MoversTest, ALayerShiftsInProportionToTheMoversAnglesAndItsDepth) {
  // Added before its target exists and checked again at the end, when the mover exists and has
  // turned. It still has not moved, so a mover must be in the scene before the layers that follow
  // it.
  SceneObject& idle = SceneObject::Create("Idle");
  idle.transform().localPosition = {0, 0, 50};
  idle.AddBehaviour<MovingLayer>();  // "Main/Focus" is not there yet: it stays idle
  Step();

  SceneObject& main = SceneObject::Create("Main");
  MainCamera();
  auto& mover = SceneObject::Create("Focus", &main).AddBehaviour<Moving3D>();
  mover.gyros = false;
  SceneObject& layer = SceneObject::Create("Layer");
  layer.transform().localPosition = {1, 2, 50};
  layer.AddBehaviour<MovingLayer>();  // follows "Main/Focus"
  Step();
  mover.SetY(10);
  // SetX does not clamp: DOMoveX would hold pitch at its limit of 0, while here the layer goes
  // down by 4 * 0.5 = 2.
  mover.SetX(-4);
  Step();
  EXPECT_NEAR(layer.transform().localPosition.x, 1 + 5, 1e-4);  // 0.5 units a degree of yaw
  EXPECT_NEAR(layer.transform().localPosition.y, 2 - 2, 1e-4);  // and of pitch
  EXPECT_FLOAT_EQ(layer.transform().localPosition.z, 50);
  EXPECT_EQ(idle.transform().localPosition, (Vector3{0, 0, 50}));
}

TEST_F(MoversTest, AScriptTurnsPansAndFadesThroughTheBehaviours) {
  // The script is given no references to these objects and reaches them by itself. Turn and Fade
  // start changes that run over later frames, so each is followed by enough Steps to finish: 9
  // frames for the turn and 5 for the blur. Pan shows after one Step because damping is 0.
  Engine::ScriptAssembly scripts = Velmora::Testing::LoadTestScript("SceneSupportScripts");
  auto call = [&](const char* method) { return Velmora::Testing::CallWithTexts(scripts, "SceneSupportScripts.Probe", method, {""}); };
  Camera& camera = MainCamera();
  auto& focus = SceneObject::Create("Focus").AddBehaviour<Moving3D>();
  focus.gyros = false;
  auto& blur = camera.sceneObject().AddBehaviour<CameraBlur>();
  SceneObject& object = SceneObject::Create("Mover");
  auto& mover = object.AddBehaviour<Moving2D>();
  mover.damping = 0;
  Step();
  EXPECT_EQ(call("Turn"), "True True 5");
  Step(9);
  EXPECT_FLOAT_EQ(focus.GetY(), 45);
  EXPECT_EQ(call("Fade"), "64 8 True");
  Step(5);
  EXPECT_EQ(blur.GetBlur(), 0);
  EXPECT_EQ(call("Pan"), "False");
  Step();
  EXPECT_EQ(object.transform().localPosition, (Vector3{3, 0, -2}));
}

}  // namespace
}  // namespace Velmora::Support
