/*
 * Exposes three fields by name to the type binder; on Start it logs the greeting with its object's
 * path, then schedules the repeating report.
 */
#include "app/Greeter.h"

#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/World.h"

namespace App {

void Greeter::Bind(Engine::TypeBinder<Greeter>& type) {
  type.Field("message", &Greeter::message).Field("interval", &Greeter::interval).Field("quitAfter", &Greeter::quitAfter);
}

void Greeter::Start() {
  Engine::Log::InfoFormat("{0} ({1})", message, sceneObject().Path());
  InvokeRepeating(
      [] { Engine::Log::InfoFormat("frame {0} at {1:f2} s", Engine::Time::frameCount(), Engine::Time::time()); },
      interval, interval);
  // Zero or a negative value schedules no quit.
  if (quitAfter > 0) Invoke([] { Engine::World::Get().RequestQuit(); }, quitAfter);
}

}  // namespace App
