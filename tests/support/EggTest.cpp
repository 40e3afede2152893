#include "support/Egg.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/input/InputFile.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Time.h"
#include "engine/ui/RawImage.h"
#include "support/Stamp.h"
#include "tests/engine/ui/PointerTest.h"

namespace Velmora::Support {
namespace {

using Engine::SceneObject;

// An egg in the screen's centre, clicked through the timed input file. Engine
// time runs at 0.4 of the frame clock: a frame is 0.05 s, so clicks on every
// other frame come 0.1 s apart.
class EggTest : public Engine::Testing::PointerTest {
 protected:
  EggTest() {
    Engine::TypeRegistry::Register<Egg>();
    egg = &Make("Egg", nullptr, {0, 0}, {200, 100}).AddBehaviour<Egg>();
    Engine::Time::SetTimeScale(0.4f);
    Step();
  }
  ~EggTest() override { Engine::Time::SetTimeScale(1); }
  // Clicks at the given frames from now (1 is the next Step), then steps past the last.
  void ClickAt(const std::vector<int>& frames) {
    std::string lines;
    const int64_t now = Engine::Time::frameCount();
    for (int frame : frames)
      lines += R"({"frame": )" + std::to_string(now + frame) + R"(, "click": {"x": 400, "y": 300}})" + "\n";
    auto file = Engine::InputFile::Parse(lines, "clicks.jsonl");
    ASSERT_TRUE(file) << file.error();
    Engine::Input::AddSource(file.value());
    Step(frames.back() + 2);
    Engine::Input::RemoveSource(*file.value());
  }
  static std::vector<int> Burst(int clicks, int apart = 2, int first = 1) {
    std::vector<int> frames;
    for (int k = 0; k < clicks; ++k) frames.push_back(first + k * apart);
    return frames;
  }
  int Pictures() const {
    int count = 0;
    for (SceneObject* child : SceneObject::Find("Canvas")->transform().children()) count += child->name == "egg";
    return count;
  }
  Egg* egg;
};

TEST_F(EggTest, TheSeventhQuickClickShowsThePicture) {
  ClickAt(Burst(6));
  EXPECT_EQ(Pictures(), 0) << "the first click only starts the count";
  EXPECT_EQ(egg->clickCount(), 5);
  ClickAt({1});
  ASSERT_EQ(Pictures(), 1);
  EXPECT_TRUE(log.Contains("bingo!"));
  EXPECT_EQ(egg->clickCount(), 0);

  SceneObject* picture = SceneObject::Find("Canvas/egg");
  auto* image = picture->GetBehaviour<Engine::RawImage>();
  ASSERT_TRUE(image && image->texture);
  EXPECT_EQ(image->texture->width(), Stamp::kSize);
  EXPECT_EQ(picture->rectTransform()->sizeDelta, (Engine::Vector2{128, 128})) << "at the picture's own size";

  ClickAt(Burst(6));  // the count went on from the bingo's click
  EXPECT_EQ(Pictures(), 2) << "every further burst adds a picture";
}

TEST_F(EggTest, ASlowClickStartsTheCountAgain) {
  struct Case {
    std::vector<int> frames;
    int pictures;
  } cases[] = {
      {Burst(7, 4), 1},                           // 0.2 s apart: the longest quick gap
      {Burst(7, 5), 0},                             // 0.25 s apart
      {{1, 3, 5, 7, 12, 14, 16, 18, 20, 22}, 0},  // a pause of 0.25 s after the fourth
      {{1, 3, 5, 7, 12, 14, 16, 18, 20, 22, 24}, 1},
  };
  egg->requestInterval = 0.2f;
  for (const Case& c : cases) {
    Engine::Destroy(SceneObject::Find("Canvas/egg"));
    ClickAt(c.frames);
    Step(10);  // a long pause between the cases
    EXPECT_EQ(Pictures(), c.pictures) << c.frames.size() << " clicks";
  }
}

}  // namespace
}  // namespace Velmora::Support
