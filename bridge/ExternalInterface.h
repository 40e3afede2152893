#pragma once
// The host's one channel to the native side of the app (on Android, the host
// activity written in Java), and the way native code hands a message to the
// game script.
//
//   auto answer = External::ExternalInterface::Call("Auto", tag);   // Java's call_by_game("Auto", tag)
//   External::ExternalInterface::SendMessage(R"({"event":"resumed"})");  // the script's OnMessage
//
// Call invokes `public static String call_by_game(String kind, String payload)`
// of the Java class named by _javaClassName through the engine's Java interface
// (engine/platform/JavaBridge.h, which starts the JVM on the first call). The
// class is looked up on the first Call that finds it and kept for the life of
// the process: a later change of _javaClassName has no effect, so whoever sets
// it (the update flow, a script) does so before the first Call. Kinds and
// payloads are agreed between the caller and the Java side; the host itself
// sends one, "Auto" from the update flow.
//
// Errors are not caught here: a class or method that cannot be found and an
// exception thrown in Java come back as the JavaError of the Java interface,
// for the caller to handle (nothing is logged). A failed lookup keeps no class,
// so the next Call looks up again.
//
// SendMessage goes through one hook, onMessage, which the script bridge (the
// Game bridge) installs when it is created, forwarding to its DispatchMessage
// (that applies its own tests: a script domain, an "OnMessage" to call). With
// no hook installed the message is not delivered: an error line, and false.
//
// Static only; main thread only (the lazy lookup relies on it).

#include <functional>
#include <string>

#include "engine/platform/JavaBridge.h"
#include "engine/platform/Settings.h"
#include "engine/scene/HostState.h"

namespace Velmora::External {

// "<applicationIdentifier>.<activityClassName>" of a settings record:
// "com.velmora.host.MainActivity" for the defaults.
inline std::string HostActivityClassName(const Engine::Settings& settings) {
  return settings.applicationIdentifier + "." + settings.activityClassName;
}

// The native bridge's static state with its defaults; ExternalInterface's
// static members below are references into it.
struct ExternalInterfaceState {
  std::string _javaClassName = HostActivityClassName(Engine::Settings{});
  std::function<void(const std::string& json)> onMessage;
  Engine::JavaClass javaClass;  // found on the first successful Call
};

class ExternalInterface {
 public:
  ExternalInterface() = delete;

  // The state record (ExternalInterfaceState above, with the defaults).
  static ExternalInterfaceState& state() { return Engine::HostState::Record<ExternalInterfaceState>(); }

  // The Java class whose call_by_game Call invokes; read only until a Call has
  // found the class. Starts as the host activity class of the default settings.
  static inline std::string& _javaClassName = state()._javaClassName;

  // call_by_game(type, data) of the class; its String result, "" for null.
  static Engine::JavaResult<std::string> Call(const std::string& type, const std::string& data);

  // Hands `json` to the script's "OnMessage" through onMessage. false, with an
  // error line, when no hook is installed.
  [[nodiscard]] static bool SendMessage(const std::string& json);

  // The hook SendMessage calls: installed by the script bridge (Game), which
  // forwards to its DispatchMessage. Empty until then.
  static inline std::function<void(const std::string& json)>& onMessage = state().onMessage;
};

}  // namespace Velmora::External
