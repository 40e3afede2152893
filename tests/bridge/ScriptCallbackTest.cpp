// Script callbacks as host code calls them: std::functions over a script's
// lambdas, with the host's C++ arguments, and their errors under Chief.
#include <gtest/gtest.h>
#include <mono/metadata/mono-gc.h>

#include "base/Chief.h"
#include "bridge/Register.h"
#include "bridge/ScriptCallback.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/InvocationContext.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora {
namespace {

using Engine::LogLevel;
using Engine::ScriptObject;

class ScriptCallbackTest : public Engine::Testing::EngineTest {
 protected:
  ScriptCallbackTest() : scripts(Testing::LoadTestScript("CallbackScripts")) {
    Engine::ScriptDomain& domain = *Engine::ScriptDomain::Get();
    App::Register::Base(domain);
    App::Register::Comparison(domain);
    App::Register::Events(domain);
    App::Register::Tweens(domain);
    App::Register::WebSockets(domain);
    Probe("Reset", "");  // the script's state outlives a test in one process
    log.Clear();         // the runtime's start-up line
  }

  // Probe.<method>(text): a callback by name, a new script object.
  ScriptObject Probe(const char* method, std::string_view text) {
    return Velmora::Testing::CallWithText(scripts, "CallbackScripts.Probe", method, text);
  }
  MonoObject* Callback(std::string_view name) { return held.emplace_back(Probe("Get", name)).get(); }
  std::string Seen() {
    Engine::InvocationContext call(scripts.GetType("CallbackScripts.Probe")->GetMethod("Seen", 0));
    return call.Invoke().value_or(ScriptObject()).AsString();
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (const auto& line : log.lines())
      if (line.level == LogLevel::Error) errors.push_back(line.text);
    return errors;
  }

