/*
 * Counts frames in Update, turns the count into a rate once enough real time has passed, and
 * writes it to the label through the stored format.
 */
#include "support/FPS.h"

#include "engine/scene/Format.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Text.h"

namespace Velmora::Support {

void FPS::Bind(Engine::TypeBinder<FPS>& type) { type.Field("interval", &FPS::interval).Field("text", &FPS::text); }

void FPS::SetDebugTextFormat(std::string format) {
  textFormat_ = std::move(format);
  if (text) text->sceneObject().SetActive(true);
}

void FPS::Update() {
  frames_ += 1;
  const double now = Engine::Time::realtimeSinceStartup();
  // Passing this test with a non-negative interval also keeps the divisor above zero: 16 frames in
  // 0.5 s would wait, 16 in 0.512 s give 31.25.
  if (now <= last_ + interval) return;
  fps_ = static_cast<float>(frames_ / (now - last_));
  frames_ = 0;
  last_ = now;
  // The rate is already stored, so GetFPS works without a label.
  if (!text || !textFormat_) return;
  try {
    text->text = Engine::Format(*textFormat_, Engine::FormatValue(fps_, "f2"));
  } catch (const Engine::FormatError& error) {
    Engine::Log::Error("FPS: the format \"" + *textFormat_ + "\" cannot show the rate: " + error.what());
    textFormat_.reset();  // one line, not one a measurement
  }
}

}  // namespace Velmora::Support
