/*
 * Checks the seeded generator: repeatable sequences, the bounds of each kind of draw, and
 * degenerate ranges. Random is used through static functions with one shared state, so each test
 * seeds it first and does not depend on the tests before it.
 */
#include "engine/scene/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <vector>

namespace Engine {
namespace {

// Interleaves three kinds of draw from one state, 60 values per seed, so repeatability covers the
// mix as well as each kind alone.
std::vector<float> Draws(uint32_t seed) {
  Random::InitState(seed);
  std::vector<float> values;
  for (int i = 0; i < 20; ++i) {
    values.push_back(Random::Value());
    values.push_back(static_cast<float>(Random::Range(0, 100)));
    values.push_back(Random::Range(-5.0f, 5.0f));
  }
  return values;
}

TEST(Random, SameSeedGivesTheSameSequence) {
  EXPECT_EQ(Draws(42), Draws(42));
  EXPECT_NE(Draws(42), Draws(43));
}

TEST(Random, SequenceIsTheSameOnEveryPlatform) {
  // The first output of std::mt19937 seeded with 5489 is 3499211612.
  Random::InitState(5489);
  // The expected value is the remainder: 3499211612 mod 1000 = 612. Scaling the output into the
  // range instead would give 814.
  EXPECT_EQ(Random::Range(0, 1000), 612);
}

TEST(Random, ValueStaysInTheUnitInterval) {
  Random::InitState(1);
  for (int i = 0; i < 10000; ++i) {
    const float v = Random::Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
  }
}

TEST(Random, IntegerRangeExcludesTheMaximumAndReachesEveryValue) {
  Random::InitState(7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = Random::Range(-3, 4);
    ASSERT_GE(v, -3);
    ASSERT_LT(v, 4);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 7u);
}

TEST(Random, IntegerRangeEdges) {
  Random::InitState(3);
  EXPECT_EQ(Random::Range(5, 5), 5);
  EXPECT_EQ(Random::Range(5, 2), 5);
  EXPECT_EQ(Random::Range(9, 10), 9);
  for (int i = 0; i < 100; ++i) {
    // The span INT_MAX - INT_MIN is 4294967295, which overflows an int, so the width has to be
    // computed in a wider or unsigned type.
    const int v = Random::Range(INT_MIN, INT_MAX);
    ASSERT_LT(v, INT_MAX);
  }
}

TEST(Random, FloatRangeIncludesBothEnds) {
  Random::InitState(11);
  for (int i = 0; i < 2000; ++i) {
    const float v = Random::Range(2.0f, 3.0f);
    ASSERT_GE(v, 2.0f);
    ASSERT_LE(v, 3.0f);
    const float reversed = Random::Range(3.0f, 2.0f);
    ASSERT_GE(reversed, 2.0f);
    ASSERT_LE(reversed, 3.0f);
  }
  EXPECT_EQ(Random::Range(1.5f, 1.5f), 1.5f);
}

TEST(Random, InsideUnitCircleFillsTheDisc) {
  Random::InitState(5);
  int quadrants[4] = {};
  for (int i = 0; i < 1000; ++i) {
    const Vector2 p = Random::insideUnitCircle();
    ASSERT_LE(std::sqrt(p.x * p.x + p.y * p.y), 1.0f + 1e-6f);
    // Bit 0 is set for negative x and bit 1 for negative y: (-0.5, -0.5) lands in index 3.
    ++quadrants[(p.x < 0 ? 1 : 0) + (p.y < 0 ? 2 : 0)];
  }
  for (int count : quadrants) EXPECT_GT(count, 100);
}

}  // namespace
}  // namespace Engine
