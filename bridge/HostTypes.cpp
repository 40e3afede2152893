/*
 * Fills the engine's type registry with the behaviour types of this host and connects the update
 * flow to native calls. The engine's own types go in first, then the host types group by group,
 * and last the function pointer App::AutoUpdate::nativeCall is set. From then on a call through
 * that pointer lands in CallNative, which stores the activity class name in ExternalInterface and
 * passes the request on. That class name is static state shared with other users of
 * ExternalInterface.
 */
#include "bridge/HostTypes.h"

#include "bridge/ExternalInterface.h"
#include "bridge/Game.h"
#include "core/Loader.h"
#include "engine/scene/TypeRegistry.h"
#include "net/Network.h"
#include "support/Egg.h"
#include "support/FPS.h"
#include "support/I18N.h"
#include "support/CameraEffects.h"
#include "support/MaterialSetter.h"
#include "support/MobileAdaptation.h"
#include "support/MobileInput.h"
#include "support/MobileLowEnd.h"
#include "support/Movers.h"
#include "support/Screenshot.h"
#include "support/SiblingLayer.h"
#include "support/Window.h"
#include "ui/Button.h"
#include "ui/Check.h"
#include "ui/CheckGroup.h"
#include "ui/ClickPlay.h"
#include "ui/FlowLayoutGroup.h"
#include "ui/PaintingBoard.h"
#include "ui/RectRelation.h"
#include "ui/ScrollList.h"
#include "update/AutoUpdate.h"
#include "views/AssetReferences.h"
#include "views/AssetTrigger.h"
#include "views/AudioPlayer.h"
#include "views/Autoloader.h"
#include "views/ControlledObject.h"
#include "views/ExitMachine.h"
#include "views/InputTrigger.h"
#include "views/Trigger.h"
#include "views/VideoTrigger.h"
#include "views/View.h"

namespace Velmora {

namespace {

// The update flow names the host activity class, then makes its call.
Engine::JavaResult<std::string> CallNative(const std::string& javaClassName, const std::string& type,
                                           const std::string& data) {
  // Call has no parameter for the class, so the name must be stored before it runs. It stays
  // stored after the return and also applies to later calls until something assigns it again.
  External::ExternalInterface::_javaClassName = javaClassName;
  return External::ExternalInterface::Call(type, data);
}

}  // namespace

// Registration is by explicit template call, so each type needs its full header included above as
// well as a line here.
void RegisterHostTypes() {
  Engine::RegisterEngineTypes();

  // Resource store.
  Engine::TypeRegistry::Register<Loader>();
  Engine::TypeRegistry::Register<Support::I18N>();
  Engine::TypeRegistry::Register<Support::MaterialSetter>();
  Engine::TypeRegistry::Register<Support::SiblingLayer>();
  Engine::TypeRegistry::Register<Support::Screenshot>();
  Engine::TypeRegistry::Register<Support::FPS>();
  Engine::TypeRegistry::Register<Support::MobileAdaptation>();
  Engine::TypeRegistry::Register<Support::MobileInput>();
  Engine::TypeRegistry::Register<Support::MobileLowEnd>();
  Engine::TypeRegistry::Register<Support::Window>();
  Engine::TypeRegistry::Register<Support::Moving2D>();
  Engine::TypeRegistry::Register<Support::Moving3D>();
  Engine::TypeRegistry::Register<Support::MovingLayer>();
  Engine::TypeRegistry::Register<Support::CameraBlur>();
  Engine::TypeRegistry::Register<Support::CameraScaler>();
  Engine::TypeRegistry::Register<Support::Billboard>();
  Engine::TypeRegistry::Register<Support::Point2D>();
  Engine::TypeRegistry::Register<Support::FXAA>();
  Engine::TypeRegistry::Register<Support::MirrorReflection>();
  Engine::TypeRegistry::Register<Support::ProjectorShadow>();

  // Script bridge.
  Engine::TypeRegistry::Register<Game>();

  // Views.
  Engine::TypeRegistry::Register<View>();
  Engine::TypeRegistry::Register<Trigger>();
  // The C++ namespace does not tell the group: Support::InputTrigger, State::ExitMachine and
  // Playables::AssetTrigger all come from the views folder and are listed with the views.
  Engine::TypeRegistry::Register<Support::InputTrigger>();
  Engine::TypeRegistry::Register<Support::ControlledObject>();
  Engine::TypeRegistry::Register<State::ExitMachine>();
  Engine::TypeRegistry::Register<Playables::AssetReferences>();
  Engine::TypeRegistry::Register<Playables::AssetTrigger>();
  Engine::TypeRegistry::Register<Support::Autoloader>();
  Engine::TypeRegistry::Register<Support::AudioPlayer>();
  Engine::TypeRegistry::Register<Support::VideoTrigger>();

  // Widgets and scene helpers.
  Engine::TypeRegistry::Register<UI::Button>();
  Engine::TypeRegistry::Register<UI::Check>();
  Engine::TypeRegistry::Register<UI::CheckGroup>();
  Engine::TypeRegistry::Register<UI::ClickPlay>();
  Engine::TypeRegistry::Register<Support::Egg>();

  // UI widgets.
  Engine::TypeRegistry::Register<UI::ScrollList>();
  Engine::TypeRegistry::Register<UI::FlowLayoutGroup>();
  Engine::TypeRegistry::Register<UI::RectRelation>();
  Engine::TypeRegistry::Register<UI::PaintingBoard>();

  // Networking.
  Engine::TypeRegistry::Register<Network>();

  // Hot update.
  Engine::TypeRegistry::Register<App::AutoUpdate>();
  // AutoUpdate sees only a function of this shape (class name, type, data) and so needs no include
  // of the bridge. The JavaResult comes back to it unchanged, failures included. Running this line
  // again stores the same function.
  App::AutoUpdate::nativeCall = CallNative;
}

}  // namespace Velmora
