/*
 * Turns a JSON document, or a live object tree, into scene objects in the world. ObjectTemplate
 * checks the text once and keeps the parsed document; each Build, and each copy made by
 * Instantiate, uses a fresh ObjectBuilder whose lists carry work from one pass to the next.
 * Creation fills those lists, SetFields works through them, and Activate then runs the callbacks,
 * so the three must be called in that order. Objects go to the world as soon as they are made, and
 * problems in the data are logged while the build goes on.
 */
#include "engine/scene/ObjectTemplate.h"

#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/platform/FileSystem.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/scene/World.h"

namespace Engine {

using nlohmann::json;

// Builds object trees in three passes (objects and behaviours, then fields,
// then lifecycle) so that references may point anywhere in the tree and every
// field is set before the first Awake.
class ObjectBuilder {
 public:
  explicit ObjectBuilder(std::string source) : source_(std::move(source)) {}

  // Builds `description` and, recursively, its children; FromText has
  // bounded the depth (kMaxDepth), so the recursion is too.
  SceneObject* CreateFromJson(const json& description, SceneObject* parent) {
    // Stays empty when the text has no usable name; the object is built all the same.
    std::string name;
    if (auto it = description.find("name"); it != description.end() && it->is_string())
      name = it->get<std::string>();
    else
      Error(parent, name, "has no \"name\" text");
    SceneObject& object = NewObject(name, parent);
    if (auto v = Member(description, "active", object); v && !v->is_boolean()) Error(object, "\"active\" expects true or false");
    else if (v) object.activeSelf_ = v->get<bool>();
    // The parent's flag is already final because parents are built first. An object with "active"
    // true under an inactive parent gets activeSelf_ true but activeInHierarchy_ false, and
    // Activate passes it by.
    object.activeInHierarchy_ = object.activeSelf_ && (!parent || parent->activeInHierarchy_);
    ReadValue(description, "layer", object.layer, object);
    ReadValue(description, "tag", object.tag, object);
    if (auto id = Member(description, "id", object)) {
      if (!id->is_number_integer())
        Error(object, "\"id\" expects an integer");
      else if (!ids_.emplace(id->get<int64_t>(), &object).second)
        Error(object, "repeats the id " + std::to_string(id->get<int64_t>()));
    }
    if (auto t = Member(description, "transform", object)) {
      ReadValue(*t, "position", object.transform_.localPosition, object);
      ReadValue(*t, "scale", object.transform_.localScale, object);
      if (t->contains("rotation")) ReadRotation((*t)["rotation"], object);
    }
    if (auto r = Member(description, "rect", object)) {
      RectTransform& rect = object.AddRectTransform();
      ReadValue(*r, "anchorMin", rect.anchorMin, object);
      ReadValue(*r, "anchorMax", rect.anchorMax, object);
      ReadValue(*r, "pivot", rect.pivot, object);
      ReadValue(*r, "anchoredPosition", rect.anchoredPosition, object);
      ReadValue(*r, "sizeDelta", rect.sizeDelta, object);
    }
    if (auto list = Member(description, "behaviours", object)) {
      if (!list->is_array()) Error(object, "\"behaviours\" expects a list");
      else
        for (const json& entry : *list) AddBehaviourFromJson(entry, object);
    }
    if (auto children = Member(description, "children", object)) {
      if (!children->is_array()) Error(object, "\"children\" expects a list");
      else
        for (const json& child : *children) {
          if (child.is_object())
            CreateFromJson(child, &object);
          else
            Error(object, "has a child that is not an object");
        }
    }
    return &object;
  }

  // Copies the live tree under `original`, parents before children and
  // children in order, without recursion: a tree built in code may be deeper
  // than any file may nest.
  SceneObject& CloneTree(const SceneObject& original, SceneObject* parent) {
    SceneObject& top = CloneOne(original, parent);
    std::vector<std::pair<const SceneObject*, SceneObject*>> pending;  // (original, the copy of its parent)
    // Pushes children last to first because the stack pops from the end. For children A and B it
    // pushes B, then A, so A and its whole subtree are copied before B, and NewObject appends the
    // copies in the original order.
    auto queueChildren = [&](const SceneObject& from, SceneObject& to) {
      const auto& children = from.transform_.children_;
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (!(*it)->IsDestroyed()) pending.emplace_back(*it, &to);
    };
    queueChildren(original, top);
    while (!pending.empty()) {
      // Copies the pair out first, since queueChildren may grow the vector and move its elements.
      auto [from, under] = pending.back();
      pending.pop_back();
      queueChildren(*from, CloneOne(*from, under));
    }
    return top;
  }

