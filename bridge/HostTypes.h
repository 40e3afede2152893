#pragma once
// The one list of the host's registrable behaviour types (scenes, templates and
// the script API name them). Add a host type here, next to its kind.
//
// The bridge sits above every other host folder, so this is also where a lower
// type that needs the bridge gets its hook: the update flow's native call
// (App::AutoUpdate::nativeCall) goes through External::ExternalInterface.
// (The Game bridge installs the views' hooks itself when it is created.)

namespace Velmora {

// Registers the engine's types and every host type, and installs the hooks of
// the lower types; calling it again does nothing new.
void RegisterHostTypes();

}  // namespace Velmora
