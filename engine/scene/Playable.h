#pragma once
// A playable: a behaviour that plays an effect over time (a particle system,
// an animation clip) and either starts by itself when it wakes or waits for
// Play. Code that places copies of templates with their effects (an asset
// trigger with autoPlay) starts the ones that wait, particle systems first.
// A behaviour type becomes playable by deriving from both Behaviour and Playable.

namespace Engine {

class Playable {
 public:
  enum class Kind { ParticleSystem, Animation };
  virtual ~Playable() = default;
  virtual Kind playableKind() const = 0;
  virtual bool playOnAwake() const = 0;  // starts by itself when it wakes
  virtual void Play() = 0;
};

}  // namespace Engine
