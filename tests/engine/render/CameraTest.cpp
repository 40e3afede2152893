/*
 * Checks which cameras the engine lists, in what order, and which one counts as the main camera.
 * The tests build small scenes in code or from JSON text and then query the static functions of
 * Camera, so the outcome depends on every camera alive in the test's world. A camera leaves the
 * list when it is disabled, sits under an inactive object or is destroyed, and the main camera is
 * picked from that same list by tag.
 */
#include "engine/render/Camera.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"

namespace Engine {
namespace {

class CameraTest : public Testing::EngineTest {
 protected:
  static Camera& AddCamera(const char* name, float depth, SceneObject* parent = nullptr) {
    Camera& camera = SceneObject::Create(name, parent).AddBehaviour<Camera>();
    camera.depth = depth;
    return camera;
  }
  static std::vector<std::string> Listed() {
    std::vector<std::string> names;
    for (Camera* camera : Camera::allCameras()) names.push_back(camera->name);
    return names;
  }
};

TEST_F(CameraTest, CamerasAreListedByDepthThenCreationAndOnlyWhileEnabledOnActiveObjects) {
  SceneObject& rig = SceneObject::Create("Rig");
  AddCamera("UI", 10, &rig);
  Camera& world = AddCamera("World", 0);
  Camera& effects = AddCamera("Effects", 10);
  Camera& backdrop = AddCamera("Backdrop", -1);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Backdrop", "World", "UI", "Effects"}));

  // Three ways out of the list, one per camera: the camera is disabled, its parent is inactive, or
  // its object is destroyed.
  effects.SetEnabled(false);
  rig.SetActive(false);
  Destroy(backdrop.sceneObject());  // gone at once, though removed only at the end of the frame
  EXPECT_EQ(Listed(), (std::vector<std::string>{"World"}));

  effects.SetEnabled(true);
  rig.SetActive(true);
  world.depth = 20;
  Step();
  // Effects was enabled again before its rival's parent, yet UI still comes first: ties at depth
  // 10 follow creation, not enabling. World moved last by its new depth alone.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"UI", "Effects", "World"}));
  EXPECT_EQ(Camera::allCamerasCount(), 3);
}

TEST_F(CameraTest, TheMainCameraIsTheFirstListedCameraTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera& late = AddCamera("Late", 5);
  Camera& early = AddCamera("Early", 1);
  AddCamera("Untagged", 0);
  late.sceneObject().tag = "MainCamera";
  EXPECT_EQ(Camera::main(), &late);
  early.sceneObject().tag = "MainCamera";
  // Early was created and tagged later, but depth 1 sorts before depth 5.
  EXPECT_EQ(Camera::main(), &early);
  early.SetEnabled(false);
  EXPECT_EQ(Camera::main(), &late);
}

TEST_F(CameraTest, ACameraFromASceneFileHasItsFields) {
  auto scene = ObjectTemplate::FromText(R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera", "behaviours": [{"type": "Engine.Camera", "fields": {
          "depth": -1, "cullingMask": 32, "clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]}}]},
      {"name": "Odd", "behaviours": [{"type": "Engine.Camera", "fields": {"clearFlags": "Sky"}}]}]})",
                                        "cameras.json");
  ASSERT_NE(scene, nullptr);
  auto roots = scene->Build();
  ASSERT_EQ(roots.size(), 2u);
  // "Sky" names no clear flag, so it costs one error while both objects are still built.
  EXPECT_EQ(log.Count(LogLevel::Error, "clearFlags"), 1) << log.Text();
  Camera* main = Camera::main();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->name, "Main Camera");
  EXPECT_EQ(main->depth, -1.0f);
  EXPECT_EQ(main->cullingMask, 32);
  EXPECT_EQ(main->clearFlags, CameraClearFlags::SolidColor);
  EXPECT_EQ(main->backgroundColor, (Color{0, 0, 0, 1}));
  // The rejected value leaves the field at its default.
  EXPECT_EQ(roots[1]->GetBehaviour<Camera>()->clearFlags, CameraClearFlags::Skybox);
}

}  // namespace
}  // namespace Engine
