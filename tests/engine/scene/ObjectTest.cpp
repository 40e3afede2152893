/*
 * Checks object identity and lifetime through ids and Ref handles. Scene objects live in the
 * current World: Destroy empties their handles at once, but the World keeps them until Step() ends
 * the frame. Assets belong to their shared_ptr owners, so a handle to one empties either when the
 * last owner goes or when the asset is destroyed.
 */
#include "engine/scene/Object.h"

#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"

namespace Engine::Testing {
namespace {

class Asset : public Object {
 public:
  Asset() : Object(IdSpace::Asset) {}
};

using ObjectTest = EngineTest;

TEST_F(ObjectTest, IdsAreNegativeForSceneObjectsAndPositiveForAssets) {
  auto asset = std::make_shared<Asset>();
  SceneObject& object = SceneObject::Create("A");
  EXPECT_GT(asset->GetInstanceID(), 0);
  EXPECT_LT(object.GetInstanceID(), 0);
  EXPECT_EQ(Object::FindById(object.GetInstanceID()), &object);
  EXPECT_EQ(Object::FindById(asset->GetInstanceID()), asset.get());
}

TEST_F(ObjectTest, DestroyFailsTheLiveTestAtOnceAndFreesAtTheEndOfTheFrame) {
  SceneObject& object = SceneObject::Create("A");
  SceneObject& child = SceneObject::Create("B", &object);
  Ref<SceneObject> ref = object, childRef = child;
  int32_t id = object.GetInstanceID();
  // Counted once both objects exist, so the drop of 2 asserted after Step() is A plus its child B,
  // which Destroy(object) takes along.
  size_t before = World::Get().objectCount();

  Destroy(object);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(childRef);
  EXPECT_TRUE(ref == nullptr);
  EXPECT_EQ(Object::FindById(id), nullptr);
  EXPECT_EQ(World::Get().objectCount(), before);  // still there until the frame ends

  Step();
  EXPECT_EQ(World::Get().objectCount(), before - 2);
  EXPECT_EQ(ref.get(), nullptr);
}

TEST_F(ObjectTest, AssetHandlesDieWithTheLastOwner) {
  Ref<Asset> weak;
  {
    auto asset = std::make_shared<Asset>();
    weak = asset;
    EXPECT_TRUE(weak);
  }
  EXPECT_FALSE(weak);
  auto destroyed = std::make_shared<Asset>();
  weak = destroyed;
  // The shared_ptr still owns the asset here, so only Destroy can have emptied the handle.
  Destroy(*destroyed);
  EXPECT_FALSE(weak);  // destroyed while still held
}

TEST_F(ObjectTest, HandlesCompareByIdentity) {
  SceneObject& a = SceneObject::Create("A");
  SceneObject& b = SceneObject::Create("B");
  EXPECT_TRUE(Ref<SceneObject>(a) == Ref<SceneObject>(a));
  EXPECT_FALSE(Ref<SceneObject>(a) == Ref<SceneObject>(b));
  EXPECT_TRUE(Ref<SceneObject>() == Ref<SceneObject>(nullptr));
}

}  // namespace
}  // namespace Engine::Testing
