#pragma once
// The app's built-in Update scene handing over to another scene than the
// game's "Main", written as a scene file for `velmora run --scene FILE`: for
// runs that test the update alone, with releases that carry no script.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/BuiltInScenes.h"

namespace Velmora::Testing {

// Writes the scene to `file`; its path as text.
inline std::string WriteUpdateSceneInto(const std::filesystem::path& file, const std::string& nextScene) {
  for (const App::BuiltInScene& scene : App::BuiltInScenes()) {
    if (scene.name != "Update") continue;
    nlohmann::json document = nlohmann::json::parse(scene.json);
    int changed = 0;
    for (auto& object : document["objects"]) {
      if (!object.contains("behaviours")) continue;
      for (auto& behaviour : object["behaviours"]) {
        if (behaviour.value("type", "") != "App.AutoUpdate") continue;
        behaviour["fields"]["nextScene"] = nextScene;
        ++changed;
      }
    }
    EXPECT_EQ(changed, 1) << "the Update scene holds one AutoUpdate";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << document.dump(2);
    return file.string();
  }
  ADD_FAILURE() << "no built-in Update scene";
  return {};
}

}  // namespace Velmora::Testing
