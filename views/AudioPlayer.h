#pragma once
// An audio player: plays one clip at a time on the audio source of its scene
// object, and changes clips with a fade through the tween library
// (engine/anim/Tween.h): the clip playing falls to silence over tweenDuration,
// then the new clip starts at volume 0 and rises to the player's volume over
// tweenDuration again, both along tweenEase. With nothing playing, the new
// clip only rises. So a change of clip while music plays takes
// 2 × tweenDuration; at most one fade runs, and a Play or Stop ends it first
// where it is (a fade-out that is ended never starts its fade-in).
//
// The source is the audio source of the player's object, taken when the player
// starts (or at its first Play, if that comes sooner), with its volume then as
// the volume every fade-in reaches. Play does nothing while the source is
// missing, disabled or on an inactive object. A source destroyed during a fade
// stops the fade, and destroying the player stops its fade too; neither
// completes it.
//
// Scene fields: "tweenDuration" (seconds, default 0.5), "tweenEase" (an easing
// name of engine/anim/Ease.h or its number, default "Linear"), "clip" (an
// audio clip asset, played when the player starts). Main thread only.

#include <memory>

#include "engine/anim/Ease.h"
#include "engine/anim/Tween.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"
#include "engine/scene/Object.h"

namespace Engine {
class AudioClip;
class AudioSource;
template <class T>
class TypeBinder;
}  // namespace Engine

namespace Velmora::Support {

class AudioPlayer : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.AudioPlayer";
  static void Bind(Engine::TypeBinder<AudioPlayer>& type);

  float tweenDuration = 0.5f;  // seconds of each fade, out and in
  Engine::Ease tweenEase = Engine::Ease::Linear;
  std::shared_ptr<Engine::AudioClip> clip;  // the clip to play (next)

  // Plays `clip` with a fade: a fade-in when the source has no clip or is not
  // playing, else a fade-out whose end starts the fade-in.
  void Play();
  void Play(std::shared_ptr<Engine::AudioClip> newClip);
  // Also sets the volume the fade-in reaches.
  void Play(std::shared_ptr<Engine::AudioClip> newClip, float newVolume);
  // Ends any fade and stops the source at once.
  void Stop();

  // The fade in progress; an inactive handle when none.
  Engine::Tween fade() const { return tweener_; }
  float volume() const { return volume_; }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::AudioSource* TakeSource();
  void FadeIn();
  void FadeOut();
  void KillLastTweener();
  float GetVolume() const;
  void SetVolume(float value);

  Engine::Ref<Engine::AudioSource> source_;
  bool sourceTaken_ = false;
  bool played_ = false;  // a Play came before Start: Start does not play again
  Engine::Tween tweener_;
  float volume_ = 1;
};

}  // namespace Velmora::Support

namespace Engine {
// An easing curve in a scene: its name ("OutCubic") or its number.
template <>
struct FieldTraits<Ease> {
  static std::string Kind() { return "ease"; }
  static FieldError Read(const nlohmann::json& j, Ease& v, const FieldContext&);
  static void Copy(const Ease& from, Ease& to, const CloneMap&) { to = from; }
};
}  // namespace Engine
