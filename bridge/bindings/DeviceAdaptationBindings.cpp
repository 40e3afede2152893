// Device adaptation in the script API (managed/Support/MobileAdaptation.cs,
// managed/Support/MobileLowEnd.cs): the shared settings are the host's own
// records, read and written in place.
#include "ScriptBindings.g.h"
#include "support/MobileAdaptation.h"
#include "support/MobileLowEnd.h"

using Velmora::Support::MobileAdaptation;

namespace Bindings {

// Forwards script reads and writes of the adaptation and low-end settings to static members of the
// host, so nothing is cached here and a value set by a script is the one host code reads next.
// Scalars are passed and returned directly, while vectors are copied through a pointer the caller
// supplies.
bool Velmora_Support_MobileAdaptation_get_enable() { return MobileAdaptation::enable; }
void Velmora_Support_MobileAdaptation_set_enable(bool value) { MobileAdaptation::enable = value; }
float Velmora_Support_MobileAdaptation_get_matchWidthOrHeight() { return MobileAdaptation::matchWidthOrHeight; }
void Velmora_Support_MobileAdaptation_set_matchWidthOrHeight(float value) { MobileAdaptation::matchWidthOrHeight = value; }
void Velmora_Support_MobileAdaptation_GetOffset(bool max, Engine::Vector2* value) {
  *value = max ? MobileAdaptation::offsetMax : MobileAdaptation::offsetMin;
}
// The conditional yields the field itself, not a copy, so one assignment serves both offsets.
// Without the parentheses the assignment would belong to offsetMin alone, and a call with max set
// would store nothing.
void Velmora_Support_MobileAdaptation_SetOffset(bool max, Engine::Vector2* value) {
  (max ? MobileAdaptation::offsetMax : MobileAdaptation::offsetMin) = *value;
}
void Velmora_Support_MobileAdaptation_GetDesignResolution(Engine::Vector2* value) {
  *value = MobileAdaptation::designResolution;
}
void Velmora_Support_MobileAdaptation_SetDesignResolution(Engine::Vector2* value) {
  MobileAdaptation::designResolution = *value;
}
int32_t Velmora_Support_MobileAdaptation_Compute(float ratio) { return MobileAdaptation::Compute(ratio); }

bool Velmora_Support_MobileLowEnd_get_enable() { return Velmora::Support::MobileLowEnd::enable; }
void Velmora_Support_MobileLowEnd_set_enable(bool value) { Velmora::Support::MobileLowEnd::enable = value; }

}  // namespace Bindings
