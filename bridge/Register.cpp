/*
 * Describes to the script domain the callback shapes that cross between script and host, as lists
 * of type names. Each operation fetches the ScriptDelegates registry of the given domain and adds
 * actions (no result), functions (with a result) and converters, which tie a named delegate type
 * to one of those signatures. Nothing is kept here between calls; all state lives in that
 * registry. Matching rests on text, so a type must be spelled the same way in an entry and in the
 * converter that relies on it, which is why the names are shared constants.
 */
#include "bridge/Register.h"

#include <string>

#include "engine/script/ScriptDelegate.h"
#include "engine/script/ScriptDelegates.h"

namespace App {
namespace {

using Engine::ScriptDelegates;

// Type texts as the registry reads them (C# keywords, else full names).
constexpr const char* kInt = "int";
constexpr const char* kFloat = "float";
constexpr const char* kUShort = "ushort";
constexpr const char* kString = "string";
constexpr const char* kBytes = "byte[]";
constexpr const char* kException = "System.Exception";
constexpr const char* kSceneObject = "Velmora.Engine.SceneObject";
constexpr const char* kTexture = "Velmora.Engine.Texture2D";
constexpr const char* kBundle = "Velmora.Engine.AssetBundle";
constexpr const char* kVector2 = "Velmora.Engine.Vector2";
constexpr const char* kVector3 = "Velmora.Engine.Vector3";
constexpr const char* kColor = "Velmora.Engine.Color";
constexpr const char* kWebSocket = "Velmora.WebSockets.WebSocket";
// These two are the registry's own markers rather than type names chosen here. They are string
// views, so they must be turned into a std::string before being joined to other text.
constexpr std::string_view kScriptObject = ScriptDelegates::kScriptObject;
constexpr std::string_view kAnyObject = ScriptDelegates::kAnyObject;

// Builds the closed generic name as text: "int" gives "Velmora.Engine.UI.UIAction<int>". The
// argument is inserted as it stands, so pass one of the constants above.
std::string UIAction(const char* argument) { return std::string("Velmora.Engine.UI.UIAction<") + argument + ">"; }

}  // namespace

// Adds actions only. The one-argument entries for float, int, string and the two vectors are also
// the signatures that the converters in Events refer to.
void Register::Base(Engine::ScriptDomain& domain) {
  // The API assembly's classes are already the host's (ScriptApi::CreateDomain
  // marks them when it loads the assembly): only the script's own classes match
  // a "script object" parameter.
  ScriptDelegates& delegates = ScriptDelegates::Of(domain);
  delegates.RegisterAction({kInt, kSceneObject});              // list widget events
  delegates.RegisterAction({kSceneObject, kString, kString});  // a view's trigger event
  delegates.RegisterAction({kSceneObject});
  delegates.RegisterAction({kTexture});  // network texture
  delegates.RegisterAction({kBundle});   // loader's web bundle
  delegates.RegisterAction({kVector2});
  delegates.RegisterAction({kVector3});
  delegates.RegisterAction({kBytes});  // network bytes
  delegates.RegisterAction({kFloat});
  delegates.RegisterAction({kInt});
  delegates.RegisterAction({kString});  // network text
  delegates.RegisterAction({kAnyObject});
  delegates.RegisterAction({kScriptObject});
}

// Works in pairs: the function entry makes the signature callable, and the converter maps
// System.Comparison to that same signature. Change the parameter list or the result in both places
// together.
void Register::Comparison(Engine::ScriptDomain& domain) {
  ScriptDelegates& delegates = ScriptDelegates::Of(domain);
  delegates.RegisterFunction({kScriptObject, kScriptObject}, kInt);
  delegates.RegisterConverter("System.Comparison<" + std::string(kScriptObject) + ">",
                              ScriptDelegates::FunctionSignature({kScriptObject, kScriptObject}, kInt));
  delegates.RegisterFunction({kString, kString}, kInt);
  delegates.RegisterConverter("System.Comparison<string>",
                              ScriptDelegates::FunctionSignature({kString, kString}, kInt));
}

void Register::Events(Engine::ScriptDomain& domain) {
  ScriptDelegates& delegates = ScriptDelegates::Of(domain);
  // Each converter targets the action with the same single argument, so "float" links
  // UIAction<float> to the action taking one float. Those five actions are registered in Base, not
  // here.
  for (const char* argument : {kFloat, kInt, kString, kVector2, kVector3}) {
    delegates.RegisterConverter(UIAction(argument), ScriptDelegates::ActionSignature({argument}));
  }
}

void Register::Tweens(Engine::ScriptDomain& domain) {
  ScriptDelegates& delegates = ScriptDelegates::Of(domain);
  delegates.RegisterAction({kColor});
  // The empty list means no parameters: a getter takes nothing and returns the colour, while the
  // setter's action takes the colour and returns nothing.
  delegates.RegisterFunction({}, kColor);
  delegates.RegisterConverter(std::string("Velmora.Tweening.TweenGetter<") + kColor + ">",
                              ScriptDelegates::FunctionSignature({}, kColor));
  delegates.RegisterConverter(std::string("Velmora.Tweening.TweenSetter<") + kColor + ">",
                              ScriptDelegates::ActionSignature({kColor}));
  delegates.RegisterConverter("Velmora.Tweening.TweenCallback", ScriptDelegates::ActionSignature({}));
}

// The four actions come first, then a named delegate for each. The closed and error entries stand
// in a different order in the two halves, so pair them by signature and not by position.
void Register::WebSockets(Engine::ScriptDomain& domain) {
  ScriptDelegates& delegates = ScriptDelegates::Of(domain);
  delegates.RegisterAction({kWebSocket});
  delegates.RegisterAction({kWebSocket, kString});
  // Signature of the closed callback: the socket, a ushort and a text, in that order. The
  // converter for OnWebSocketClosedDelegate repeats it exactly.
  delegates.RegisterAction({kWebSocket, kUShort, kString});
  delegates.RegisterAction({kWebSocket, kException});
  delegates.RegisterConverter("Velmora.WebSockets.OnWebSocketOpenDelegate",
                              ScriptDelegates::ActionSignature({kWebSocket}));
  delegates.RegisterConverter("Velmora.WebSockets.OnWebSocketMessageDelegate",
                              ScriptDelegates::ActionSignature({kWebSocket, kString}));
  delegates.RegisterConverter("Velmora.WebSockets.OnWebSocketErrorDelegate",
                              ScriptDelegates::ActionSignature({kWebSocket, kException}));
  delegates.RegisterConverter("Velmora.WebSockets.OnWebSocketClosedDelegate",
                              ScriptDelegates::ActionSignature({kWebSocket, kUShort, kString}));
}

}  // namespace App
