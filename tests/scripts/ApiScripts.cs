// Script side of the engine API tests: each probe uses the API as a game
// would and answers what it saw as text.
using System;
using Velmora.Engine;
using Object = Velmora.Engine.Object;

namespace ApiScripts {
  public static class Probe {
    public static string Describe(SceneObject o) {
      var child = o.FindChild("Panel/Label");
      return o.name + " children=" + o.childCount + " first=" + o.GetChild(0).name +
             " found=" + (child == null ? "none" : child.name) + " parent=" + child.transform.parent.sceneObject.name +
             " active=" + o.activeSelf + " behaviours=" + o.GetBehaviours().Length;
    }

    public static string NullTests(SceneObject o) {
      var kept = o;
      Object.Destroy(o);
      bool equalsNull = kept == null;
      bool isFalse = !kept;
      string use;
      try { use = kept.name; } catch (NullReferenceException e) { use = "NullReferenceException: " + e.Message; }
      return "equalsNull=" + equalsNull + " false=" + isFalse + " use=" + use;
    }

    public static string SameObject(SceneObject a, SceneObject b) {
      return "equal=" + (a == b) + " sameHash=" + (a.GetHashCode() == b.GetHashCode()) +
             " id=" + (a.GetInstanceID() == b.GetInstanceID());
    }

    public static string Move(SceneObject o) {
      var t = o.transform;
      var p = t.localPosition;
      p.x += 1.5f;
      t.localPosition = p;
      return t.localPosition.ToString();
    }

    public static string Build() {
      var root = SceneObject.Create("Built");
      var child = SceneObject.Create("Child");
      child.transform.SetParent(root.transform);
      child.SetActive(false);
      Log.Info("built " + root.name + " with " + root.childCount + " child");
      return (SceneObject.Find("Built").FindChild("Child") == child) + " " + child.activeInHierarchy;
    }

    public static string Behaviours(SceneObject o) {
      var b = o.GetBehaviour<Behaviour>();
      if (b == null) return "none";
      b.enabled = false;
      return b.sceneObject.name + " enabled=" + b.enabled;
    }
  }
}
