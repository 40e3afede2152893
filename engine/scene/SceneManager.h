#pragma once
// Scenes by name.
//
// A scene is a document in the object-template format (ObjectTemplate.h),
// registered under a name from a text (the app's built-in scenes) or a file.
// LoadScene replaces the current scene at the end of the frame: every root not
// marked DontDestroyOnLoad is destroyed, then the new scene's objects are built.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Engine {

class SceneManager {
 public:
  static void Register(std::string name, std::string json);
  static void RegisterFile(std::string name, std::filesystem::path file);
  static bool IsRegistered(std::string_view name);

  // False, with an error line, when the name is unknown or its document broken.
  static bool LoadScene(std::string_view name);
  // Builds the scene now, without waiting for the end of a frame (start-up, tools).
  static bool LoadSceneNow(std::string_view name);
  static const std::string& activeSceneName();
  // Scenes built so far (LoadScene once built, LoadSceneNow): what was opened
  // before it changed belongs to an unloaded scene.
  static uint64_t loadCount();

  static void Clear();  // forgets every registered scene
};

}  // namespace Engine
