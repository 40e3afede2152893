/*
 * Keeps one table of 32 layer names, where a layer's number is its index and an empty string marks
 * an unnamed one. Lookups scan the table, and masks are built from those lookups.
 */
#include "engine/render/LayerMask.h"

#include <array>
#include <cstdint>

#include "engine/scene/Log.h"

namespace Engine::LayerMask {
namespace {

std::array<std::string, kLayerCount> EngineNames() {
  std::array<std::string, kLayerCount> names;
  names[0] = "Default";
  names[1] = "TransparentFX";
  names[2] = "Ignore Raycast";
  names[4] = "Water";
  names[5] = "UI";
  return names;
}

std::array<std::string, kLayerCount>& Names() {
  static auto* names = new std::array<std::string, kLayerCount>(EngineNames());
  return *names;
}

}  // namespace

int NameToLayer(std::string_view name) {
  // Without this an empty name would match the first unnamed layer, 3 in the engine's table.
  if (name.empty()) return -1;
  // If two layers share a name, the lower number wins.
  for (int layer = 0; layer < kLayerCount; ++layer)
    if (Names()[static_cast<size_t>(layer)] == name) return layer;
  return -1;
}

std::string LayerToName(int layer) {
  return layer >= 0 && layer < kLayerCount ? Names()[static_cast<size_t>(layer)] : std::string();
}

void SetLayerName(int layer, std::string name) {
  if (layer < 0 || layer >= kLayerCount) {
    Log::Error("Layer " + std::to_string(layer) + " is out of 0..31: it cannot be named \"" + name + "\"");
    return;
  }
  Names()[static_cast<size_t>(layer)] = std::move(name);
}

int32_t GetMask(std::initializer_list<std::string_view> names) {
  uint32_t mask = 0;
  // "Default" and "UI" give 1 | 32 = 33. The bits are gathered unsigned because layer 31 uses the
  // sign bit; a mask with it comes out negative.
  for (std::string_view name : names)
    if (int layer = NameToLayer(name); layer >= 0) mask |= 1u << layer;
  return static_cast<int32_t>(mask);
}

void ResetNames() { Names() = EngineNames(); }

}  // namespace Engine::LayerMask
