/*
 * Turns pointer events and calls from code into events sent to one view. The pointer handlers, the
 * calls by hand and the long press timer all end in OnTrigger, which finds the view, plays a sound
 * and sends the data; TellGroup then reports clicks to the group. The handlers share isDrag_,
 * which keeps the end of a drag from counting as a click, and isPress_, pressCount_ and caller_,
 * which follow a hold from press to release. Start must have found the drag container before drags
 * can be passed on.
 */
#include "views/Trigger.h"

#include <nlohmann/json.hpp>

#include "engine/assets/AssetFields.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Toggle.h"
#include "views/View.h"

namespace Velmora {

namespace {

using Engine::PointerEventData;

// The first active object named `name` in the scene, depth first from the roots.
Engine::SceneObject* FindActiveNamed(Engine::SceneObject& object, const std::string& name) {
  // An inactive object closes its whole branch to the search, as nothing below it can be active in
  // the hierarchy.
  if (!object.activeInHierarchy()) return nullptr;
  if (object.name == name) return &object;
  for (Engine::SceneObject* child : object.transform().children())
    if (Engine::SceneObject* found = FindActiveNamed(*child, name)) return found;
  return nullptr;
}

// Passes a drag event to the container when it handles that event.
template <class H>
void PassOn(const Engine::Ref<Engine::Behaviour>& container, PointerEventData& data,
            void (H::*method)(PointerEventData&)) {
  // Looked up and tested on every event, because the container may have gone or been disabled
  // since Start. It was chosen for handling a potential drag, so the cast checks that it handles
  // this kind of event too.
  Engine::Behaviour* behaviour = container.get();
  if (!behaviour || !behaviour->isActiveAndEnabled()) return;
  if (auto* handler = dynamic_cast<H*>(behaviour)) (handler->*method)(data);
}

}  // namespace

const char* TriggerTypeName(TriggerType type) {
  switch (type) {
    case TriggerType::OnClick: return "OnClick";
    case TriggerType::OnChanged: return "OnChanged";
    case TriggerType::OnEvent: return "OnEvent";
    case TriggerType::OnLongPress: return "OnLongPress";
    case TriggerType::EventSystems: return "EventSystems";
  }
  // Reached only by a value outside the enumeration.
  return "OnClick";
}

void Trigger::Bind(Engine::TypeBinder<Trigger>& type) {
  type.Field("view", &Trigger::view)
      .Field("type", &Trigger::type)
      .Field("data", &Trigger::data)
      .Field("sound", &Trigger::sound)
      .Field("autoFindView", &Trigger::autoFindView)
      .Field("mute", &Trigger::mute);
  // The cast picks the overload without parameters from the four that share the name.
  type.Method("TriggerEvent", static_cast<void (Trigger::*)()>(&Trigger::TriggerEvent));
}

void Trigger::Start() {
  // The trigger itself handles no potential drag, so this finds another behaviour of its object or an ancestor.
  for (Engine::SceneObject* o = &sceneObject(); o && !dragHandler_; o = o->transform().parent())
    for (const auto& behaviour : o->behaviours())
      if (dynamic_cast<Engine::IInitializePotentialDragHandler*>(behaviour.get()) && !behaviour->IsDestroyed()) {
        // The break leaves only the loop over this object's behaviours; the outer loop then ends
        // on its own test of dragHandler_.
        dragHandler_ = behaviour.get();
        break;
      }
}

void Trigger::OnDisable() {
  isPress_ = false;
  // A caller_ of 0 means that no call is pending.
  if (caller_) CancelInvoke(caller_);
  caller_ = 0;
}

View* Trigger::FindView() {
  // The search starts at the parent, so a View on the trigger's own object is not considered. The
  // nearest ancestor with a View wins.
  if (!view && autoFindView) {
    autoFindView = false;  // searched at most once
    for (Engine::SceneObject* o = sceneObject().transform().parent(); o && !view; o = o->transform().parent())
      view = o->GetBehaviour<View>();
    // Only when no ancestor has a View. The first active "Main" ends the search even if it carries
    // no View, and view then stays empty.
    if (!view)
      for (Engine::SceneObject* root : Engine::World::Get().roots())
        if (Engine::SceneObject* main = FindActiveNamed(*root, "Main")) {
          view = main->GetBehaviour<View>();
          break;
        }
  }
  return view.get();
}

void TriggerState::PlayOnSharedSource(const std::shared_ptr<Engine::AudioClip>& clip) {
  // A reference into the shared state, so the source stored below serves every later call. If that
  // source has gone, the test fails and a new one is made.
  Engine::Ref<Engine::AudioSource>& source = Trigger::state().soundSource;
  if (!source) {
    Engine::SceneObject& object = Engine::SceneObject::Create("Trigger Sounds");
    object.DontDestroyOnLoad();
    auto& made = object.AddBehaviour<Engine::AudioSource>();
    made.playOnAwake = false;
    source = made;
  }
  source->PlayOneShot(clip);
}

void Trigger::OnTrigger() { OnTrigger(TriggerTypeName(type), false); }

void Trigger::OnTrigger(const std::string& name, bool playDefault) {
  // The view comes before the sound, so an event that is dropped for want of a view is not heard
  // either.
  View* target = FindView();
  if (!target) return;
  if (!mute && defaultSoundSource) {
    if (sound)
      defaultSoundSource(sound);
    else if (defaultSound && playDefault)
      defaultSoundSource(defaultSound);
  }
  // With data "item" and groupIndex 2 this sends "item#2"; with -1 it sends "item". The suffix
  // goes into a new string, so data stays as it was and repeated events do not pile up suffixes.
  const std::string sent = groupIndex != -1 ? data + "#" + std::to_string(groupIndex) : data;
  target->Trigger(&sceneObject(), name, sent);
}

void Trigger::TellGroup(PointerEventData& eventData) {
  // The cast of a null pointer gives null, so a trigger without a group needs no test of its own.
  if (auto* handler = dynamic_cast<Engine::IPointerClickHandler*>(group.get())) handler->OnPointerClick(eventData);
}

void Trigger::SetSelected(bool selected) {
  if (selected == selected_) return;
  // Stored before the toggle is told, so a listener of its change event that calls SetSelected
  // with the same value returns at the test above.
  selected_ = selected;
  if (auto* toggle = sceneObject().GetBehaviour<Engine::Toggle>()) toggle->SetIsOn(selected);
}

void Trigger::TriggerEvent(TriggerType t) {
  // Other kinds are a single event: no button or toggle is clicked and the group is not told.
  if (t != TriggerType::OnClick) return OnTrigger(TriggerTypeName(t), false);
  // A full click, as the pointer event system would make it on this object.
  PointerEventData click;
  click.pointerPress = &sceneObject();
  click.rawPointerPress = &sceneObject();
  click.eligibleForClick = true;
  click.clickCount = 1;
  // A button is preferred; the toggle gets the click only when there is no button.
  if (auto* button = sceneObject().GetBehaviour<Engine::Button>())
    button->OnPointerClick(click);
  else if (auto* toggle = sceneObject().GetBehaviour<Engine::Toggle>())
    toggle->OnPointerClick(click);
  // Sent directly and not through OnPointerClick, so a drag in progress does not swallow it and
  // current_ keeps the last real pointer event.
  OnTrigger("OnClick", true);
  TellGroup(click);
}

void Trigger::TriggerEvent(TriggerType t, const std::string& newData) {
  // The new data stays after this event, so later pointer events send it as well.
  data = newData;
  TriggerEvent(t);
}

void Trigger::TriggerEvent(const std::string& newData) {
  data = newData;
  TriggerEvent(type);
}

void Trigger::OnPointerDown(PointerEventData& eventData) {
  current_ = eventData;
  if (type == TriggerType::EventSystems) return OnTrigger("OnPointerDown", false);
  if (type != TriggerType::OnLongPress) return;
  pressCount_ = 0;
  isPress_ = true;
  // A second press without a release replaces the pending call, so two chains of repeats never run
  // side by side.
  if (caller_) CancelInvoke(caller_);
  // With the default intervals of 1.0 and 0.5 seconds, a hold of 2.2 seconds sends "OnLongPress"
  // at about 1.0, 1.5 and 2.0. Each interval is read when its call is scheduled, so a change takes
  // effect from the next one.
  caller_ = Invoke([this] { OnLongPress(); }, pressInterval);
}

void Trigger::OnLongPress() {
  if (!isPress_) return;
  // This call has run, so its id is dropped before the event, whose receiver may release or
  // disable the trigger.
  caller_ = 0;
  ++pressCount_;
  OnTrigger("OnLongPress", false);
  // Tested again because the event just sent may have ended the hold or disabled the trigger.
  if (isPress_ && isActiveAndEnabled()) caller_ = Invoke([this] { OnLongPress(); }, pressContinuedInterval);
}

void Trigger::OnPointerUp(PointerEventData& eventData) {
  current_ = eventData;
  if (type == TriggerType::EventSystems) return OnTrigger("OnPointerUp", false);
  if (type != TriggerType::OnLongPress) return;
  isPress_ = false;
  if (caller_) {
    CancelInvoke(caller_);
    caller_ = 0;
  }
  // A release during a drag sends no event and does not reach the group, though the hold has
  // already been ended above.
  if (isDrag_) return;
  // A count of 0 means the release came before the first "OnLongPress", for example after 0.4
  // seconds of a 1.0 second interval. The group is told in either case.
  if (pressCount_ == 0) OnTrigger("OnClick", true);
  TellGroup(eventData);
}

void Trigger::OnPointerClick(PointerEventData& eventData) {
  current_ = eventData;
  if (isDrag_) {
    isDrag_ = false;  // a click that ends a drag is no event
    return;
  }
  // OnLongPress falls through to the return, since OnPointerUp has already made its click;
  // handling it here would tell the group twice.
  if (type == TriggerType::EventSystems)
    OnTrigger("OnPointerClick", true);
  else if (type == TriggerType::OnClick)
    OnTrigger("OnClick", true);
  else
    return;
  TellGroup(eventData);
}

void Trigger::OnBeginDrag(PointerEventData& eventData) {
  current_ = eventData;
  // Set for every type, because both the release and the click consult it.
  isDrag_ = true;
  if (type == TriggerType::EventSystems) OnTrigger("OnBeginDrag", false);
  // The trigger's own event goes first, then the container gets the same event data.
  PassOn(dragHandler_, eventData, &Engine::IBeginDragHandler::OnBeginDrag);
}

void Trigger::OnDrag(PointerEventData& eventData) {
  current_ = eventData;
  if (type == TriggerType::EventSystems) OnTrigger("OnDrag", false);
  PassOn(dragHandler_, eventData, &Engine::IDragHandler::OnDrag);
}

void Trigger::OnEndDrag(PointerEventData& eventData) {
  current_ = eventData;
  isDrag_ = false;
  if (type == TriggerType::EventSystems) OnTrigger("OnEndDrag", false);
  PassOn(dragHandler_, eventData, &Engine::IEndDragHandler::OnEndDrag);
}

}  // namespace Velmora

namespace Engine {

FieldError FieldTraits<Velmora::TriggerType>::Read(const nlohmann::json& j, Velmora::TriggerType& v,
                                                   const FieldContext&) {
  using Velmora::TriggerType;
  // Accepts the name or the whole number, so "OnLongPress" and 3 read alike while 3.0 is refused.
  // When nothing matches, v is left unchanged.
  for (TriggerType t : {TriggerType::OnClick, TriggerType::OnChanged, TriggerType::OnEvent, TriggerType::OnLongPress,
                        TriggerType::EventSystems})
    if ((j.is_string() && j.get<std::string>() == Velmora::TriggerTypeName(t)) ||
        (j.is_number_integer() && j.get<int64_t>() == static_cast<int64_t>(t))) {
      v = t;
      return {};
    }
  return "expects \"OnClick\", \"OnChanged\", \"OnEvent\", \"OnLongPress\" or \"EventSystems\"";
}

}  // namespace Engine
