// Safe callbacks as the network service and the widgets use them: an error of
// the callback becomes two error lines and never reaches the caller.
#include "base/Chief.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/render/Texture2D.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/ScriptError.h"
#include "tests/support/EngineTest.h"

namespace Velmora {
namespace {

using Engine::LogLevel;

class ChiefTest : public Engine::Testing::EngineTest {
 protected:
  // The two error lines, in order.
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    // Lines of other levels are dropped, so these checks say nothing about warnings or plain
    // messages.
    for (const auto& line : log.lines())
      if (line.level == LogLevel::Error) errors.push_back(line.text);
    return errors;
  }
};

TEST_F(ChiefTest, EmptyAndSucceedingCallbacksLogNothing) {
  int calls = 0;
  // Calling an empty std::function throws std::bad_function_call, so the empty log at the end
  // shows that Invoke passes over an empty one instead of calling it and reporting the error.
  Chief::Invoke(std::function<void()>());
  Chief::Invoke(std::function<void(const std::string&)>(), std::string("x"));
  Chief::Invoke(std::function<void(int, const std::string&)>([&](int, const std::string&) { ++calls; }), 1,
                std::string("a"));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(ChiefTest, ACallbackGetsItsArguments) {
  std::string seen;
  Chief::Invoke(std::function<void(const std::string&, int, bool)>(
                    [&](const std::string& text, int number, bool flag) {
                      seen = text + std::to_string(number) + (flag ? "!" : "?");
                    }),
                std::string("level"), 3, true);
  EXPECT_EQ(seen, "level3!");
}

TEST_F(ChiefTest, AnErrorIsLoggedWithEveryArgumentThenItself) {
  Engine::SceneObject& item = Engine::SceneObject::Create("ShopItem");
  // The generic variadic lambda converts to a std::function of any signature with a void result,
  // so one thrower serves all four argument lists below.
  const auto throws = [](auto&&...) { throw std::runtime_error("boom"); };

  Chief::Invoke(std::function<void()>(throws));
  // The text holds a format placeholder and must come out unchanged: argument text is data and
  // must not be used as a format pattern.
  Chief::Invoke(std::function<void(const std::string&)>(throws), std::string("{0} braces stay"));
  Chief::Invoke(std::function<void(int, Engine::SceneObject*)>(throws), 3, &item);
  Chief::Invoke(std::function<void(const std::vector<uint8_t>&, Engine::SceneObject*, const std::string&)>(throws),
                std::vector<uint8_t>(12), nullptr, std::string("c"));

  // The first line of each pair counts the arguments and then gives each its own line: a number as
  // its digits, a scene object as its name, bytes as their count. A null object still takes a
  // line, an empty one, which is why "byte[12]" and "c" have two line breaks between them.
  EXPECT_EQ(Errors(), (std::vector<std::string>{"Invoke(0) ERROR!", "boom",                   //
                                                "Invoke(1) ERROR!\n{0} braces stay", "boom",  //
                                                "Invoke(2) ERROR!\n3\nShopItem", "boom",      //
                                                "Invoke(3) ERROR!\nbyte[12]\n\nc", "boom"}));
}

TEST_F(ChiefTest, AScriptErrorIsLoggedWithItsFullText) {
  Chief::Invoke(std::function<void(const std::shared_ptr<Engine::Texture2D>&)>(
                    [](const std::shared_ptr<Engine::Texture2D>&) {
                      // The first two fields differ on purpose: only the second holds the stack,
                      // so the expected text tells which of them was logged.
                      throw Engine::ScriptError{"boom", "System.Exception: boom\n  at Game.OnLoaded ()",
                                                "System.Exception"};
                    }),
                nullptr);
  // The null texture counts as an argument and prints as nothing, so the first line ends right
  // after its line break.
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"Invoke(1) ERROR!\n", "System.Exception: boom\n  at Game.OnLoaded ()"}));
}

}  // namespace
}  // namespace Velmora