  // Copies one object with its pose and behaviours but without the behaviours' field values. Those
  // wait for SetFields, since a field may refer to an object whose copy does not exist yet.
  SceneObject& CloneOne(const SceneObject& original, SceneObject* parent) {
    SceneObject& copy = NewObject(original.name, parent);
    // Lets SetFields point references to the original at its copy instead; behaviours are entered
    // in the same map below.
    clones_.clones[&original] = &copy;
    copy.activeSelf_ = original.activeSelf_;
    copy.activeInHierarchy_ = copy.activeSelf_ && (!parent || parent->activeInHierarchy_);
    copy.layer = original.layer;
    copy.tag = original.tag;
    copy.transform_.localPosition = original.transform_.localPosition;
    copy.transform_.localRotation = original.transform_.localRotation;
    copy.transform_.localScale = original.transform_.localScale;
    if (const RectTransform* rect = original.rectTransform()) {
      RectTransform& r = copy.AddRectTransform();
      r.anchorMin = rect->anchorMin;
      r.anchorMax = rect->anchorMax;
      r.pivot = rect->pivot;
      r.anchoredPosition = rect->anchoredPosition;
      r.sizeDelta = rect->sizeDelta;
    }
    for (auto& behaviour : original.behaviours_) {
      if (behaviour->IsDestroyed()) continue;
      const TypeInfo* type = behaviour->type();
      // Without a factory no new instance can be made, so this behaviour is left out and the rest
      // of the object is still copied.
      if (!type || !type->create) {
        Warning(copy, "a behaviour of an unregistered type is not copied");
        continue;
      }
      auto clone = type->create();
      clone->enabled_ = behaviour->enabled_;
      clones_.clones[behaviour.get()] = clone.get();
      // Recorded while clone still holds the behaviour; Attach takes it over on the next line.
      copies_.emplace_back(behaviour.get(), clone.get());
      copy.Attach(std::move(clone), type, SceneObject::Lifecycle::Deferred);
    }
    return copy;
  }

  // Pass 2: fields, once every object of the tree exists.
  void SetFields() {
    // Resolves a local id among the objects of this builder alone, so two builds of one template
    // each refer to their own objects. An unknown id gives nullptr.
    FieldContext context{[this](int64_t id) -> SceneObject* {
      auto it = ids_.find(id);
      return it == ids_.end() ? nullptr : it->second;
    }};
    // Filled by the JSON path, while copies_ is filled by the cloning path, so one of the two
    // loops below has nothing to do in each use of the builder.
    for (auto& [behaviour, fields] : pendingFields_) {
      SceneObject& object = behaviour->sceneObject();
      const TypeInfo& type = *behaviour->type();
      for (auto& [key, value] : fields->items()) {
        const FieldInfo* field = type.FindField(key);
        if (!field) {
          Warning(object, type.name + " has no field \"" + key + "\"");
          continue;
        }
        // A returned text means the value was refused; it is logged with type and field name, and
        // the remaining fields are still read.
        if (auto error = field->read(*behaviour, value, context))
          Error(object, type.name + "." + key + " " + *error);
      }
    }
    // Each TypeInfo lists its own fields, so the walk up the base chain is needed to copy
    // inherited ones too. clones_ is complete by now, which lets a reference reach any copied
    // object, whatever the order of copying.
    for (auto& [from, to] : copies_)
      for (const TypeInfo* t = from->type(); t; t = t->base)
        for (const FieldInfo& field : t->fields) field.copy(*from, *to, clones_);
  }

