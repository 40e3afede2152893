// Delegate registration at start-up: after the five operations every callback
// signature the script hands the host is callable, every named callback type
// can be built from its generic callback, and nothing else is callable.
#include <gtest/gtest.h>

#include "bridge/Register.h"
#include "bridge/ScriptApi.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/InvocationContext.h"
#include "engine/script/ScriptDelegate.h"
#include "engine/script/ScriptDelegates.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"

namespace App {
namespace {

using Engine::ScriptDelegate;
using Engine::ScriptDelegates;
using Engine::ScriptObject;
using Engine::ScriptValue;

class RegisterTest : public Engine::Testing::EngineTest {
 protected:
  RegisterTest() : scripts(Velmora::Testing::LoadTestScript("CallbackScripts")), domain(*Engine::ScriptDomain::Get()) {
    Register::Base(domain);
    Register::Comparison(domain);
    Register::Events(domain);
    Register::Tweens(domain);
    Register::WebSockets(domain);
  }

  ScriptObject Probe(const char* method, std::string_view text) {
    return Velmora::Testing::CallWithText(scripts, "CallbackScripts.Probe", method, text);
  }
  ScriptDelegate Callback(std::string_view name) { return ScriptDelegate(Probe("Get", name)); }
  Engine::ScriptType Named(std::string_view name) {
    ScriptObject type = Probe("Named", name);
    return Engine::ScriptType(Velmora::ScriptApi::ClassOfType(type.get()));
  }
  std::string Seen() {
    Engine::InvocationContext call(scripts.GetType("CallbackScripts.Probe")->GetMethod("Seen", 0));
    return call.Invoke().value_or(ScriptObject()).AsString();
  }
  static std::string Text(const ScriptValue& value) {
    if (auto* number = std::get_if<int32_t>(&value)) return std::to_string(*number);
    if (auto* color = std::get_if<Engine::Color>(&value))
      return std::to_string(color->r) + " " + std::to_string(color->a);
    return std::holds_alternative<std::monostate>(value) ? "" : "?";
  }

