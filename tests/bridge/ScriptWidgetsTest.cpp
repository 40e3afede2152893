// The widgets as a real C# script compiled against Velmora.dll uses them
// (tests/scripts/ListWidgetScripts.cs): a list the script fills and whose
// selection reaches it, a flow group and a rect relation it sets up, and a
// stroke painted with the pointer that it reads.
#include <gtest/gtest.h>

#include <string>

#include "bridge/Register.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/ScrollRect.h"
#include "tests/engine/ui/PointerTest.h"
#include "tests/support/ScriptTest.h"
#include "ui/FlowLayoutGroup.h"
#include "ui/PaintingBoard.h"
#include "ui/RectRelation.h"
#include "ui/ScrollList.h"
#include "views/Trigger.h"

namespace Velmora {
namespace {

using Engine::SceneObject;

class ScriptWidgetsTest : public Engine::Testing::PointerTest {
 protected:
  ScriptWidgetsTest() : scripts(Testing::LoadTestScript("ListWidgetScripts")) {
    if (Engine::ScriptDomain* domain = Engine::ScriptDomain::Get()) App::Register::Base(*domain);  // as start-up does
    Engine::TypeRegistry::Register<Trigger>();
  }
  std::string Call(const char* method, SceneObject& object) {
    return Testing::CallWithObjects(scripts, "ListWidgetScripts.Probe", method, {&object});
  }
  Engine::ScriptAssembly scripts;
};

TEST_F(ScriptWidgetsTest, AScriptFillsAListAndHearsOfTheItemClicked) {
  // A 200 x 200 list in the screen's centre of 40-high items, pinned to its top-left corner.
  SceneObject& listObject = Make("Levels", nullptr, {0, 0}, {200, 200});
  listObject.SetActive(false);  // as a scene builds it: its fields set before it wakes
  SceneObject& content = Make("Content", &listObject, {0, 0}, {0, 0}, /*image=*/false);
  SceneObject& item = Make("Level", &listObject, {0, 0}, {200, 40});
  for (SceneObject* o : {&content, &item}) {
    auto& rect = *o->rectTransform();
    rect.anchorMin = rect.anchorMax = rect.pivot = {0, 1};
  }
  item.AddBehaviour<Trigger>();
  auto& scroll = listObject.AddBehaviour<Engine::ScrollRect>();
  scroll.content = &content;
  scroll.horizontal = false;
  auto& list = listObject.AddBehaviour<UI::ScrollList>();
  list.itemRenderer = &item;
  listObject.SetActive(true);
  Step();

  EXPECT_EQ(Call("FillList", listObject), "ScrollList|True|20|Portrait|2|Level");
  // 42 per line: ceiling(200 / 40) = 5 lines show, and one more is kept.
  std::string names;
  for (const UI::ScrollItem& each : list.items())
    if (each.open) names += each.rect->name + ",";
  EXPECT_EQ(names, "Level 1,Level 2,Level 3,Level 4,Level 5,Level 6,");
  EXPECT_NE(log.Text().find("level 4 is locked"), std::string::npos) << log.Text();

  // Item 2 ("Level 3") spans 316..274 on the screen.
  Click({400, 300});
  EXPECT_EQ(Call("Selection", listObject), "selected 2 Level 3;2|19|0") << log.Text();
  EXPECT_NE(log.Text().find("[ScrollList] Canvas/Levels: ItemCount -1 is negative"), std::string::npos);
}

TEST_F(ScriptWidgetsTest, AScriptSetsUpAFlowGroupAndARectRelation) {
  SceneObject& panel = Make("Tags", nullptr, {0, 0}, {100, 60});
  SceneObject& badge = Make("Badge", nullptr, {0, 0}, {20, 20});
  Make("Tag", &panel, {0, 0}, {30, 20});
  panel.AddBehaviour<UI::FlowLayoutGroup>();
  panel.AddBehaviour<UI::RectRelation>().target = &badge;
  Step();
  EXPECT_EQ(Call("Arrange", panel), "(10, 5)|True|Width,Right|Badge");
  EXPECT_EQ(panel.transform().children()[0]->rectTransform()->LocalPivotPosition(), (Engine::Vector2{-25, 15}));
  panel.rectTransform()->sizeDelta = {140, 60};
  Step();
  EXPECT_EQ(badge.rectTransform()->rect().width, 20) << "in real time only the script refreshes";
  panel.GetBehaviour<UI::RectRelation>()->Refresh();
  EXPECT_EQ(badge.rectTransform()->rect().width, 60);
}

TEST_F(ScriptWidgetsTest, AScriptReadsTheStrokePaintedWithThePointer) {
  SceneObject& boardObject = Make("Board", nullptr, {0, 0}, {800, 600}, /*image=*/false);
  auto& board = boardObject.AddBehaviour<UI::PaintingBoard>();
  Step();
  EXPECT_EQ(Call("Paint", boardObject), "True|True|1|RGBA(1, 0, 0, 1)|4");
  Drag({400, 300}, {500, 300}, 2);
  EXPECT_EQ(board.points().size(), 4u) << "the script's point, the press and two held frames";
  EXPECT_EQ(board.mesh().vertices.size(), 12u);
  EXPECT_EQ(Call("ReadStroke", boardObject), "1|4|(100, 0)|0");
}

}  // namespace
}  // namespace Velmora
