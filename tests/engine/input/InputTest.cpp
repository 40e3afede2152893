/*
 * Feeds the input state the way a player or a script would and checks what game code reads back,
 * frame by frame. Events arrive by three routes: posted one at a time with Input::Post, played
 * from JSON lines that InputFile parses and Input::AddSource attaches, or translated out of SDL's
 * own queue. The tests that drive the state post or attach first, call Step, and then read the
 * static Input queries, because a phase or a pressed key belongs to the frame that Step just ran.
 * The key name and malformed line tests need no frames and look at the returned values and errors
 * instead.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <nlohmann/json.hpp>

#include "engine/input/Input.h"
#include "engine/input/InputFile.h"
#include "engine/input/SdlInput.h"
#include "engine/platform/Device.h"
#include "engine/platform/Settings.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/TypeRegistry.h"
#include "tests/support/EngineTest.h"

namespace Engine {
namespace {

class InputTest : public Testing::EngineTest {
 protected:
  // An 800 by 600 screen gives the SDL test round numbers when it turns window positions and
  // finger fractions into screen pixels.
  InputTest() {
    Device::setScreenWidth(800);
    Device::setScreenHeight(600);
  }
  ~InputTest() override {
    Device::setScreenWidth(width_);
    Device::setScreenHeight(height_);
  }
  // These initialisers run before the constructor's body, so they hold the size from before it
  // became 800 by 600, and the destructor can put that size back. Setting them in the body after
  // the setters would save the wrong values.
  int width_ = Device::screenWidth(), height_ = Device::screenHeight();
  // The pointer id given here is the one GetTouch later reports as fingerId, so events that belong
  // to one finger must share it.
  static InputEvent Touch(InputEvent::Kind kind, int id, Vector2 at) {
    InputEvent e;
    e.kind = kind;
    e.pointer = id;
    e.position = at;
    return e;
  }
  static InputEvent Key(InputEvent::Kind kind, KeyCode key) {
    InputEvent e;
    e.kind = kind;
    e.key = key;
    return e;
  }
  // Parses the text and attaches the result as an input source, whose lines then play as the test
  // steps. A refused text fails the test with the parser's message and returns null without
  // attaching anything.
  std::shared_ptr<InputFile> Play(const std::string& text) {
    auto file = InputFile::Parse(text, "test.jsonl");
    EXPECT_TRUE(file) << (file ? "" : file.error());
    if (!file) return nullptr;
    Input::AddSource(file.value());
    return file.value();
  }
};

using Kind = InputEvent::Kind;

// A touch's phases frame by frame: began, moved (with its delta), stationary, ended, then gone.
TEST_F(InputTest, ATouchGoesThroughItsPhasesOneFrameAtATime) {
  Input::Post(Touch(Kind::TouchBegan, 7, {10, 20}));
  Input::Post(Touch(Kind::TouchMoved, 7, {15, 20}));  // in the frame it began: still Began, at the new place
  Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 7);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).position, (Vector2{15, 20}));
  // The move was folded into the first frame, so the touch starts at x 15 with no delta, although
  // it was first posted at x 10.
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{}));

  Input::Post(Touch(Kind::TouchMoved, 7, {25, 26}));
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  // The delta is measured from the place the last frame showed: from (15, 20) to (25, 26) is (10,
  // 6).
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{10, 6}));
  // A touch drives the mouse axes too: its 10 pixels in x are scaled by the sensitivity setting.
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 10 * Settings::Current().mouseAxisSensitivity);

  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{}));

  Input::Post(Touch(Kind::TouchEnded, 7, {25, 26}));
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  // An ended touch is listed for exactly one frame, so the count falls to zero without a further
  // event.
  Step();
  EXPECT_EQ(Input::touchCount(), 0);
}

// A tap posted at once is still seen down for a frame; a key tapped within one frame is down and up in it.
TEST_F(InputTest, APressAndItsReleaseInOneFrameAreSplitButAKeyTapIsNot) {
  // The order of these four posts matters. The release cannot share a frame with its own press, so
  // it waits for the next one, and the key events queued behind it wait as well instead of
  // overtaking it.
  Input::Post(Touch(Kind::TouchBegan, 1, {5, 5}));
  Input::Post(Touch(Kind::TouchEnded, 1, {5, 5}));
  Input::Post(Key(Kind::KeyDown, KeyCode::Space));
  Input::Post(Key(Kind::KeyUp, KeyCode::Space));
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));  // behind the touch's release in the queue
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
  // Down and up both happened in this frame, so the key reads as pressed and released but no
  // longer as held.
  EXPECT_FALSE(Input::GetKey(KeyCode::Space));
  Step();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::Space));
}

TEST_F(InputTest, TheMouseAxesFollowTheMouseScaledByTheSetting) {
  Settings settings;
  settings.mouseAxisSensitivity = 0.5f;
  Settings::Install(settings);
  InputEvent move;
  move.kind = Kind::MouseMoved;
  move.position = {100, 100};
  Input::Post(move);
  Step();
  EXPECT_TRUE(Input::mousePresent());
  EXPECT_EQ(Input::GetAxis("Mouse X"), 0);  // the first position is no movement
  // From (100, 100) to (110, 96) is a movement of (10, -4), and the sensitivity of 0.5 makes the
  // axes 5 and -2.
  move.position = {110, 96};
  Input::Post(move);
  Step();
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 5);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -2);
  // An axis that is not set up reads as zero and leaves a message in the log instead of stopping
  // the game.
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0);
  EXPECT_NE(log.Text().find("Input axis Horizontal is not set up"), std::string::npos) << log.Text();
  // Settings are shared by the whole process, so the defaults go back in place of the 0.5
  // sensitivity.
  Settings::Install(Settings{});
}

// Each kind of line of an input file, at frames and at times.
TEST_F(InputTest, AnInputFilePlaysItsLinesAtTheirFramesAndTimes) {
  // Frames are 1/8 s: time 0.5 is frame 4.
  Play("{\"frame\": 2, \"drag\": {\"from\": [0, 0], \"to\": [30, 60], \"frames\": 3}}\n"
       "{\"time\": 0.5, \"key\": {\"name\": \"Escape\", \"action\": \"down\"}}\n"
       "{\"frame\": 5, \"key\": {\"name\": \"Escape\", \"action\": \"up\"}}\n"
       "{\"frame\": 5, \"gyro\": {\"enabled\": true, \"attitude\": [0, 0, 1, 0], \"rotationRate\": [1, 2, 3]}}\n"
       "{\"frame\": 6, \"tap\": {\"id\": 4, \"x\": 50, \"y\": 60}}\n"
       "{\"frame\": 6, \"text\": \"hi\"}\n");
  // Frame 1 has no line. The drag is pressed in frame 2 and then takes three equal steps of (10,
  // 20): (10, 20) in frame 3, (20, 40) in frame 4 and (30, 60) in frame 5. Its release comes one
  // frame after the last step, in frame 6.
  Step();
  EXPECT_FALSE(Input::GetMouseButton(0));
  Step();  // 2: pressed at the start
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), (Vector2{0, 0}));
  Step();  // 3
  EXPECT_EQ(Input::mousePosition(), (Vector2{10, 20}));
  EXPECT_EQ(Input::mouseDelta(), (Vector2{10, 20}));
  Step();  // 4
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::GetMouseButton(0));
  Step();  // 5: the last step of the drag, the key goes up, the gyroscope
  EXPECT_EQ(Input::mousePosition(), (Vector2{30, 60}));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  EXPECT_TRUE(Input::gyro().enabled);
  EXPECT_EQ(Input::gyro().attitude, (Quaternion{0, 0, 1, 0}));
  EXPECT_EQ(Input::gyro().rotationRate, (Vector3{1, 2, 3}));
  Step();  // 6: released; the tap begins
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).position, (Vector2{50, 60}));
  // The text line stands after the tap in the file and is still heard in the frame the tap begins,
  // so the tap's later release does not hold it back.
  EXPECT_EQ(Input::inputString(), "hi");
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  // Typed text lasts one frame, like a key's down and up.
  EXPECT_EQ(Input::inputString(), "");
}

// One bad line refuses the whole file, even after a good one.
TEST_F(InputTest, AMalformedLineRefusesTheFileNamingTheLine) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"{\"frame\": 1, \"click\": {\"x\": 1, \"y\": 2}", "line 2: is not JSON"},
      {"[1, 2]", "line 2: is not a JSON object"},
      {"{\"click\": {\"x\": 1, \"y\": 2}}", "line 2: needs exactly one of \"frame\" and \"time\""},
      {"{\"frame\": 1, \"time\": 1, \"click\": {\"x\": 1, \"y\": 2}}", "line 2: needs exactly one of"},
      {"{\"frame\": 0, \"click\": {\"x\": 1, \"y\": 2}}", "line 2: \"frame\" expects a whole number from 1"},
      {"{\"frame\": 1}", "line 2: has no action"},
      {"{\"frame\": 1, \"jump\": true}", "line 2: has an unknown action \"jump\""},
      {"{\"frame\": 1, \"click\": {\"x\": 1}}", "line 2: \"click\" needs \"y\""},
      {"{\"frame\": 1, \"click\": {\"x\": 1, \"y\": 2, \"z\": 3}}", "line 2: \"click\" has an unknown member \"z\""},
      {"{\"frame\": 1, \"key\": \"Spacebar\"}", "line 2: names no key code the engine knows: \"Spacebar\""},
      {"{\"frame\": 1, \"touch\": {\"id\": 0, \"phase\": \"lifted\", \"x\": 1, \"y\": 1}}", "\"phase\" expects"},
      {"{\"frame\": 1, \"drag\": {\"from\": [0, 0], \"to\": [1], \"frames\": 2}}", "\"drag\" \"to\" expects [x, y]"},
  };
  for (const Case& c : cases) {
    // A valid line goes first, so the reported number 2 proves that lines are counted from 1.
    auto file = InputFile::Parse(std::string("{\"frame\": 1, \"key\": \"A\"}\n") + c.line + "\n", "f.jsonl");
    ASSERT_FALSE(file) << c.line;
    // A result of 0 from rfind with start 0 means the message begins with the file's name.
    EXPECT_EQ(file.error().rfind("input file f.jsonl ", 0), 0u) << file.error();
    EXPECT_NE(file.error().find(c.error), std::string::npos) << c.line << " -> " << file.error();
  }
}

// A key code field of a scene takes names; an unknown name is an error at load, not a key that never goes down.
TEST_F(InputTest, KeyCodeNamesAreCheckedWhenAFieldIsRead) {
  EXPECT_EQ(KeyCodeFromName("LeftArrow"), KeyCode::LeftArrow);
  EXPECT_EQ(KeyCodeFromName("Alpha7"), KeyCode::Alpha7);
  EXPECT_EQ(KeyCodeName(KeyCode::F12), "F12");
  // Names are matched with their exact case.
  EXPECT_EQ(KeyCodeFromName("space"), std::nullopt);
  KeyCode key = KeyCode::None;
  // Read returns an error or nothing, so false here means success.
  EXPECT_FALSE(FieldTraits<KeyCode>::Read(nlohmann::json("Escape"), key, {}));
  EXPECT_EQ(key, KeyCode::Escape);
  auto error = FieldTraits<KeyCode>::Read(nlohmann::json("Esc"), key, {});
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("\"Esc\""), std::string::npos);
  EXPECT_TRUE(FieldTraits<KeyCode>::Read(nlohmann::json(12345), key, {}));
  // Neither the unknown name nor the number touched the field: it keeps the Escape read before.
  EXPECT_EQ(key, KeyCode::Escape);
}

// SDL's events through its own queue (dummy video driver), translated into the input state.
TEST_F(InputTest, SdlEventsFeedTheInputState) {
  ASSERT_EQ(SDL_setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
  // SDL_PushEvent copies the event into the queue, so one variable can be cleared and reused for
  // the next event.
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 100;
  e.button.y = 150;  // from the top of the 600-pixel screen
  push(e);
  e = {};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_a;
  push(e);
  // The event still holds the key press from above, with just the repeat flag added.
  e.key.repeat = 1;  // a held key's repeat is no new press
  push(e);
  e = {};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 3;
  // SDL gives finger positions as fractions of the window with y from the top: 0.5 of 800 is 400,
  // and 0.25 of 600 down leaves 450 from the bottom.
  e.tfinger.x = 0.5f;
  e.tfinger.y = 0.25f;
  push(e);
  e = {};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, "é", sizeof e.text.text);
  push(e);
  e = {};
  e.type = SDL_WINDOWEVENT;
  push(e);
  int translated = 0;
  // Six events were pushed. The key repeat and the window event translate to nothing, which leaves
  // the button, the key, the finger and the text.
  for (SDL_Event got; SDL_PollEvent(&got);) translated += TranslateSdlEvent(got) ? 1 : 0;
  SDL_Quit();
  EXPECT_EQ(translated, 4);
  Step();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  // SDL counts y from the top and the engine from the bottom, so 150 becomes 600 - 150 = 450.
  EXPECT_EQ(Input::mousePosition(), (Vector2{100, 450}));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
  EXPECT_EQ(Input::GetTouch(0).position, (Vector2{400, 450}));
  EXPECT_EQ(Input::inputString(), "é");
  // Android's back button acts as Escape, while a key without a counterpart maps to None.
  EXPECT_EQ(KeyCodeOfSdlKey(SDLK_AC_BACK), KeyCode::Escape);
  EXPECT_EQ(KeyCodeOfSdlKey(SDLK_CAPSLOCK), KeyCode::None);
}

}  // namespace
}  // namespace Engine
