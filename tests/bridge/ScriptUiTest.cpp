// The engine's UI elements as a real C# script compiled against Velmora.dll
// uses them (tests/scripts/UiScripts.cs): what the script sets is what the
// engine's element holds, and a click on the engine's button reaches the
// script's listener.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bridge/ScriptApi.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/ScriptObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "views/InputTrigger.h"
#include "views/Trigger.h"
#include "views/View.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora {
namespace {

using Engine::SceneObject;

// Tests build a panel of engine elements, run one UiScripts.Probe method on it, and compare the
// script's answer as well as the elements' own state afterwards. Checking both sides catches a
// wrapper that keeps a value to itself and never hands it to the engine. Events go the other way:
// a press, or input posted and then stepped, has to show up in what the script reports. Input,
// screen size and the View hooks are shared by the whole process, so tests that change the screen
// size or the hooks put them back before they end.
class ScriptUiTest : public Engine::Testing::EngineTest {
 protected:
  ScriptUiTest() : scripts(Testing::LoadTestScript("UiScripts")) {}
  ~ScriptUiTest() override { Engine::AssetStore::Clear(); }
  std::string Call(const char* method, SceneObject& panel) {
    return Testing::CallWithObjects(scripts, "UiScripts.Probe", method, {&panel});
  }
  Engine::ScriptAssembly scripts;
};

// Each case: the elements the test puts on "Panel", the probe, its answer, and what the engine's elements hold after.
struct ElementCase {
  const char* probe;
  // Runs on an empty panel before the probe, so it must add each element the probe looks for.
  std::function<void(SceneObject& panel)> build;
  std::string answer;
  // Runs after the probe and before the panel is destroyed, so the elements can still be read.
  std::function<void(SceneObject& panel)> check;
};

TEST_F(ScriptUiTest, WhatAScriptSetsIsWhatTheElementHolds) {
  const ElementCase cases[] = {
      {"WrapperClasses",
       [](SceneObject& p) {
         p.AddBehaviour<Engine::Text>();
         p.AddBehaviour<Engine::Slider>();
         p.AddBehaviour<Engine::Button>();
         p.AddBehaviour<Engine::Canvas>();
       },
       "Text Slider Button Canvas", [](SceneObject&) {}},
      {"SetLabel", [](SceneObject& p) { p.AddBehaviour<Engine::Text>().text = "Score: 0"; },
       "Score: 12|30|RGBA(1, 0.5, 0, 1)|True",
       [](SceneObject& p) {
         // Fetched from the panel again, so these values come from the engine's element and not
         // from the script's wrapper. The 0.5 is the green part of the colour in the answer.
         auto* label = p.GetBehaviour<Engine::Text>();
         EXPECT_EQ(label->text, "Score: 12");
         EXPECT_EQ(label->fontSize, 30);
         EXPECT_FLOAT_EQ(label->color.g, 0.5f);
         EXPECT_EQ(label->font, nullptr);
       }},
      {"ShowPictures",
       [](SceneObject& p) {
         // The names matter, as the check below finds both children by them.
         SceneObject::Create("Icon", &p).AddBehaviour<Engine::Image>();
         SceneObject::Create("Photo", &p).AddBehaviour<Engine::RawImage>();
       },
       "True|empty|3x2|RGBA(0, 0, 1, 0.5)",
       [](SceneObject& p) {
         auto* image = p.transform().Find("Icon")->GetBehaviour<Engine::Image>();
         // A failed ASSERT leaves only this lambda, which is enough to keep the next line from
         // dereferencing a null sprite. The loop then goes on to the next case.
         ASSERT_TRUE(image->sprite);
         EXPECT_EQ(image->sprite->name, "empty");
         auto* raw = p.transform().Find("Photo")->GetBehaviour<Engine::RawImage>();
         ASSERT_TRUE(raw->texture);
         EXPECT_EQ(raw->texture->width(), 3);
         EXPECT_FLOAT_EQ(raw->color.a, 0.5f);
       }},
      {"MoveSlider", [](SceneObject& p) { p.AddBehaviour<Engine::Slider>(); }, "1|0.25|False",
       [](SceneObject& p) {
         EXPECT_FLOAT_EQ(p.GetBehaviour<Engine::Slider>()->value(), 0.25f);
         EXPECT_FALSE(p.GetBehaviour<Engine::Slider>()->interactable);
       }},
      {"PlaceCanvas", [](SceneObject& p) { p.AddBehaviour<Engine::Canvas>(); },
       "ScreenSpaceOverlay|WorldSpace|3|50|refused",
       [](SceneObject& p) {
         // The last part of the answer is a refusal, so this also shows that the refused call left
         // the mode, order and distance as set before it.
         auto* canvas = p.GetBehaviour<Engine::Canvas>();
         EXPECT_EQ(canvas->renderMode, Engine::RenderMode::WorldSpace);
         EXPECT_EQ(canvas->sortingOrder, 3);
         EXPECT_FLOAT_EQ(canvas->planeDistance, 50);
       }},
      {"LayOutLabel", [](SceneObject& p) { p.AddBehaviour<Engine::Text>().text = "Lay me out"; },
       "UpperLeft|MiddleCenter|Overflow|Overflow|True|8-30|1.5|refused|True|True",
       [](SceneObject& p) {
         // Read through style(), which gathers the settings into one value. The 8-30 in the answer
         // is the best-fit range, checked here as its two ends.
         const Engine::TextStyle style = p.GetBehaviour<Engine::Text>()->style();
         EXPECT_EQ(style.alignment, Engine::TextAnchor::MiddleCenter);
         EXPECT_EQ(style.horizontalOverflow, Engine::HorizontalWrapMode::Overflow);
         EXPECT_EQ(style.verticalOverflow, Engine::VerticalWrapMode::Overflow);
         EXPECT_TRUE(style.bestFit);
         EXPECT_EQ(style.bestFitMinSize, 8);
         EXPECT_EQ(style.bestFitMaxSize, 30);
         EXPECT_FLOAT_EQ(style.lineSpacing, 1.5f);
       }},
      {"UseDestroyed", [](SceneObject& p) { p.AddBehaviour<Engine::Text>(); },
       "NullReferenceException:the Text has been destroyed or was never set",
       [](SceneObject& p) { EXPECT_EQ(p.GetBehaviour<Engine::Text>(), nullptr); }},
  };
  for (const ElementCase& c : cases) {
    // The cases share these lines, so a failure needs the probe's name to show which case it came
    // from.
    SCOPED_TRACE(c.probe);
    SceneObject& panel = SceneObject::Create("Panel");
    c.build(panel);
    EXPECT_EQ(Call(c.probe, panel), c.answer);
    c.check(panel);
    Engine::Destroy(panel);
    // Lets the destroyed panel go before the next case creates another object of the same name.
    Step();
  }
}

TEST_F(ScriptUiTest, AClickOnTheEnginesButtonReachesTheScriptsListener) {
  SceneObject& panel = SceneObject::Create("Panel");
  auto& button = panel.AddBehaviour<Engine::Button>();
  EXPECT_EQ(Call("Listen", panel), "listening");
  // Takes no object: the count is kept on the script's side and can be read whatever happens to
  // the button or its wrappers.
  auto clicks = [&] { return Testing::CallWithObjects(scripts, "UiScripts.Probe", "Clicks", {}); };

  EXPECT_TRUE(button.Press());
  // Listen has added a counting listener and a throwing one. After two presses the count is 2 and
  // the log holds two errors, so an exception in one listener does not keep the other from
  // running.
  EXPECT_TRUE(button.Press());
  EXPECT_EQ(clicks(), "2") << "the listener outlives the wrapper that added it";
  EXPECT_EQ(log.Count(Engine::LogLevel::Error, "listener broke"), 2) << "a throwing listener is logged each time";

  // Removed through another wrapper: only the throwing listener is left.
  EXPECT_EQ(Call("StopListening", panel), "2|True|False");
  EXPECT_EQ(clicks(), "2");
  // The count stays at 2 while the errors go from 2 to 3: the button was invoked once more during
  // StopListening, with only the throwing listener still attached.
  EXPECT_EQ(log.Count(Engine::LogLevel::Error, "listener broke"), 3);

  EXPECT_EQ(Call("ClearListeners", panel), "False|2");
  EXPECT_EQ(log.Count(Engine::LogLevel::Error, "listener broke"), 4) << "only the first Invoke found a listener";
  // Asked of the engine's event directly, since a silent script could also mean listeners that are
  // attached but not reached.
  EXPECT_EQ(button.onClick.runtimeListenerCount(), 0u);
}

TEST_F(ScriptUiTest, AButtonsListenersGoWithTheButton) {
  SceneObject& panel = SceneObject::Create("Panel");
  panel.AddBehaviour<Engine::Button>();
  // Taken once the button exists, so the difference is what Listen adds.
  const size_t before = Engine::ScriptObject::LiveHandleCount();
  EXPECT_EQ(Call("Listen", panel), "listening");
  // Without this rise, the equality at the end would also hold if no handle had ever been taken.
  EXPECT_GT(Engine::ScriptObject::LiveHandleCount(), before);
  Engine::Destroy(panel);
  Step();
  EXPECT_EQ(Engine::ScriptObject::LiveHandleCount(), before) << "the delegates are released with the button";
}

// The frame's input state as the script reads it.
TEST_F(ScriptUiTest, AScriptReadsTheFramesInputState) {
  using Kind = Engine::InputEvent::Kind;
  // Fills in one event and queues it. The callback gets the event by reference, so each call below
  // sets only the fields its kind needs and leaves the others at their defaults.
  auto post = [](Kind kind, auto&& set) {
    Engine::InputEvent e;
    e.kind = kind;
    set(e);
    Engine::Input::Post(e);
  };
  post(Kind::TouchBegan, [](auto& e) { e.pointer = 5, e.position = {10, 20}; });
  post(Kind::MouseMoved, [](auto& e) { e.position = {30, 40}; });
  // Carries no position of its own. The (30, 40) in the answer comes from the move posted before
  // it.
  post(Kind::MouseDown, [](auto&) {});
  post(Kind::KeyDown, [](auto& e) { e.key = Engine::KeyCode::Escape; });
  post(Kind::TextTyped, [](auto& e) { e.text = "ok"; });
  post(Kind::GyroSample, [](auto& e) { e.rotationRate = {1, 0, 0}; });
  // One frame takes in all six events. The script must read right after it, because states such as
  // a key going down belong to a single frame.
  Step();
  EXPECT_EQ(Testing::CallWithObjects(scripts, "UiScripts.Probe", "ReadInput", {}),
            "1|5 Began (10, 20)|refused|True (30, 40) True|True False True|ok|True (1, 0, 0)");
  EXPECT_TRUE(Engine::Input::gyro().enabled);
}

// Toggles, a scroll view and an input field set from the script, and their events in the script's listeners.
TEST_F(ScriptUiTest, AScriptUsesTheControlsAndHearsTheirEvents) {
  SceneObject& panel = SceneObject::Create("Panel");
  panel.AddRectTransform();
  auto& group = panel.AddBehaviour<Engine::ToggleGroup>();
  for (const char* name : {"A", "B"}) {
    auto& toggle = SceneObject::Create(name, &panel).AddBehaviour<Engine::Toggle>();
    // Both toggles join the group before A is switched on, so the group already rules them when
    // the script changes one.
    toggle.SetGroup(&group);
  }
  panel.transform().Find("A")->GetBehaviour<Engine::Toggle>()->SetIsOn(true);
  SceneObject& view = SceneObject::Create("View", &panel);
  view.AddRectTransform().sizeDelta = {100, 100};
  SceneObject& content = SceneObject::Create("Content", &view);
  // Content is 300 high in a view of 100, which leaves 200 to scroll.
  content.AddRectTransform().sizeDelta = {100, 300};
  view.AddBehaviour<Engine::ScrollRect>().content = &content;
  // Starts at 8 so that the 0 found at the end is a visible change made by the script.
  content.AddBehaviour<Engine::VerticalLayoutGroup>().spacing = 8;
  SceneObject::Create("Field", &panel).AddBehaviour<Engine::InputField>();

  EXPECT_EQ(Call("UseControls", panel), "False True 1 False|0 Content Clamped True|abc True True|3");
  // Centred, the content spans -150 to 150 and the view -50 to 50. Moving it up by 100 brings its
  // lower edge from -150 to -50.
  EXPECT_EQ(content.rectTransform()->anchoredPosition.y, 100);  // its bottom at the viewport's bottom
  EXPECT_EQ(panel.transform().Find("Field")->GetBehaviour<Engine::InputField>()->text(), "abc");
  EXPECT_EQ(content.GetBehaviour<Engine::VerticalLayoutGroup>()->spacing, 0);
}

TEST_F(ScriptUiTest, AScriptAsksWhatAPointerWouldHit) {
  // The device's size outlives the test, so it is kept here and restored at the end.
  const int width = Engine::Device::screenWidth(), height = Engine::Device::screenHeight();
  Engine::Device::setScreenWidth(800);
  Engine::Device::setScreenHeight(600);
  SceneObject& canvas = SceneObject::Create("Canvas");
  canvas.AddBehaviour<Engine::Canvas>();
  SceneObject& play = SceneObject::Create("Play", &canvas);
  play.AddRectTransform();
  play.AddBehaviour<Engine::Image>();
  EXPECT_EQ(Call("Hit", canvas), "Play");
  // Nothing but this flag changes between the two calls, so the image is still there and the
  // pointer now passes through it.
  play.GetBehaviour<Engine::Image>()->raycastTarget = false;
  EXPECT_EQ(Call("Hit", canvas), "none");
  Engine::Device::setScreenWidth(width);
  Engine::Device::setScreenHeight(height);
}

TEST_F(ScriptUiTest, AScriptFiresATriggerByHandAndSetsItsFields) {
  std::vector<std::string> events;
  // This hook is static and the lambda holds a reference to the local events, so it must be taken
  // out again before the test returns.
  View::script.trigger = [&](View&, SceneObject* sender, const std::string& type, const std::string& data) {
    events.push_back(sender->name + ":" + type + "(" + data + ")");
  };
  SceneObject& panel = SceneObject::Create("Panel");
  panel.AddBehaviour<View>();
  auto& trigger = panel.AddBehaviour<Trigger>();
  auto& keys = panel.AddBehaviour<Support::InputTrigger>();
  EXPECT_EQ(Call("FireTrigger", panel), "level 2|OnLongPress|0.75|Escape refused");
  // The same data goes out twice under different types: first OnChanged, then OnLongPress once the
  // script has changed the type. The order of the two is part of the check.
  EXPECT_EQ(events, (std::vector<std::string>{"Panel:OnChanged(level 2)", "Panel:OnLongPress(level 2)"}));
  EXPECT_EQ(trigger.type, TriggerType::OnLongPress);
  // The key is still Escape after the refusal that ends the script's answer.
  EXPECT_EQ(keys.keyCode, Engine::KeyCode::Escape);
  View::script = {};
  // Replaces the shared trigger state, so nothing fired here carries over into a later test.
  Engine::HostState::MakeFresh<TriggerState>();
}

}  // namespace
}  // namespace Velmora
