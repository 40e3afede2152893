// The engine types of the script API, used from a real C# script compiled
// against Velmora.dll: wrappers, the null test of destroyed objects, trees,
// behaviours found by their C# type, value types by reference, the log.
#include <gtest/gtest.h>

#include "bridge/ScriptApi.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/InvocationContext.h"
#include "engine/script/ScriptThunk.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora {
namespace {

using Engine::SceneObject;
using Engine::ScriptObject;

class ScriptApiTest : public Engine::Testing::EngineTest {
 protected:
  ScriptApiTest() : scripts(Testing::LoadTestScript("ApiScripts")) {}

  std::string Call(const char* method, std::initializer_list<Engine::Object*> args) {
    auto probe = scripts.GetType("ApiScripts.Probe");
    EXPECT_TRUE(probe) << probe.error().message;
    Engine::InvocationContext call(probe->GetMethod(method, static_cast<int>(args.size())));
    for (Engine::Object* arg : args) call.PushObject(ScriptApi::Wrap(arg));
    auto result = call.Invoke();
    if (!result) return "error: " + result.error().fullText;
    return result->AsString();
  }

  Engine::ScriptAssembly scripts;
};

TEST_F(ScriptApiTest, AScriptWalksTheTreeItIsGiven) {
  SceneObject& root = SceneObject::Create("Root");
  SceneObject& panel = SceneObject::Create("Panel", &root);
  SceneObject::Create("Label", &panel);
  SceneObject::Create("Other", &root);
  root.AddBehaviour<Engine::Camera>();
  EXPECT_EQ(Call("Describe", {&root}), "Root children=2 first=Panel found=Label parent=Panel active=True behaviours=1");
}

TEST_F(ScriptApiTest, ADestroyedObjectIsNullInTheScriptAndUsingItRaises) {
  SceneObject& doomed = SceneObject::Create("Doomed");
  EXPECT_EQ(Call("NullTests", {&doomed}),
            "equalsNull=True false=True use=NullReferenceException: the object has been destroyed or was never set");
  EXPECT_TRUE(doomed.IsDestroyed());
}

TEST_F(ScriptApiTest, TwoWrappersOfOneObjectAreEqual) {
  SceneObject& one = SceneObject::Create("One");
  EXPECT_EQ(Call("SameObject", {&one, &one}), "equal=True sameHash=True id=True");
  SceneObject& two = SceneObject::Create("Two");
  EXPECT_EQ(Call("SameObject", {&one, &two}), "equal=False sameHash=False id=False");
}

TEST_F(ScriptApiTest, WrapPicksTheMostDerivedClass) {
  SceneObject& object = SceneObject::Create("Cam");
  auto& camera = object.AddBehaviour<Engine::Camera>();
  EXPECT_EQ(ScriptApi::Wrap(&object).TypeName(), "Velmora.Engine.SceneObject");
  // Camera has no wrapper class of its own yet: it is a Behaviour to a script.
  EXPECT_EQ(ScriptApi::Wrap(&camera).TypeName(), "Velmora.Engine.Behaviour");
  EXPECT_EQ(ScriptApi::Unwrap<Engine::Camera>(ScriptApi::Wrap(&camera).get()), &camera);
  EXPECT_EQ(ScriptApi::Unwrap<SceneObject>(ScriptApi::Wrap(&camera).get()), nullptr);
  EXPECT_FALSE(ScriptApi::Wrap(nullptr));
}

TEST_F(ScriptApiTest, ValueTypesCrossByReference) {
  SceneObject& object = SceneObject::Create("Mover");
  object.transform().localPosition = {1, 2, 3};
  EXPECT_EQ(Call("Move", {&object}), "(2.5, 2, 3)");
  EXPECT_FLOAT_EQ(object.transform().localPosition.x, 2.5f);
}

TEST_F(ScriptApiTest, AScriptBuildsObjectsAndLogs) {
  EXPECT_EQ(Call("Build", {}), "True False");
  SceneObject* built = SceneObject::Find("Built");
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->transform().childCount(), 1);
  EXPECT_TRUE(log.Contains("built Built with 1 child"));
}

TEST_F(ScriptApiTest, BehavioursAreFoundByTheirScriptType) {
  SceneObject& bare = SceneObject::Create("Bare");
  EXPECT_EQ(Call("Behaviours", {&bare}), "none");
  SceneObject& withCamera = SceneObject::Create("WithCamera");
  auto& camera = withCamera.AddBehaviour<Engine::Camera>();
  EXPECT_EQ(Call("Behaviours", {&withCamera}), "WithCamera enabled=False");
  EXPECT_FALSE(camera.enabled());
}

}  // namespace
}  // namespace Velmora