  Engine::ScriptAssembly scripts;
  std::vector<ScriptObject> held;
};

TEST_F(ScriptCallbackTest, TheHostsArgumentsReachTheScriptLambda) {
  Engine::SceneObject& item = Engine::SceneObject::Create("ShopItem");
  Engine::SceneObject& doomed = Engine::SceneObject::Create("Doomed");
  Engine::Destroy(doomed);
  ScriptObject socket = Probe("NewSocket", "ws://play.test/live");
  std::shared_ptr<Engine::Texture2D> texture = Engine::Texture2D::Create(2, 2, Engine::TextureFormat::RGBA32);
  texture->name = "Banner";
  struct Case {
    const char* callback;
    std::function<void(MonoObject*)> call;
    std::string seen;
  } cases[] = {
      {"int, scene object", [&](MonoObject* d) { ScriptCallback<void(int32_t, Engine::SceneObject*)>(d)(3, &item); },
       "3 ShopItem"},
      {"int, scene object",
       [&](MonoObject* d) { ScriptCallback<void(int32_t, Engine::Ref<Engine::SceneObject>)>(d)(-1, &doomed); },
       "-1 null"},
      {"scene object, text, text",
       [&](MonoObject* d) {
         ScriptCallback<void(Engine::SceneObject*, const std::string&, const std::string&)>(d)(&item, "click", "{x}");
       },
       "ShopItem click {x}"},
      {"texture", [&](MonoObject* d) { ScriptCallback<void(const std::shared_ptr<Engine::Texture2D>&)>(d)(texture); },
       "Banner"},
      {"byte array",
       [&](MonoObject* d) {
         ScriptCallback<void(const std::vector<uint8_t>&)>(d)({1, 2, 255});
       },
       "1,2,255"},
      {"float32", [&](MonoObject* d) { ScriptCallback<void(float)>(d)(0.375f); }, "0.375"},
      {"text", [&](MonoObject* d) { ScriptCallback<void(const std::string&)>(d)("grüße"); }, "grüße"},
      {"2D vector",
       [&](MonoObject* d) {
         ScriptCallback<void(Engine::Vector2)>(d)({1.5f, -2});
       },
       "(1.5, -2)"},
      {"3D vector",
       [&](MonoObject* d) {
         ScriptCallback<void(const Engine::Vector3&)>(d)({1, 2, 3.25f});
       },
       "(1, 2, 3.25)"},
      {"colour",
       [&](MonoObject* d) {
         ScriptCallback<void(Engine::Color)>(d)({0.5f, 0.25f, 1, 0});
       },
       "RGBA(0.5, 0.25, 1, 0)"},
      {"any object", [&](MonoObject* d) { ScriptCallback<void(Engine::SceneObject&)>(d)(item); }, "ShopItem"},
      {"socket, code, text",
       [&](MonoObject* d) { ScriptCallback<void(ScriptObject, uint16_t, std::string)>(d)(socket, 1001, "going away"); },
       "WebSocket(ws://play.test/live) 1001 going away"},
  };
  for (const Case& c : cases) {
    c.call(Callback(c.callback));
    EXPECT_EQ(Seen(), c.seen) << c.callback;
  }
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(ScriptCallbackTest, AFunctionsResultComesBackToTheHost) {
  EXPECT_EQ(ScriptCallback<Engine::Color()>(Callback("get colour"))(), (Engine::Color{0.25f, 0.5f, 0.75f, 0.125f}));
  auto compare = ScriptCallback<int32_t(const std::string&, const std::string&)>(Callback("compare texts"));
  EXPECT_GT(compare("b", "a"), 0);
  EXPECT_EQ(compare("a", "a"), 0);
  EXPECT_EQ(Seen(), "a a");

  try {
    ScriptCallback<float()>(Callback("get colour"))();
    ADD_FAILURE() << "a float was read from a Color";
  } catch (const Engine::ScriptError& error) {
    EXPECT_EQ(error.message, "Func<Velmora.Engine.Color> does not return a float as the host expects");
  }
}

TEST_F(ScriptCallbackTest, AnUnregisteredSignatureIsAnErrorNamingIt) {
  auto flag = ScriptCallback<void(bool)>(Callback("bool"));
  try {
    flag(true);
    ADD_FAILURE() << "the call went through";
  } catch (const Engine::ScriptError& error) {
    EXPECT_EQ(error.message, "no adaptor is registered for the callback signature Action<bool>");
  }
  EXPECT_EQ(Seen(), "");
}

TEST_F(ScriptCallbackTest, ARaisingCallbackUnderChiefLogsItsArgumentsThenItsFullText) {
  Engine::SceneObject& item = Engine::SceneObject::Create("T");
  Chief::Invoke(ScriptCallback<void(int32_t, Engine::SceneObject*)>(Callback("raising")), 3, &item);
  std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 2u) << log.Text();
  EXPECT_EQ(errors[0], "Invoke(2) ERROR!\n3\nT");
  EXPECT_EQ(errors[1].rfind("System.InvalidOperationException: cannot pick 3", 0), 0u) << errors[1];
  EXPECT_NE(errors[1].find("CallbackScripts.Probe"), std::string::npos) << errors[1];  // the managed stack
}

TEST_F(ScriptCallbackTest, ANullDelegateGivesAnEmptyFunction) {
  auto none = ScriptCallback<void(int32_t, Engine::SceneObject*)>(nullptr);
  EXPECT_FALSE(none);
  Chief::Invoke(none, 1, nullptr);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(ScriptCallbackTest, AHeldCallbackSurvivesCollections) {
  std::function<void(int32_t)> kept;
  {
    auto callback = ScriptCallback<void(int32_t)>(Probe("Get", "collecting").get());
    kept = callback;  // the copy shares the delegate
  }
  for (int i = 0; i < 3; ++i) mono_gc_collect(mono_gc_max_generation());
  kept(7);  // collects again inside the script
  EXPECT_EQ(Seen(), "kept 7");
  kept(8);
  EXPECT_EQ(Seen(), "kept 8");
}

}  // namespace
}  // namespace Velmora
