// Views: the root behaviour of every screen or panel the script drives.
using System;
using System.Runtime.CompilerServices;
using Velmora.Engine;
using Velmora.Support;

namespace Velmora {
  public enum ViewType {
    Normal = 0,        // does not announce itself
    Bind = 1,          // the host calls StartView when it starts and CloseView when it is destroyed
    ItemRenderer = 2,  // the view of a list item
  }

  [NativeClass("Velmora::View", "views/View.h")]
  public sealed class View : Behaviour {
    internal View() {}

    public extern ViewType type {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    public extern string viewName {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    // The name of the camera the view's canvas uses; empty for the screen overlay.
    public extern string viewCamera { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern bool preview {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }

    // Trigger events for script code: (sender, type, data). The host itself never
    // raises it (trigger events reach the script through OnEvent); subscriptions
    // belong to the view, whichever wrapper of it added them, and go with it.
    public event Action<SceneObject, string, string> handleTrigger {
      add { if (value != null) AddTriggerHandler(value); }
      remove {
        object[] current = TriggerHandlers();
        for (int i = current.Length - 1; i >= 0; --i)
          if ((Delegate)current[i] == (Delegate)value) {
            RemoveTriggerHandlerAt(i);
            return;
          }
      }
    }

    // The objects found by name alone (GetViewObject); a copy, destroyed entries
    // as null. Names are indexed on the first plain-name lookup and never again:
    // objects set later are found only as children or by path.
    public extern SceneObject[] viewObjects {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }

    // The view's state controllers, in order.
    public Controller[] controllers {
      get {
        var all = new Controller[ControllerCount()];
        for (int i = 0; i < all.Length; ++i) all[i] = new Controller(this, i);
        return all;
      }
    }

    // Hands a trigger event to the entry type's OnEvent(view key, [sender, type, data]).
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Trigger(SceneObject sender, string type, string data);

    // Attaches the view's canvas to the first enabled camera of that name at
    // `distance`; null, empty or an unknown name puts it back on the screen overlay.
    public void SetViewCamera(string cameraName, int distance = 100) { SetViewCameraByName(cameraName, distance); }

    // An object of the view by plain name (its list of named objects first,
    // then its direct children) or by a path of child names ("Panel/Label").
    [MethodImpl(MethodImplOptions.InternalCall)] public extern SceneObject GetViewObject(string name);
    // The first behaviour of type T on GetViewObject(name), or null.
    public T GetViewComponent<T>(string name) where T : Behaviour {
      return (T)GetViewComponentOfType(name, typeof(T));
    }
    // The first of the view's controllers with exactly this name, or null.
    public Controller GetController(string name) {
      int index = ControllerIndex(name);
      return index < 0 ? null : new Controller(this, index);
    }
    // Plays a state of the view's animator from its start; false without animator or state.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern bool PlayAnimatorState(string name, int layerIndex);
    // Plays "Close" (which ends the view) or, without it, destroys the view at once.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Exit();
    // Destroys the view's scene object with everything below it.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    // True once the view has been destroyed.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsDestroyed();

    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetViewCameraByName(string cameraName, int distance);
    [MethodImpl(MethodImplOptions.InternalCall)] extern Behaviour GetViewComponentOfType(string name, Type type);
    [MethodImpl(MethodImplOptions.InternalCall)] extern int ControllerIndex(string name);
    [MethodImpl(MethodImplOptions.InternalCall)] extern int ControllerCount();
    [MethodImpl(MethodImplOptions.InternalCall)] extern void AddTriggerHandler(Action<SceneObject, string, string> handler);
    [MethodImpl(MethodImplOptions.InternalCall)] extern object[] TriggerHandlers();
    [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveTriggerHandlerAt(int index);
  }
}
