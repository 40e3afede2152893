// Script side of the view API tests: a view's trigger subscribers, named
// objects, controllers and their controlled objects, and exit hooks on an
// animator's states, used as a game's view code would.
using System;
using System.Collections.Generic;
using Velmora;
using Velmora.Engine;
using Velmora.State;
using Velmora.Support;

namespace ViewApiScripts {
  public static class Probe {
    static readonly List<string> heard = new List<string>();
    static void Hear(SceneObject sender, string type, string data) { heard.Add(sender.name + ":" + type + ":" + data); }
    public static string Heard() { return string.Join(",", heard.ToArray()); }

    // Subscribed through a wrapper dropped at once: the subscription belongs to the view.
    public static string Subscribe(SceneObject viewObject) {
      heard.Clear();
      viewObject.GetBehaviour<View>().handleTrigger += Hear;
      viewObject.GetBehaviour<View>().handleTrigger += (sender, type, data) => heard.Add("second");
      GC.Collect();
      GC.WaitForPendingFinalizers();
      return "subscribed";
    }
    public static string Unsubscribe(SceneObject viewObject) {
      View view = viewObject.GetBehaviour<View>();
      view.handleTrigger -= Hear;
      view.handleTrigger -= Hear;  // no longer subscribed: nothing happens
      return "unsubscribed";
    }

    public static string NamedObjects(SceneObject viewObject) {
      View view = viewObject.GetBehaviour<View>();
      var names = new List<string>();
      foreach (SceneObject o in view.viewObjects) names.Add(o == null ? "null" : o.name);
      view.viewObjects = new[] { viewObject.FindChild("Panel/Deep"), null };
      return string.Join(",", names.ToArray()) + "|" + view.viewObjects.Length + "|" + view.GetViewObject("Deep").name;
    }

    public static string Controllers(SceneObject viewObject) {
      View view = viewObject.GetBehaviour<View>();
      var seen = new List<string>();
      foreach (Controller c in view.controllers) {
        var objects = new List<string>();
        foreach (ControlledObject o in c.objects)
          objects.Add(o.sceneObject.name + "[" + (o.viewStates == null ? "null" : string.Join("/", o.viewStates)) + "]");
        seen.Add(c.name + "=" + c.GetState() + ":" + string.Join(" ", objects.ToArray()));
      }
      Controller tab = view.GetController("tab");
      ControlledObject[] controlled = tab.objects;
      controlled[1].viewStates = new[] { "shop", "bag" };
      tab.objects = new[] { controlled[1] };  // the first is no longer controlled
      tab.SetState("bag");
      return string.Join(";", seen.ToArray()) + "|" + tab.objects.Length;
    }

    static ExitMachine hook;
    // Attaches a hook to "Close" whose run type is changed after attaching.
    public static string HookClose(SceneObject viewObject) {
      Animator animator = viewObject.GetBehaviour<Animator>();
      ExitMachine missing = ExitMachine.AddTo(animator, "Nowhere", 0, ExitType.DestroySceneObject);
      hook = ExitMachine.AddTo(animator, "Close");
      ExitType before = hook.runType;
      hook.runType = ExitType.DestroySceneObject;
      animator.Play("Close");
      return (missing == null) + "|" + before + "|" + hook.runType + "|" + animator.layerCount + "|" +
             animator.HasState(0, "Close") + "|" + animator.GetLayerIndex("Base");
    }
    public static string LeaveClose(SceneObject viewObject) {
      Animator animator = viewObject.GetBehaviour<Animator>();
      string playing = animator.GetCurrentStateName(0);
      animator.Play("Idle");
      hook.Dispose();
      string disposed = "kept";
      try { hook.runType = ExitType.DoNothing; } catch (ObjectDisposedException) { disposed = "disposed"; }
      return playing + "|" + disposed;
    }
  }
}