  // Pass 3: Awake and OnEnable, parents before children, without recursion.
  // A callback may change the tree: each object's children are taken after
  // its own callbacks ran, and only live, active ones are entered.
  static void Activate(SceneObject& root) {
    std::vector<SceneObject*> pending{&root};
    while (!pending.empty()) {
      SceneObject& object = *pending.back();
      pending.pop_back();
      // Tested when the object is popped, not when it is pushed, because a callback of an object
      // handled in between may have destroyed or deactivated it. Skipping it also skips its
      // subtree.
      if (object.IsDestroyed() || !object.activeInHierarchy_) continue;
      // Goes by index and reads the size anew each time, since a callback may add behaviours and
      // reallocate the list, which would invalidate iterators.
      for (size_t i = 0; i < object.behaviours_.size(); ++i) World::Get().Enliven(*object.behaviours_[i]);
      const auto& children = object.transform_.children_;
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  }

 private:
  // Hands the new object to the world, which owns it from here on, and links it either into its
  // parent or into the list of roots. Both directions of the parent link are set together: paths
  // and activity look upwards, while Activate and CloneTree walk down through children_.
  SceneObject& NewObject(const std::string& name, SceneObject* parent) {
    World& world = World::Get();
    SceneObject& object = world.Adopt(std::unique_ptr<SceneObject>(new SceneObject(name)));
    if (parent) {
      object.transform_.parent_ = parent;
      parent->transform_.children_.push_back(&object);
    } else {
      world.AddRoot(object);
    }
    return object;
  }

  void AddBehaviourFromJson(const json& entry, SceneObject& object) {
    // The order of these tests matters: operator[] on a const JSON object requires the key to
    // exist, so contains must come first.
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
      Error(object, "has a behaviour without a \"type\" name");
      return;
    }
    std::string typeName = entry["type"].get<std::string>();
    const TypeInfo* type = TypeRegistry::Find(typeName);
    if (!type || !type->create) {
      Error(object, "names the unknown behaviour type \"" + typeName + "\"");
      return;
    }
    auto behaviour = type->create();
    if (auto enabled = entry.find("enabled"); enabled != entry.end()) {
      if (enabled->is_boolean())
        behaviour->enabled_ = enabled->get<bool>();
      else
        Error(object, typeName + " \"enabled\" expects true or false");
    }
    if (auto fields = entry.find("fields"); fields != entry.end()) {
      // Keeps a pointer into the document rather than a copy, so the document must stay alive and
      // unchanged until SetFields has run. Build meets this by reading from document_.
      if (fields->is_object())
        pendingFields_.emplace_back(behaviour.get(), &*fields);
      else
        Error(object, typeName + " \"fields\" expects an object");
    }
    // Deferred holds back the lifecycle callbacks, which must wait for Activate because the fields
    // are not set yet.
    object.Attach(std::move(behaviour), type, SceneObject::Lifecycle::Deferred);
  }

  // The member `key` of `description`, or nullptr; "transform" and "rect" must be objects.
  const json* Member(const json& description, const char* key, const SceneObject& object) {
    auto it = description.find(key);
    if (it == description.end()) return nullptr;
    // Callers look up further keys inside these two, so a wrong kind is stopped here. For the
    // other keys the caller checks the kind itself and words its own error.
    if ((std::string_view(key) == "transform" || std::string_view(key) == "rect") && !it->is_object()) {
      Error(object, std::string("\"") + key + "\" expects an object");
      return nullptr;
    }
    return &*it;
  }

  template <class V>
  void ReadValue(const json& description, const char* key, V& value, const SceneObject& object) {
    auto it = description.find(key);
    // An absent key is no error: the value keeps the default it was constructed with.
    if (it == description.end()) return;
    if (auto error = FieldTraits<V>::Read(*it, value, FieldContext{}))
      Error(object, std::string("\"") + key + "\" " + *error);
  }

  void ReadRotation(const json& value, SceneObject& object) {
    Vector3 euler;
    // Read returns an error text or nothing, so the negation means success. Three readable numbers
    // are taken as degrees; whatever else is given goes on to the quaternion reader.
    if (value.is_array() && value.size() == 3 && !FieldTraits<Vector3>::Read(value, euler, FieldContext{})) {
      object.transform_.localRotation = Quaternion::Euler(euler.x, euler.y, euler.z);
      return;
    }
    // The reader's own text is dropped in favour of one that names both accepted forms.
    if (auto error = FieldTraits<Quaternion>::Read(value, object.transform_.localRotation, FieldContext{}))
      Error(object, "\"rotation\" expects [x, y, z] degrees or a quaternion [x, y, z, w]");
  }

  void Error(const SceneObject& object, const std::string& what) {
    Log::ErrorFormat("{0}: object \"{1}\": {2}", source_, object.Path(), what);
  }
  // For use before the object exists: the path is put together from the parent's path and the
  // name. With a parent path of "Canvas" and an empty name the log shows "Canvas/".
  void Error(const SceneObject* parent, const std::string& name, const std::string& what) {
    Log::ErrorFormat("{0}: object \"{1}\": {2}", source_, (parent ? parent->Path() + "/" : "") + name, what);
  }
  void Warning(const SceneObject& object, const std::string& what) {
    Log::WarningFormat("{0}: object \"{1}\": {2}", source_, object.Path(), what);
  }

