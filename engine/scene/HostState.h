#pragma once
// The state a host keeps between calls: one record per module, all owned by one
// object rather than by statics spread over the modules.
//
//   struct LoaderState { std::string PathOfPrefab = "Prefabs/"; ... };  // the defaults, written once
//   LoaderState& state = Engine::HostState::Record<LoaderState>();
//
// A record is made with its defaults on first use and keeps its address for the
// life of the process, so a module may hand out references into it (the host's
// script-facing statics are such references). MakeFresh() replaces every record
// by a fresh one in the same place, the last made first (a record's destructor
// undoes what it subscribed to): each test starts from it as a new process
// would, and no module needs a reset of its own. Records are never destroyed at
// exit, like the engine's other process-wide registries, so nothing depends on
// the order of static destruction. Main thread only.

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

namespace Engine {

class HostState {
 public:
  // The record of type T, made with its defaults on first use.
  template <class T>
  static T& Record() {
    static_assert(std::is_default_constructible_v<T>, "a record is made from its defaults");
    HostState& state = Get();
    if (void* found = state.Find(&kKey<T>)) return *static_cast<T*>(found);
    return *static_cast<T*>(state.Add({&kKey<T>, new T(), [](void* record) {
                                         T* old = static_cast<T*>(record);
                                         old->~T();
                                         new (old) T();
                                       }}));
  }

  // Every record made so far becomes a fresh one (its defaults again), in the
  // reverse order of first use; references into the records stay valid.
  static void MakeFresh();
  // The same for the record of type T alone (nothing when it was never made).
  template <class T>
  static void MakeFresh() {
    if (void* found = Get().Find(&kKey<T>)) Get().FreshRecord(found);
  }

  // How many records have been made (tests and diagnostics).
  static size_t recordCount() { return Get().slots_.size(); }

 private:
  struct Slot {
    const void* key;
    void* record;
    void (*makeFresh)(void* record);
  };
  template <class T>
  static constexpr char kKey = 0;  // its address names the record type

  static HostState& Get();
  void* Find(const void* key) const;
  void* Add(Slot slot);
  void FreshRecord(void* record);

  std::vector<Slot> slots_;  // in the order of first use
};

}  // namespace Engine
