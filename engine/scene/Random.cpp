#include "engine/scene/Random.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace Engine {
namespace {

std::mt19937& Generator() {
  static std::mt19937 generator(static_cast<uint32_t>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  return generator;
}

}  // namespace

void Random::InitState(uint32_t seed) { Generator().seed(seed); }

float Random::Value() {
  // 24 bits fill a float's mantissa; dividing by 2^24 - 1 reaches 1 exactly.
  return static_cast<float>(Generator()() >> 8) / 16777215.0f;
}

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  const uint32_t span = static_cast<uint32_t>(int64_t{maxExclusive} - int64_t{min});
  // Rejection keeps every value equally likely: drop the draws of the last,
  // incomplete run of `span` values.
  const uint32_t limit = static_cast<uint32_t>((uint64_t{1} << 32) - (uint64_t{1} << 32) % span);
  uint32_t draw;
  do {
    draw = Generator()();
  } while (limit != 0 && draw >= limit);
  return static_cast<int>(int64_t{min} + draw % span);
}

float Random::Range(float min, float max) {
  const float value = min + (max - min) * Value();
  return std::clamp(value, std::min(min, max), std::max(min, max));
}

Vector2 Random::insideUnitCircle() {
  // sqrt of the radius draw spreads the points evenly over the area.
  const float radius = std::sqrt(Value());
  const float angle = Value() * 6.28318530718f;
  return {std::min(1.0f, radius) * std::cos(angle), std::min(1.0f, radius) * std::sin(angle)};
}

}  // namespace Engine
