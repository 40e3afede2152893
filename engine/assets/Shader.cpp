/*
 * Keeps the process-wide table of shaders by name and fills it from code, JSON or the built-in
 * sources. Created shaders are held weakly, so they vanish from Find once nobody else owns them,
 * while built-ins are held strongly after their first request. Find tries the created ones first,
 * so one of them can stand in for a built-in of the same name.
 */
#include "engine/assets/Shader.h"

#include <algorithm>
#include <map>

#include "engine/assets/StoredJson.h"
#include "engine/render/BuiltInShaders.h"

namespace Engine {
namespace {

struct Registry {
  std::map<std::string, std::weak_ptr<Shader>, std::less<>> loaded;
  std::map<std::string, std::shared_ptr<Shader>, std::less<>> builtIns;  // made on first request, kept
};

Registry& Shaders() {
  static auto* registry = new Registry();
  return *registry;
}

}  // namespace

const std::vector<std::string>& Shader::BuiltInNames() {
  static const std::vector<std::string> names{"UI/Default",        "Sprites/Default", "Unlit/Texture",
                                              "Unlit/Color",       "Unlit/Transparent", "UI/Text",
                                              "Velmora/Blur",      "Velmora/FXAA",    "Hidden/BlitCopy"};
  return names;
}

std::shared_ptr<Shader> Shader::Create(std::string shaderName, std::string glsl) {
  std::shared_ptr<Shader> shader(new Shader());
  shader->name = std::move(shaderName);
  // Reads shader->name because shaderName was moved from on the line above.
  shader->source_ = glsl.empty() ? std::string(BuiltInShaders::Source(shader->name)) : std::move(glsl);
  auto& loaded = Shaders().loaded;
  // Expired entries are dropped on each creation, so names no longer held do not pile up in the
  // map.
  std::erase_if(loaded, [](const auto& entry) { return entry.second.expired(); });
  loaded[shader->name] = shader;
  return shader;
}

std::shared_ptr<Shader> Shader::FromJson(std::string_view json, std::string assetName, std::string& error) {
  auto document = StoredJson::ParseObject(json, error);
  if (!document) return nullptr;
  const std::string* shaderName = StoredJson::String(*document, "name");
  if (!shaderName || shaderName->empty()) {
    error = "expected a \"name\"";
    return nullptr;
  }
  std::string glsl;
  if (document->contains("glsl")) {
    const std::string* given = StoredJson::String(*document, "glsl");
    if (!given) {
      error = "\"glsl\" must be a text";
      return nullptr;
    }
    glsl = *given;
  }
  return Create(*shaderName, std::move(glsl));
}

std::shared_ptr<Shader> Shader::Find(std::string_view shaderName) {
  Registry& registry = Shaders();
  if (auto it = registry.loaded.find(shaderName); it != registry.loaded.end()) {
    auto shader = it->second.lock();
    if (shader && !shader->IsDestroyed()) return shader;
    // The entry is dead or its shader destroyed; the search goes on, so a built-in of that name
    // becomes visible again.
    registry.loaded.erase(it);
  }
  const auto& names = BuiltInNames();
  if (std::find(names.begin(), names.end(), shaderName) == names.end()) return nullptr;
  // operator[] inserts an entry, so the name is checked against the list first to keep unknown
  // names out.
  auto& builtIn = registry.builtIns[std::string(shaderName)];
  if (!builtIn || builtIn->IsDestroyed()) {
    builtIn.reset(new Shader());
    builtIn->name = std::string(shaderName);
    builtIn->source_ = std::string(BuiltInShaders::Source(shaderName));
  }
  return builtIn;
}

}  // namespace Engine
