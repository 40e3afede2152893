#pragma once
// The behaviour of the app's small built-in scene: it greets, reports the
// frame and engine time every `interval` seconds, and asks the app to quit
// after `quitAfter` seconds (0: never). It shows the engine running end to end
// before any content is installed.

#include <string>

#include "engine/scene/Behaviour.h"
#include "engine/scene/TypeRegistry.h"

namespace App {

class Greeter : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "App.Greeter";
  static void Bind(Engine::TypeBinder<Greeter>& type);

  std::string message = "Hello from Velmora";
  float interval = 0.5f;
  float quitAfter = 0;

 protected:
  void Start() override;
};

}  // namespace App
