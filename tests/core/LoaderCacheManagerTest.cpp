/*
 * Checks when LoaderCacheManager lets go of its entries and what its typed reads answer. Entries
 * get a life in seconds of engine time, a Step moves that time by 0.125 s, and ClearTimeout drops
 * and counts the entries whose life is over.
 */
#include "core/LoaderCacheManager.h"

#include "engine/render/Texture2D.h"
#include "engine/scene/ObjectTemplate.h"
#include "tests/support/EngineTest.h"

namespace Velmora {
namespace {

using Engine::Texture2D;
using Engine::TextureFormat;

class LoaderCacheManagerTest : public Engine::Testing::EngineTest {
 protected:
  LoaderCacheManager cache;
  std::shared_ptr<Texture2D> texture = Texture2D::Create(2, 2, TextureFormat::RGBA32);
};

// An entry goes once the time is past its write time plus its life, not when it equals it. That is
// why life 0 outlasts a pass in the frame of the write.
TEST_F(LoaderCacheManagerTest, LifeZeroSurvivesAPassAtTheSameTimeOnly) {
  Step();
  cache.Write("Prefabs/a.prefab", texture, 0);
  EXPECT_EQ(cache.ClearTimeout(), 0);  // same engine time: kept
  Step();
  EXPECT_EQ(cache.ClearTimeout(), 1);
  EXPECT_EQ(cache.Read("Prefabs/a.prefab"), nullptr);
  // Dropping the entry let go of the reference and did not destroy the resource.
  EXPECT_EQ(texture.use_count(), 1);
  EXPECT_FALSE(texture->IsDestroyed());
}

TEST_F(LoaderCacheManagerTest, NegativeLifeStaysUntilClear) {
  cache.Write("Atlas/ui.spriteatlas", texture, -1);
  cache.Write("Audios/a.mp3", texture, 0.5f);
  Step(100);
  // 12.5 s are far past the 0.5 s life, while the entry with negative life is exempt and goes only
  // with Clear.
  EXPECT_EQ(cache.ClearTimeout(), 1);
  EXPECT_EQ(cache.Read<Texture2D>("Atlas/ui.spriteatlas"), texture);
  EXPECT_EQ(cache.Clear(), 1);
  EXPECT_EQ(cache.Clear(), 0);
}

TEST_F(LoaderCacheManagerTest, RewritingRestartsTheLife) {
  cache.Write("k", texture, 0.25f);
  Step(2);  // 0.25 s
  cache.Write("k", texture, 0.25f);
  Step(2);  // 0.5 s: 0.25 + 0.25 is not exceeded
  EXPECT_EQ(cache.ClearTimeout(), 0);
  Step();
  EXPECT_EQ(cache.ClearTimeout(), 1);
}

TEST_F(LoaderCacheManagerTest, TypedReadsReportEmptyAndForeignDataAsAbsent) {
  cache.Write("empty", nullptr, 0);
  cache.Write("texture", texture, 0);
  EXPECT_EQ(cache.Read<Texture2D>("empty"), nullptr);
  ASSERT_NE(cache.Read("empty"), nullptr);  // the untyped read still has the entry
  EXPECT_EQ(cache.Read("empty")->name, "empty");
  EXPECT_EQ(cache.Read<Engine::ObjectTemplate>("texture"), nullptr);
  EXPECT_EQ(cache.Read<Texture2D>("Texture"), nullptr);  // case-sensitive
  EXPECT_EQ(cache.Read<Texture2D>("texture"), texture);

  auto other = Texture2D::Create(1, 1, TextureFormat::RGBA32);
  cache.Write("z", other, -1);
  // ReadAll leaves out the entry written with nullptr, as the typed Read does.
  EXPECT_EQ(cache.ReadAll<Texture2D>(), (std::vector<std::shared_ptr<Texture2D>>{texture, other}));

  // Destroyed data is absent for both reads.
  Engine::Destroy(*texture);
  EXPECT_EQ(cache.Read<Texture2D>("texture"), nullptr);
  EXPECT_EQ(cache.ReadAll<Texture2D>(), std::vector<std::shared_ptr<Texture2D>>{other});
}

}  // namespace
}  // namespace Velmora
