/*
 * Keeps a table of scene sources by name and swaps the current scene for a newly built one. Both
 * load calls first turn the source into a template through Open(), so a failure leaves the current
 * scene untouched. LoadScene() then hands the build to the world for the end of the frame, whereas
 * LoadSceneNow() requests destruction of the old roots and builds at once. Both share the state in
 * TheScenes().
 */
#include "engine/scene/SceneManager.h"

#include <map>
#include <variant>

#include "engine/scene/Log.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/World.h"

namespace Engine {
namespace {
struct Scenes {
  // The transparent comparator lets a string_view be looked up without building a string.
  std::map<std::string, std::variant<std::string, std::filesystem::path>, std::less<>> sources;
  std::string active;
  uint64_t loads = 0;
};
Scenes& TheScenes() {
  static Scenes scenes;
  return scenes;
}

std::shared_ptr<ObjectTemplate> Open(std::string_view name) {
  auto& sources = TheScenes().sources;
  auto it = sources.find(name);
  if (it == sources.end()) {
    Log::ErrorFormat("Scene \"{0}\" is not known", name);
    return nullptr;
  }
  if (auto* text = std::get_if<std::string>(&it->second))
    return ObjectTemplate::FromText(*text, "scene " + std::string(name));
  return ObjectTemplate::FromFile(std::get<std::filesystem::path>(it->second));
}
}  // namespace

// Registering a name again replaces its earlier source, be it text or file.
void SceneManager::Register(std::string name, std::string json) { TheScenes().sources[std::move(name)] = std::move(json); }

void SceneManager::RegisterFile(std::string name, std::filesystem::path file) {
  TheScenes().sources[std::move(name)] = std::move(file);
}

bool SceneManager::IsRegistered(std::string_view name) { return TheScenes().sources.contains(name); }

bool SceneManager::LoadScene(std::string_view name) {
  auto scene = Open(name);
  if (!scene) return false;
  // The callback owns the template and a copy of the name, as the caller's view may be gone by
  // then. The active name and the count change when it runs, not at the request.
  World::Get().ReplaceSceneAtEndOfFrame([scene, sceneName = std::string(name)] {
    TheScenes().active = sceneName;
    ++TheScenes().loads;
    scene->Build();
  });
  return true;
}

bool SceneManager::LoadSceneNow(std::string_view name) {
  auto scene = Open(name);
  if (!scene) return false;
  World& world = World::Get();
  // Walks a copy, so the loop stays valid if destroying a root alters the world's list.
  for (SceneObject* root : std::vector<SceneObject*>(world.roots()))
    if (!root->survivesSceneChange()) Destroy(root);
  // Set before Build(), so code that runs during the build already sees the new name and count.
  TheScenes().active = std::string(name);
  ++TheScenes().loads;
  scene->Build();
  return true;
}

const std::string& SceneManager::activeSceneName() { return TheScenes().active; }

uint64_t SceneManager::loadCount() { return TheScenes().loads; }

void SceneManager::Clear() {
  // The load count is left alone, so counts remembered earlier stay comparable.
  TheScenes().sources.clear();
  TheScenes().active.clear();
}

}  // namespace Engine
