#pragma once
// The tables the build generates from Velmora.dll (ScriptBindings.g.cpp) and
// the script API reads: the internal calls to register, and the wrapper
// classes with the native class each stands for. Only bridge/ScriptApi.cpp and
// the generated file use this header.

#include <string>
#include <type_traits>
#include <vector>

#include "engine/scene/Object.h"

namespace Velmora::ScriptApi {

struct WrapperClass {
  std::string nameSpace;  // "Velmora.Engine"
  std::string name;       // "SceneObject"
  bool (*isInstance)(const Engine::Object&) = nullptr;

  template <class T>
  static WrapperClass Of(std::string nameSpace, std::string name) {
    return {std::move(nameSpace), std::move(name),
            [](const Engine::Object& object) {
              if constexpr (std::is_same_v<T, Engine::Object>)
                return true;
              else
                return dynamic_cast<const T*>(&object) != nullptr;
            }};
  }
};

void RegisterInternalCalls();
const std::vector<WrapperClass>& WrapperClasses();  // deepest classes first

}  // namespace Velmora::ScriptApi
