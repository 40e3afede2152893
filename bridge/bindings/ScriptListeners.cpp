/*
 * Keeps a table from an object id and event name to the listener records subscribed there, in the
 * order added. Subscribe enters a record and gives its shared owner to the caller, Delegates and
 * IdAt read the same list, so an index into one fits the other, and the record's destructor takes
 * it out again.
 */
#include "bridge/bindings/ScriptListeners.h"

#include <map>
#include <utility>
#include <vector>

#include "bridge/ScriptApi.h"

namespace Velmora::ScriptApi {

namespace {

using Key = std::pair<int32_t, std::string>;

// Not owning: each record removes itself when its listener function is destroyed.
std::map<Key, std::vector<ScriptListener*>>& Records() {
  static auto* records = new std::map<Key, std::vector<ScriptListener*>>;  // outlives records freed at exit
  return *records;
}

const std::vector<ScriptListener*>* Find(int32_t objectId, std::string_view event) {
  auto found = Records().find(Key(objectId, std::string(event)));
  return found == Records().end() ? nullptr : &found->second;
}

}  // namespace

ScriptListener::ScriptListener(int32_t objectId, std::string event, MonoObject* delegate)
    : objectId_(objectId), event_(std::move(event)), delegate_(delegate) {}

ScriptListener::~ScriptListener() {
  auto found = Records().find(Key(objectId_, event_));
  if (found == Records().end()) return;
  // Erased by address, so a delegate subscribed twice keeps its other record. Later records move
  // down: with A, B and C, destroying A leaves B at index 0.
  std::erase(found->second, this);
  if (found->second.empty()) Records().erase(found);
}

std::shared_ptr<ScriptListener> ScriptListeners::Subscribe(int32_t objectId, std::string_view event,
                                                           MonoObject* delegate) {
  auto listener = std::make_shared<ScriptListener>(objectId, std::string(event), delegate);
  // A raw pointer on purpose: a shared one here would keep the record alive and its destructor
  // would never run.
  Records()[Key(objectId, std::string(event))].push_back(listener.get());
  return listener;
}

MonoObject* ScriptListeners::Delegates(int32_t objectId, std::string_view event) {
  std::vector<Engine::ScriptObject> delegates;
  if (const auto* records = Find(objectId, event))
    for (const ScriptListener* record : *records) delegates.push_back(record->delegate());
  return NewObjectArray(delegates).get();
}

std::optional<uint32_t> ScriptListeners::IdAt(int32_t objectId, std::string_view event, int32_t index) {
  const auto* records = Find(objectId, event);
  // The sign is tested before the cast, which would turn -1 into a huge size_t. With two records,
  // only 0 and 1 pass.
  if (!records || index < 0 || static_cast<size_t>(index) >= records->size()) return std::nullopt;
  return (*records)[static_cast<size_t>(index)]->id;
}

}  // namespace Velmora::ScriptApi
