#pragma once
// Delegate registration: tells the script domain, once at start-up, which
// callback signatures the script hands the host, so that host code can call
// them (adaptors), and which named callback types it can build from generic
// ones (converters). See engine/script/ScriptDelegate.h for what an entry is.
//
// Start-up calls the five operations in this order, after loading the script
// assembly and before initialising the bindings. Each registers its entries in
// a fixed order; nothing is ever unregistered.
//   Base        the actions of the loader, network, view and widget callbacks
//   Comparison  list sorting: System.Comparison of two script objects / two texts
//   Events      the engine UI's one-argument event callbacks (UIAction<T>)
//   Tweens      the tweening callbacks of a colour (getter, setter) and the plain one
//   WebSockets  the web-socket client's open, message, error and closed callbacks
// Main thread only.

namespace Engine {
class ScriptDomain;
}

namespace App {

struct Register {
  static void Base(Engine::ScriptDomain& domain);
  static void Comparison(Engine::ScriptDomain& domain);
  static void Events(Engine::ScriptDomain& domain);
  static void Tweens(Engine::ScriptDomain& domain);
  static void WebSockets(Engine::ScriptDomain& domain);
};

}  // namespace App
