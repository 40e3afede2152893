#pragma once
// A frame-rate counter: every `interval` seconds of real time (not engine
// time) it measures the frames per second since the last measurement and, when
// it has a label and a format, shows the rate there, formatted with two
// decimals into the format's one placeholder ("{0} fps" shows "30.00 fps").
//
// Scene fields: "interval" (default 0.5), "text" (local id of an object with
// a text label). Main thread only.

#include <optional>
#include <string>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Object.h"

namespace Engine {
template <class T>
class TypeBinder;
class Text;
}  // namespace Engine

namespace Velmora::Support {

class FPS : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.FPS";
  static void Bind(Engine::TypeBinder<FPS>& type);

  float interval = 0.5f;
  Engine::Ref<Engine::Text> text;

  float GetFPS() const { return fps_; }
  // Stores the format; with a label, also makes the label's object active.
  void SetDebugTextFormat(std::string format);

 protected:
  void Update() override;

 private:
  std::optional<std::string> textFormat_;
  float frames_ = 0;
  double last_ = 0;
  float fps_ = 0;
};

}  // namespace Velmora::Support
