// A tap on a focused text field closes the keyboard; the next tap opens it again.
#include "support/MobileInput.h"

#include <gtest/gtest.h>

#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "tests/engine/ui/PointerTest.h"

namespace Velmora::Support {
namespace {

using Engine::EventSystem;
using Engine::InputField;

class MobileInputTest : public Engine::Testing::PointerTest {};

TEST_F(MobileInputTest, ATapOnTheFocusedFieldReleasesItsFocusAndTheNextTakesItAgain) {
  Engine::SceneObject& object = Make("Name", nullptr, {0, 100}, {300, 60});
  auto& field = object.AddBehaviour<InputField>();
  object.AddBehaviour<MobileInput>();
  Step();  // MobileInput finds its field when it starts

  Click({400, 400});
  ASSERT_TRUE(field.isFocused());
  EXPECT_TRUE(field.keyboardVisible());

  Click({400, 400});
  Step();
  EXPECT_FALSE(field.isFocused());
  EXPECT_FALSE(field.keyboardVisible());
  EXPECT_EQ(EventSystem::Get().currentSelected(), nullptr);

  Click({400, 400});
  Step();
  EXPECT_TRUE(field.isFocused());
}

TEST_F(MobileInputTest, WithoutAnInputFieldItDoesNothing) {
  Engine::SceneObject& object = Make("Plain", nullptr, {0, 100}, {300, 60});
  object.AddBehaviour<MobileInput>();
  Step();
  Click({400, 400});
  Step();
  EXPECT_EQ(EventSystem::Get().currentSelected(), nullptr);
}

}  // namespace
}  // namespace Velmora::Support
