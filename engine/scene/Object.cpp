/*
 * Issues instance ids and keeps the table that maps them to objects. Construction enters an
 * object, destruction removes it, and lookups hide those already marked destroyed.
 */
#include "engine/scene/Object.h"

#include <unordered_map>

namespace Engine {
namespace {

std::unordered_map<int32_t, Object*>& Registry() {
  static std::unordered_map<int32_t, Object*> objects;
  return objects;
}

int32_t NextId(bool scene) {
  static int32_t nextAsset = 1;
  static int32_t nextScene = -1;
  if (scene) {
    if (nextScene == INT32_MIN) nextScene = -1;
    return nextScene--;
  }
  // Restarting here keeps the increment from overflowing; INT32_MAX itself is not handed out.
  if (nextAsset == INT32_MAX) nextAsset = 1;
  return nextAsset++;
}

}  // namespace

Object::Object(IdSpace space)
    : id_(NextId(space == IdSpace::Scene)), life_(std::make_shared<ObjectLife>()) {
  life_->object = this;
  Registry()[id_] = this;
}

Object::~Object() {
  life_->destroyed = true;
  // Handles share this record and may outlive the object, so the pointer must not dangle.
  life_->object = nullptr;
  Registry().erase(id_);
}

Object* Object::FindById(int32_t id) {
  auto& objects = Registry();
  auto it = objects.find(id);
  if (it == objects.end() || it->second->IsDestroyed()) return nullptr;
  return it->second;
}

size_t Object::CountAll() { return Registry().size(); }

void Destroy(Object* object) {
  if (!object || object->IsDestroyed()) return;
  object->OnDestroyRequested();
}

}  // namespace Engine
