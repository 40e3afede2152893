#pragma once
// Object layers by name: a scene object's `layer` is a number 0..31 and a
// camera's culling mask has one bit per layer. The table starts with the
// engine's layers (0 "Default", 1 "TransparentFX", 2 "Ignore Raycast",
// 4 "Water", 5 "UI"); a game names the others with SetLayerName. Main thread only.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Engine::LayerMask {

inline constexpr int kLayerCount = 32;

// The layer of that name, or -1.
int NameToLayer(std::string_view name);
// The name of a layer; empty for an unnamed one or a number out of 0..31.
std::string LayerToName(int layer);
// Names (or renames) a layer; a number out of 0..31 is ignored with an error line.
void SetLayerName(int layer, std::string name);
// The mask of the named layers; unknown names add nothing.
int32_t GetMask(std::initializer_list<std::string_view> names);
// The engine's table again.
void ResetNames();

}  // namespace Engine::LayerMask
