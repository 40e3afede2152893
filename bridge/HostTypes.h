#pragma once
// The one list of the host's registrable behaviour types (scenes, templates and
// the script API name them). Add a host type here, next to its kind.

namespace Velmora {

// Registers the engine's types and every host type; calling it again does nothing new.
void RegisterHostTypes();

}  // namespace Velmora
