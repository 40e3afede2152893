#include "engine/scene/HostState.h"

namespace Engine {

HostState& HostState::Get() {
  static auto* state = new HostState();  // never destroyed, see the header
  return *state;
}

void* HostState::Find(const void* key) const {
  for (const Slot& slot : slots_)
    if (slot.key == key) return slot.record;
  return nullptr;
}

void* HostState::Add(Slot slot) {
  slots_.push_back(slot);
  return slot.record;
}

void HostState::FreshRecord(void* record) {
  for (const Slot& slot : slots_)
    if (slot.record == record) return slot.makeFresh(record);
}

void HostState::MakeFresh() {
  // By index: a record's constructor may itself ask for a record made later.
  std::vector<Slot>& slots = Get().slots_;
  for (size_t i = slots.size(); i-- > 0;) slots[i].makeFresh(slots[i].record);
}

}  // namespace Engine
