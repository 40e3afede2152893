#pragma once
// Engine objects and the live test.
//
// Every engine object (scene object, behaviour, asset) has a 32-bit instance id
// and a destroyed flag. The engine owns its objects: scene objects and their
// behaviours belong to the world, assets to whoever holds a std::shared_ptr to
// them (the asset store, caches, users). Everything else holds a Ref<T>, a weak
// handle whose bool test is the live test: set, not destroyed, not freed.
//
// Destroy() is immediate for the live test; for scene objects and behaviours the
// callbacks and the removal complete at the end of the frame. Ids of scene
// objects and behaviours are negative, ids of assets positive; 0 is never used.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace Engine {

class Object;

// Shared by an object and all handles to it; outlives the object so a handle
// can tell that it is gone.
struct ObjectLife {
  Object* object = nullptr;
  bool destroyed = false;
};

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  int32_t GetInstanceID() const { return id_; }
  bool IsDestroyed() const { return life_->destroyed; }

  std::string name;

  // The live object with this id, or nullptr (destroyed objects are not found).
  static Object* FindById(int32_t id);
  // How many objects exist (destroyed but not yet freed included).
  static size_t CountAll();

 protected:
  enum class IdSpace { Asset, Scene };
  explicit Object(IdSpace space);

  // Called once by Destroy(); the default marks the object destroyed. Scene
  // objects and behaviours also schedule their end-of-frame removal.
  virtual void OnDestroyRequested() { MarkDestroyed(); }
  void MarkDestroyed() { life_->destroyed = true; }

 private:
  friend void Destroy(Object* object);
  template <class T>
  friend class Ref;

  int32_t id_;
  std::shared_ptr<ObjectLife> life_;
};

// Destroys an engine object; nullptr and already destroyed objects are ignored.
void Destroy(Object* object);
inline void Destroy(Object& object) { Destroy(&object); }

// Weak handle to an engine object. Its bool test is the live test; comparing
// with nullptr is the same test, so a destroyed object "equals null".
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : life_(object ? object->life_ : nullptr) {}
  Ref(T& object) : life_(object.life_) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const std::shared_ptr<U>& object) : Ref(static_cast<T*>(object.get())) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

  // The object if it is live, else nullptr.
  T* get() const {
    static_assert(std::is_base_of_v<Object, T>, "Ref holds engine objects");
    if (!life_ || life_->destroyed || !life_->object) return nullptr;
    return static_cast<T*>(life_->object);
  }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

  // Same object (live or not); an empty handle equals a dead one.
  template <class U>
  bool operator==(const Ref<U>& other) const {
    if (!*this || !other) return !*this && !other;
    return static_cast<const Object*>(get()) == static_cast<const Object*>(other.get());
  }
  bool operator==(std::nullptr_t) const { return !*this; }
  bool operator==(const T* other) const { return get() == other; }

  // A handle of a derived type, empty when the object is not a U.
  template <class U>
  Ref<U> As() const {
    return Ref<U>(dynamic_cast<U*>(get()));
  }

 private:
  template <class U>
  friend class Ref;
  std::shared_ptr<ObjectLife> life_;
};

}  // namespace Engine
