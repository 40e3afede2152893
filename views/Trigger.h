#pragma once
// A trigger: turns pointer input on an interface element into named events of
// its view (View::Trigger → the script's "OnEvent"). Its `type` says which
// pointer events become events and under which names:
//   OnClick       a click that does not end a drag: "OnClick"
//   OnChanged     none; fired by hand only: "OnChanged"
//   OnEvent       none; fired by hand only: "OnEvent"
//   OnLongPress   holding the pointer: "OnLongPress" after pressInterval, then every
//                 pressContinuedInterval while held; released before the first: "OnClick"
//   EventSystems  every pointer event under its own name: "OnPointerDown",
//                 "OnPointerUp", "OnPointerClick", "OnBeginDrag", "OnDrag", "OnEndDrag"
// A drag that starts on a trigger is passed on to the enclosing draggable
// container (the first behaviour on its object or an ancestor that handles the
// start of a potential drag, found when the trigger starts), so a list still
// scrolls under its items. A click that ends a drag is never an event.
//
// Each event plays a sound on defaultSoundSource, unless `mute`: the trigger's
// own `sound` for every event, else defaultSound where the event allows it
// (clicks). The data sent is `data`, followed by "#" and groupIndex when the
// trigger is in a group (a list widget's item), whose click handler is also
// told of clicks. Without a view (none set, none found) events are dropped
// silently. TriggerEvent fires by hand: OnClick as a full click (the button or
// toggle on the object handles it too), other kinds as one event without the
// default sound.
//
// Scene fields: "view" (local id), "type" ("OnClick", "OnChanged", "OnEvent",
// "OnLongPress", "EventSystems" or its number), "data", "sound" (an audio clip
// asset: {"bundle": ..., "asset": ...}), "autoFindView", "mute".
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/scene/Behaviour.h"
#include "engine/scene/HostState.h"
#include "engine/scene/FieldTraits.h"
#include "engine/ui/EventHandlers.h"

namespace Engine {
class AudioClip;
class AudioSource;
template <class T>
class TypeBinder;
}  // namespace Engine

namespace Velmora {

class View;

enum class TriggerType : int32_t { OnClick = 0, OnChanged = 1, OnEvent = 2, OnLongPress = 3, EventSystems = 4 };

// What every trigger shares (its defaults written once; Engine::HostState owns it).
struct TriggerState {
  // Plays `clip` as a one-shot on `soundSource`, made on first use on an object
  // of its own ("Trigger Sounds", kept across scenes).
  static void PlayOnSharedSource(const std::shared_ptr<Engine::AudioClip>& clip);
  std::function<void(const std::shared_ptr<Engine::AudioClip>& clip)> defaultSoundSource = PlayOnSharedSource;
  Engine::Ref<Engine::AudioSource> soundSource;
  std::shared_ptr<Engine::AudioClip> defaultSound;
  float pressInterval = 1.0f;
  float pressContinuedInterval = 0.5f;
};

// "OnClick", "OnChanged", "OnEvent", "OnLongPress" or "EventSystems".
const char* TriggerTypeName(TriggerType type);

class Trigger : public Engine::Behaviour,
                public Engine::IPointerClickHandler,
                public Engine::IPointerDownHandler,
                public Engine::IPointerUpHandler,
                public Engine::IBeginDragHandler,
                public Engine::IDragHandler,
                public Engine::IEndDragHandler {
 public:
  static constexpr const char* kTypeName = "Velmora.Trigger";
  static void Bind(Engine::TypeBinder<Trigger>& type);

  static TriggerState& state() { return Engine::HostState::Record<TriggerState>(); }
  // Where every trigger plays its sounds: by default one-shots on the audio
  // source all triggers share (overlapping sounds do not cut each other off).
  // Empty: no trigger plays a sound.
  static inline auto& defaultSoundSource = state().defaultSoundSource;
  static inline auto& defaultSound = state().defaultSound;  // for triggers without a sound of their own
  static inline float& pressInterval = state().pressInterval;  // seconds from press to the first "OnLongPress"
  static inline float& pressContinuedInterval = state().pressContinuedInterval;  // seconds between repeats

  Engine::Ref<View> view;
  TriggerType type = TriggerType::OnClick;
  std::string data;
  std::shared_ptr<Engine::AudioClip> sound;
  bool autoFindView = false;
  bool mute = false;

  // A receiver told of this trigger's clicks (the list widget), and the trigger's index in it; -1 for none.
  Engine::Ref<Engine::Behaviour> group;
  int32_t groupIndex = -1;
  bool isDrag() const { return isDrag_; }

  bool IsSelected() const { return selected_; }
  // Stores the state and sets the toggle on this object to it (raising its change event); nothing when unchanged.
  void SetSelected(bool selected);

  // The data of the last pointer event that reached this trigger.
  const Engine::PointerEventData& CurrentPointerEventData() const { return current_; }

  // Fires by hand, as `t` (the trigger's own type when not given), with `data` set first when given.
  void TriggerEvent() { TriggerEvent(type); }
  void TriggerEvent(TriggerType t);
  void TriggerEvent(TriggerType t, const std::string& newData);
  void TriggerEvent(const std::string& newData);

  void OnPointerClick(Engine::PointerEventData& eventData) override;
  void OnPointerDown(Engine::PointerEventData& eventData) override;
  void OnPointerUp(Engine::PointerEventData& eventData) override;
  void OnBeginDrag(Engine::PointerEventData& eventData) override;
  void OnDrag(Engine::PointerEventData& eventData) override;
  void OnEndDrag(Engine::PointerEventData& eventData) override;

 protected:
  void Start() override;
  // A hidden trigger gets no release: its long press ends here.
  void OnDisable() override;
  // Sends an event named after the trigger's own type, without the default sound.
  virtual void OnTrigger();
  // Sends one event: finds the view, plays the sound, appends the group index, calls View::Trigger.
  virtual void OnTrigger(const std::string& name, bool playDefault);

 private:
  void OnLongPress();
  void TellGroup(Engine::PointerEventData& eventData);
  View* FindView();

  bool isPress_ = false;
  int32_t pressCount_ = 0;
  Engine::InvokeId caller_ = 0;
  bool isDrag_ = false;
  Engine::Ref<Engine::Behaviour> dragHandler_;
  bool selected_ = false;
  Engine::PointerEventData current_;
};

}  // namespace Velmora

namespace Engine {
template <>
struct FieldTraits<Velmora::TriggerType> {
  static std::string Kind() { return "trigger type"; }
  static FieldError Read(const nlohmann::json& j, Velmora::TriggerType& v, const FieldContext&);
  static void Copy(const Velmora::TriggerType& from, Velmora::TriggerType& to, const CloneMap&) { to = from; }
};
}  // namespace Engine
