// A scene object: a named node of the scene with a transform and behaviours.
using System;
using System.Runtime.CompilerServices;

namespace Velmora.Engine {
  [NativeClass("Engine::SceneObject", "engine/scene/SceneObject.h")]
  public sealed class SceneObject : Object {
    internal SceneObject() {}

    // A new root object of the current scene.
    public static SceneObject Create(string name) { return CreateRoot(name); }

    // The live object at this path of root and child names ("Main/Canvas"), or null.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern SceneObject Find(string path);

    public extern bool activeSelf { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern bool activeInHierarchy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetActive(bool active);

    // The object's tag ("Untagged" unless a scene or the script gives one).
    public extern string tag {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    // Whether the tag is exactly this one (case-sensitive).
    public bool CompareTag(string tag) { return this.tag == tag; }

    public Transform transform { get { return new Transform(this); } }

    public int childCount { get { return transform.childCount; } }
    public SceneObject GetChild(int index) { return transform.GetChild(index); }
    // A descendant by child names joined with "/", starting at the direct children.
    public SceneObject FindChild(string path) { return transform.Find(path); }

    // The first live behaviour of type T on this object, or null.
    public T GetBehaviour<T>() where T : Behaviour { return (T)GetBehaviourOfType(typeof(T)); }
    public Behaviour GetBehaviour(Type type) { return GetBehaviourOfType(type); }
    public T GetBehaviourInChildren<T>() where T : Behaviour { return (T)GetBehaviourInChildrenOfType(typeof(T)); }
    // Every live behaviour on this object, in order.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern Behaviour[] GetBehaviours();

    // Keeps this object's root alive across scene changes.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void DontDestroyOnLoad();

    [MethodImpl(MethodImplOptions.InternalCall)] static extern SceneObject CreateRoot(string name);
    [MethodImpl(MethodImplOptions.InternalCall)] extern Behaviour GetBehaviourOfType(Type type);
    [MethodImpl(MethodImplOptions.InternalCall)] extern Behaviour GetBehaviourInChildrenOfType(Type type);
  }

  // The place of a scene object in the tree. It belongs to its scene object and
  // is null exactly when that object is.
  public sealed class Transform : Object {
    internal Transform(SceneObject owner) { m_InstanceID = owner.m_InstanceID; }

    public SceneObject sceneObject { get { return (SceneObject)OwnerOf(m_InstanceID); } }
    public Transform parent {
      get { var p = ParentOf(); return (object)p == null ? null : p.transform; }
    }
    public void SetParent(Transform newParent) {
      SetParentById((object)newParent == null ? 0 : newParent.m_InstanceID);
    }
    public extern int childCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    [MethodImpl(MethodImplOptions.InternalCall)] public extern SceneObject GetChild(int index);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern SceneObject Find(string path);

    public Vector3 localPosition {
      get { Vector3 v; GetLocalPosition(out v); return v; }
      set { SetLocalPosition(ref value); }
    }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern Object OwnerOf(int id);
    [MethodImpl(MethodImplOptions.InternalCall)] extern SceneObject ParentOf();
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetParentById(int parentId);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLocalPosition(out Vector3 value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLocalPosition(ref Vector3 value);
  }

  // Host code attached to a scene object.
  [NativeClass("Engine::Behaviour", "engine/scene/Behaviour.h")]
  public class Behaviour : Object {
    internal Behaviour() {}

    public extern bool enabled {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern bool isActiveAndEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern SceneObject sceneObject { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public Transform transform { get { var o = sceneObject; return (object)o == null ? null : o.transform; } }
  }

  // An object template: a tree of scene objects to instantiate (Object.Instantiate).
  [NativeClass("Engine::ObjectTemplate", "engine/scene/ObjectTemplate.h")]
  public sealed class ObjectTemplate : Object {
    internal ObjectTemplate() {}
  }
}