  Engine::ScriptAssembly scripts;
  Engine::ScriptDomain& domain;
};

TEST_F(RegisterTest, ACallbackOfASignatureNoTableListsCannotBeCalled) {
  Engine::SceneObject& panel = Engine::SceneObject::Create("Panel");
  ScriptObject wrapper = Velmora::ScriptApi::Wrap(&panel);
  ScriptObject socket = Probe("NewSocket", "ws://play.test");
  auto text = [](const char* value) { return ScriptValue(ScriptObject::FromString(value)); };
  struct Case {
    const char* callback;
    std::vector<ScriptValue> arguments;
    std::string signature;
  } cases[] = {
      {"bool", {true}, "Action<bool>"},
      {"scene object, int", {wrapper, int32_t{1}}, "Action<Velmora.Engine.SceneObject, int>"},
      {"int, int", {int32_t{1}, int32_t{2}}, "Action<int, int>"},
      {"text result", {}, "Func<string>"},
      {"compare floats", {1.0f, 2.0f}, "Func<float, float, int>"},
      {"socket, int, text", {socket, int32_t{1000}, text("done")},
       "Action<Velmora.WebSockets.WebSocket, int, string>"},
  };
  for (const Case& c : cases) {
    Probe("Reset", "untouched");
    auto result = Callback(c.callback).Invoke(c.arguments);
    ASSERT_FALSE(result) << c.callback;
    EXPECT_EQ(result.error().message, "no adaptor is registered for the callback signature " + c.signature)
        << c.callback;
    EXPECT_EQ(Seen(), "untouched") << c.callback;
  }
}

TEST_F(RegisterTest, EveryRegisteredSignatureIsCallableFromTheHost) {
  Engine::SceneObject& panel = Engine::SceneObject::Create("Panel");
  ScriptObject wrapper = Velmora::ScriptApi::Wrap(&panel);
  ScriptObject item = Probe("NewItem", "sword");
  ScriptObject socket = Probe("NewSocket", "ws://play.test");
  ScriptObject error = Probe("NewError", "refused");
  auto text = [](const char* value) { return ScriptValue(ScriptObject::FromString(value)); };
  struct Case {
    const char* callback;
    std::vector<ScriptValue> arguments;
    std::string seen;
    std::string result = {};
  } cases[] = {
      {"int, scene object", {int32_t{4}, wrapper}, "4 Panel"},
      {"scene object, text, text", {wrapper, text("tap"), text("data")}, "Panel tap data"},
      {"scene object", {wrapper}, "Panel"},
      {"texture", {ScriptObject()}, "null"},
      {"resource bundle", {ScriptObject()}, "null"},
      {"2D vector", {Engine::Vector2{1, 2}}, "(1, 2)"},
      {"3D vector", {Engine::Vector3{1, 2, 3}}, "(1, 2, 3)"},
      {"byte array", {ScriptObject(Velmora::ScriptApi::NewByteArray(std::vector<uint8_t>{7, 8}))}, "7,8"},
      {"float32", {0.5f}, "0.5"},
      {"int32", {int32_t{-3}}, "-3"},
      {"text", {text("hi")}, "hi"},
      {"any object", {item}, "sword"},
      {"script object", {item}, "sword"},
      {"compare items", {item, Probe("NewItem", "axe")}, "sword axe", "2"},
      {"compare texts", {text("a"), text("b")}, "a b", "-1"},
      {"colour", {Engine::Color{1, 0, 0.5f, 1}}, "RGBA(1, 0, 0.5, 1)"},
      {"get colour", {}, "got", "0.250000 0.125000"},
      {"plain", {}, "plain"},
      {"socket", {socket}, "WebSocket(ws://play.test)"},
      {"socket, text", {socket, text("hello")}, "WebSocket(ws://play.test) hello"},
      {"socket, code, text", {socket, uint16_t{1000}, text("done")}, "WebSocket(ws://play.test) 1000 done"},
      {"socket, error", {socket, error}, "WebSocket(ws://play.test) refused"},
  };
  for (const Case& c : cases) {
    auto result = Callback(c.callback).Invoke(c.arguments);
    ASSERT_TRUE(result) << c.callback << ": " << result.error().fullText;
    EXPECT_EQ(Seen(), c.seen) << c.callback;
    EXPECT_EQ(Text(result.value()), c.result) << c.callback;
  }
}

TEST_F(RegisterTest, EachConverterBuildsItsNamedTypeThatForwardsArgumentsAndResult) {
  ScriptObject socket = Probe("NewSocket", "ws://play.test");
  auto text = [](const char* value) { return ScriptValue(ScriptObject::FromString(value)); };
  struct Case {
    const char* callback;
    const char* named;
    std::vector<ScriptValue> arguments;
    std::string seen, result = "";  // no result for the actions
  } cases[] = {
      {"compare items", "Comparison<Item>", {Probe("NewItem", "bow"), Probe("NewItem", "club")}, "bow club", "-1"},
      {"compare texts", "Comparison<string>", {text("b"), text("a")}, "b a", "1"},
      {"float32", "UIAction<float>", {0.25f}, "0.25"},
      {"int32", "UIAction<int>", {int32_t{12}}, "12"},
      {"text", "UIAction<string>", {text("typed")}, "typed"},
      {"2D vector", "UIAction<Vector2>", {Engine::Vector2{0.5f, 1}}, "(0.5, 1)"},
      {"3D vector", "UIAction<Vector3>", {Engine::Vector3{0, -1, 2}}, "(0, -1, 2)"},
      {"get colour", "TweenGetter<Color>", {}, "got", "0.250000 0.125000"},
      {"colour", "TweenSetter<Color>", {Engine::Color{0, 1, 0, 0.5f}}, "RGBA(0, 1, 0, 0.5)"},
      {"plain", "TweenCallback", {}, "plain"},
      {"socket", "open", {socket}, "WebSocket(ws://play.test)"},
      {"socket, text", "message", {socket, text("m")}, "WebSocket(ws://play.test) m"},
      {"socket, error", "error", {socket, Probe("NewError", "lost")}, "WebSocket(ws://play.test) lost"},
      {"socket, code, text", "closed", {socket, uint16_t{1006}, text("gone")}, "WebSocket(ws://play.test) 1006 gone"},
      // A chain of two delegates converts as one callback calling both.
      {"chain", "UIAction<float>", {1.5f}, "first 1.5;second 1.5;"},
  };
  const ScriptDelegates& delegates = ScriptDelegates::Of(domain);
  for (const Case& c : cases) {
    Engine::ScriptType named = Named(c.named);
    auto converted = delegates.Convert(Callback(c.callback), named);
    ASSERT_TRUE(converted) << c.named << ": " << converted.error().message;
    EXPECT_EQ(converted.value().Type(), named) << c.named;
    Probe("Reset", "");
    auto result = converted.value().Invoke(c.arguments);
    ASSERT_TRUE(result) << c.named << ": " << result.error().fullText;
    EXPECT_EQ(Seen(), c.seen) << c.named;
    EXPECT_EQ(Text(result.value()), c.result) << c.named;
  }

  auto unlisted = delegates.Convert(Callback("bool"), Named("UIAction<bool>"));
  ASSERT_FALSE(unlisted);
  EXPECT_EQ(unlisted.error().message,
            "no converter is registered for the callback type Velmora.Engine.UI.UIAction<bool>");
}

TEST_F(RegisterTest, AConvertedComparisonSortsTheScriptsList) {
  auto comparison = ScriptDelegates::Of(domain).Convert(Callback("compare items"), Named("Comparison<Item>"));
  ASSERT_TRUE(comparison) << comparison.error().message;
  Engine::InvocationContext sort(scripts.GetType("CallbackScripts.Probe")->GetMethod("Sort", 1));
  sort.PushObject(comparison.value().object());
  auto sorted = sort.Invoke();
  ASSERT_TRUE(sorted) << sorted.error().fullText;
  EXPECT_EQ(sorted->AsString(), "a,bb,ccc");
}

}  // namespace
}  // namespace App