  std::string source_;
  // Local ids from the file, not instance ids; the pointers here and in the lists below own
  // nothing.
  std::unordered_map<int64_t, SceneObject*> ids_;
  std::vector<std::pair<Behaviour*, const json*>> pendingFields_;
  std::vector<std::pair<const Behaviour*, Behaviour*>> copies_;
  CloneMap clones_;
};

namespace {

// Whether the objects of `roots` with their "children" nest more than `limit`
// levels deep (a root alone is one level), found without recursion.
bool NestsDeeperThan(const json& roots, size_t limit) {
  std::vector<std::pair<const json*, size_t>> pending;  // (a list of objects, the level of its objects)
  pending.emplace_back(&roots, 1);
  while (!pending.empty()) {
    auto [list, level] = pending.back();
    pending.pop_back();
    // A "children" value that is not a list is passed over here as it is in the builder, which
    // logs it, so the depth counted matches the depth built.
    if (!list->is_array()) continue;
    for (const json& object : *list) {
      if (!object.is_object()) continue;
      // Tested per object, so an empty list does not count as a level. With a limit of 1000, an
      // empty "children" on an object of level 1000 passes, while one object inside it is at level
      // 1001 and returns true.
      if (level > limit) return true;
      if (auto children = object.find("children"); children != object.end()) pending.emplace_back(&*children, level + 1);
    }
  }
  return false;
}

}  // namespace

ObjectTemplate::ObjectTemplate(json document, std::string source)
    : Object(IdSpace::Asset),
      document_(std::make_shared<const json>(std::move(document))),
      source_(std::move(source)) {
  // Reads the member, because the parameter has been moved from by this point.
  name = source_;
}

// Relies on FromText having made sure that "objects" is a list. Entries that are not objects are
// counted too, though Build skips them: with two objects and a number this gives 3 and Build
// returns 2.
size_t ObjectTemplate::rootCount() const { return (*document_)["objects"].size(); }

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromText(std::string_view text, std::string source) {
  // With exceptions off, a syntax error yields a discarded value, which has to be tested before
  // anything else is asked of the document.
  json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    Log::ErrorFormat("{0}: not valid JSON", source);
    return nullptr;
  }
  if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array()) {
    Log::ErrorFormat("{0}: expected an object with an \"objects\" list", source);
    return nullptr;
  }
  // Must pass before a template exists, since CreateFromJson recurses once per level and has no
  // limit of its own.
  if (NestsDeeperThan(document["objects"], kMaxDepth)) {
    Log::ErrorFormat("{0}: objects nest deeper than {1} levels; nothing is built", source, kMaxDepth);
    return nullptr;
  }
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<ObjectTemplate>(new ObjectTemplate(std::move(document), std::move(source)));
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromFile(const std::filesystem::path& file) {
  auto bytes = ReadRegularFile(file);
  if (!bytes) {
    Log::Error(bytes.error().message);
    return nullptr;
  }
  // The view borrows the bytes, which live until FromText returns; the parsed document keeps its
  // own copies. The path serves as the source named in later messages.
  return FromText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), file.string());
}

std::vector<SceneObject*> ObjectTemplate::Build(SceneObject* parent) const {
  // A destroyed parent counts as none, so the objects become roots of the world instead of joining
  // a tree about to be removed.
  if (parent && parent->IsDestroyed()) parent = nullptr;
  ObjectBuilder builder(source_);
  std::vector<SceneObject*> roots;
  for (const json& description : (*document_)["objects"]) {
    if (!description.is_object()) {
      Log::ErrorFormat("{0}: an entry of \"objects\" is not an object", source_);
      continue;
    }
    roots.push_back(builder.CreateFromJson(description, parent));
  }
  // Runs after the loop over all entries, so a field in the first root can refer to an id defined
  // in the second.
  builder.SetFields();
  // Roots wake in file order. A callback may destroy a later root; Activate then skips it, but its
  // pointer is still in the returned list.
  for (SceneObject* root : roots) ObjectBuilder::Activate(*root);
  return roots;
}

// Builds every root of the template, not just the first; the others stay in the world although
// their pointers are not returned.
SceneObject* Instantiate(const ObjectTemplate& objectTemplate, SceneObject* parent) {
  auto roots = objectTemplate.Build(parent);
  return roots.empty() ? nullptr : roots.front();
}

SceneObject& Instantiate(const SceneObject& original, SceneObject* parent) {
  if (parent && parent->IsDestroyed()) parent = nullptr;
  // This text stands where a file name would in the log messages about the copy.
  ObjectBuilder builder("copy of " + original.name);
  SceneObject& copy = builder.CloneTree(original, parent);
  builder.SetFields();
  // The callbacks of active objects run before the caller receives the copy, so changes the caller
  // makes afterwards come too late for Awake.
  ObjectBuilder::Activate(copy);
  return copy;
}

}  // namespace Engine
