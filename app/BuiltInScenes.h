#pragma once
// The scenes built into the app (the files of app/scenes/, embedded at build time).

#include <string_view>
#include <vector>

namespace App {

struct BuiltInScene {
  std::string_view name;  // the file's stem: "Hello"
  std::string_view json;
};

const std::vector<BuiltInScene>& BuiltInScenes();

// Registers every built-in scene with the scene manager under its name.
void RegisterBuiltInScenes();

}  // namespace App
