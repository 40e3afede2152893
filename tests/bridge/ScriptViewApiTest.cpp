// A view's members as a real C# script compiled against Velmora.dll uses them
// (tests/scripts/ViewApiScripts.cs): trigger subscribers that belong to the
// view, its named objects and controllers, controlled objects, and exit hooks
// that a script attaches to an animator's states.
#include <gtest/gtest.h>

#include <string>

#include "bridge/Register.h"
#include "bridge/ScriptApi.h"
#include "engine/anim/Animator.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/ScriptObject.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"
#include "views/ControlledObject.h"
#include "views/View.h"

namespace Velmora {
namespace {

using Engine::SceneObject;

class ScriptViewApiTest : public Engine::Testing::EngineTest {
 protected:
  ScriptViewApiTest()
      : scripts(Testing::LoadTestScript("ViewApiScripts")), viewObject(SceneObject::Create("Shop")),
        view(viewObject.AddBehaviour<View>()) {
    // The member initializers have already loaded the script assembly when this body runs. With no
    // domain to register into, the step is skipped.
    if (Engine::ScriptDomain* domain = Engine::ScriptDomain::Get()) App::Register::Base(*domain);  // as start-up does
  }
  std::string Call(const char* method) {
    return Testing::CallWithObjects(scripts, "ViewApiScripts.Probe", method, {&viewObject});
  }
  std::string Heard() { return Testing::CallWithObjects(scripts, "ViewApiScripts.Probe", "Heard", {}); }
  Engine::ScriptAssembly scripts;
  SceneObject& viewObject;
  // Declared after viewObject because its initializer adds the behaviour to that object. Members
  // are initialized in declaration order, so swapping the two would use an unbound reference.
  View& view;
};

TEST_F(ScriptViewApiTest, TriggerSubscribersBelongToTheView) {
  SceneObject& sender = SceneObject::Create("Buy", &viewObject);
  // Taken before the script subscribes, so the comparison at the end covers the handles that the
  // subscriptions add.
  const size_t handlesBefore = Engine::ScriptObject::LiveHandleCount();
  EXPECT_EQ(Call("Subscribe"), "subscribed");
  EXPECT_EQ(view.handleTrigger.count(), 2u);
  view.handleTrigger.Raise(&sender, "click", "3");
  EXPECT_EQ(Heard(), "Buy:click:3,second");

  EXPECT_EQ(Call("Unsubscribe"), "unsubscribed") << "through another wrapper of the view";
  EXPECT_EQ(view.handleTrigger.count(), 1u);
  view.handleTrigger.Raise(&sender, "click", "4");
  // What was heard adds up over both raises. The argument "4" is missing because the subscriber
  // that wrote sender, event and argument is the one removed, while the other adds its second
  // "second".
  EXPECT_EQ(Heard(), "Buy:click:3,second,second");

  Engine::Destroy(viewObject);
  Step();
  EXPECT_EQ(Engine::ScriptObject::LiveHandleCount(), handlesBefore) << "the subscriptions go with the view";
}

TEST_F(ScriptViewApiTest, NamedObjectsAreTheViewsList) {
  SceneObject& title = SceneObject::Create("Title", &viewObject);
  SceneObject& gone = SceneObject::Create("Gone", &viewObject);
  SceneObject& deep = SceneObject::Create("Deep", &SceneObject::Create("Panel", &viewObject));
  view.viewObjects = {&title, &gone};
  // No frame runs between this and the script call, so the entry is still in the list and the
  // script reads it as null.
  Engine::Destroy(gone);
  EXPECT_EQ(Call("NamedObjects"), "Title,null|1|Deep");
  // The script's new list replaced the native one: the two entries set above are gone and the one
  // left is the nested object under Panel.
  ASSERT_EQ(view.viewObjects.size(), 1u);
  EXPECT_EQ(view.viewObjects[0].get(), &deep);
}

TEST_F(ScriptViewApiTest, ControllersShowTheirControlledObjects) {
  auto& first = SceneObject::Create("First", &viewObject).AddBehaviour<Support::ControlledObject>();
  auto& second = SceneObject::Create("Second", &viewObject).AddBehaviour<Support::ControlledObject>();
  // An absent list differs from the one a new ControlledObject starts with: the expected text
  // shows Second[null] beside First[default].
  second.SetViewStates(std::nullopt);
  Support::Controller tab;
  tab._state = "default";
  tab.objects = {&first, &second};
  view.controllers = {tab};
  Support::Controller mode;
  mode.name = "mode";
  view.controllers.push_back(mode);
  // The first controller is never given a name here, so "tab" is the name a new Controller has.
  // The second has neither state nor objects, which leaves both sides of its colon empty.
  EXPECT_EQ(Call("Controllers"), "tab=default:First[default] Second[null];mode=:|1");
  EXPECT_EQ(view.controllers[0].GetState(), "bag");
  EXPECT_TRUE(second.sceneObject().activeSelf()) << "shown in one of its states";
  ASSERT_TRUE(second.viewStates());
  EXPECT_EQ(second.viewStates()->size(), 2u);
  EXPECT_TRUE(first.sceneObject().activeSelf()) << "no longer controlled: left as it was";
}

TEST_F(ScriptViewApiTest, AnExitHookAttachedByTheScriptEndsTheView) {
  auto& animator = viewObject.AddBehaviour<Engine::Animator>();
  const int base = animator.AddLayer("Base", "Idle");
  animator.AddState(base, "Idle", 1, true);
  animator.AddState(base, "Close", 0.5f);
  EXPECT_EQ(Call("HookClose"), "True|DoNothing|DestroySceneObject|1|True|0");
  EXPECT_TRUE(log.Contains("Nowhere")) << log.Text();
  // One frame with the hook attached must not end the view. That happens in the LeaveClose call
  // below, when the state is left.
  Step();
  EXPECT_FALSE(view.IsDestroyed()) << "the view stays while its closing state plays";
  EXPECT_EQ(Call("LeaveClose"), "Close|disposed");
  EXPECT_TRUE(view.IsDestroyed()) << "leaving the state ran the script's hook with its changed run type";
}

}  // namespace
}  // namespace Velmora
