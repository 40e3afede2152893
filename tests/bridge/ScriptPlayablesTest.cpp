// Asset references, asset triggers and the autoloader as a real C# script
// compiled against Velmora.dll uses them (tests/scripts/PlayableScripts.cs):
// each binding reaches the host's object, and a trigger the script set up
// spawns as a mover passes.
#include <gtest/gtest.h>

#include <string>

#include "bridge/HostTypes.h"
#include "bridge/ScriptApi.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"
#include "views/AssetTrigger.h"

namespace Velmora {
namespace {

using Engine::SceneObject;

// A scene built from JSON text is handed piece by piece to PlayableScripts.Probe, and both the
// script's answers and the resulting hierarchy are checked. The fixture registers the host types
// before it builds this text, because the behaviours are named by type, and keeps the roots so
// that Named can find them. Objects refer to each other by id: the Loader's parent 1 is Room.
// Mover starts at z 30, 20 units from Zone at z 10, so a test brings them together by writing
// localPosition and then stepping a frame.
constexpr const char* kScene = R"({"objects": [
  {"id": 1, "name": "Room", "behaviours": [{"type": "Engine.BoxCollider", "fields": {"isTrigger": true}}],
   "children": [
     {"id": 2, "name": "Marker"},
     {"id": 3, "name": "Zone", "tag": "Zone", "transform": {"position": [0, 0, 10]},
      "behaviours": [{"type": "Engine.BoxCollider", "fields": {"isTrigger": true}},
                     {"type": "Velmora.Playables.AssetReferences"},
                     {"type": "Velmora.Playables.AssetTrigger"}]}]},
  {"id": 4, "name": "Spark", "active": false},
  {"id": 5, "name": "Mover", "transform": {"position": [0, 0, 30]},
   "behaviours": [{"type": "Engine.SphereCollider", "fields": {"isTrigger": true}}]},
  {"id": 6, "name": "Gate", "active": false, "behaviours": [{"type": "Velmora.Playables.AssetTrigger"}]},
  {"id": 7, "name": "Loader", "behaviours": [{"type": "Velmora.Support.Autoloader",
   "fields": {"assetName": "", "parent": 1, "autoDestroy": true}}]}]})";

class ScriptPlayablesTest : public Engine::Testing::EngineTest {
 protected:
  ScriptPlayablesTest() : scripts(Testing::LoadTestScript("PlayableScripts")) {
    RegisterHostTypes();
    auto scene = Engine::ObjectTemplate::FromText(kScene, "scene.json");
    EXPECT_TRUE(scene);
    for (SceneObject* root : scene->Build()) roots.push_back(root);
  }
  std::string Call(const char* method, std::initializer_list<Engine::Object*> objects) {
    return Testing::CallWithObjects(scripts, "PlayableScripts.Probe", method, objects);
  }
  // Roots are compared first, which covers the inactive Spark and Gate. A path such as Room/Zone
  // matches no root name and goes on to Find, whose result is dereferenced, so the path must
  // exist.
  SceneObject& Named(const char* path) {
    for (SceneObject* root : roots)
      if (root->name == path) return *root;
    return *SceneObject::Find(path);
  }
  Engine::ScriptAssembly scripts;
  std::vector<SceneObject*> roots;
};

TEST_F(ScriptPlayablesTest, ReferencesListLookUpAndFindSuperiors) {
  // Marker is not passed in, so its name in the answer shows that the script reached it through
  // the scene.
  EXPECT_EQ(Call("References", {&Named("Room/Zone"), &Named("Mover")}),
            "none,2,Mover,null,null,null,True,False,Marker,Marker,null");
}

TEST_F(ScriptPlayablesTest, ATriggerSetUpByTheScriptSpawnsAsAMoverPasses) {
  EXPECT_EQ(Call("Configure", {&Named("Room/Zone"), &Named("Spark")}),
            "OnZoneEnter,Spark,Player,True,False,True,False,True,Zone,True");
  SceneObject& mover = Named("Mover");
  // Room stands at the origin, so this local position is exactly where Zone is.
  mover.transform().localPosition = {0, 0, 10};
  Step();
  EXPECT_EQ(mover.transform().childCount(), 0) << "an untagged mover is filtered out";
  // A frame spent outside ends the first overlap, which makes the next arrival a new entry.
  mover.transform().localPosition = {0, 0, 30};
  Step();
  // The tag is the Player that Configure's answer names, and it is the only difference between the
  // two passes.
  EXPECT_EQ(Call("Tag", {&mover}), "Player,True,False");
  mover.transform().localPosition = {0, 0, 10};
  Step();
  EXPECT_EQ(mover.transform().childCount(), 1);
  EXPECT_EQ(Named("Room").transform().Find("Spark") != nullptr, true) << "and once at the room above";
}

TEST_F(ScriptPlayablesTest, TemporaryCopiesTellTheirTriggerTheTemplate) {
  EXPECT_EQ(Call("Temporary", {&Named("Gate"), &Named("Room")}), "Gate,True,Room,null");
}

TEST_F(ScriptPlayablesTest, TheAutoloaderShowsItsSettings) {
  // The empty first part, Room and True mirror the Loader's fields in the scene: an empty
  // assetName, parent 1 and autoDestroy.
  EXPECT_EQ(Call("Autoload", {&Named("Loader")}), ",derived,Room,True");
}

}  // namespace
}  // namespace Velmora
