// Triggers: pointer input on an interface element as named events of its view,
// which reach the entry type's OnEvent(view key, [sender, name, data]).
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora {
  public enum TriggerType {
    OnClick = 0,       // a click that ends no drag: "OnClick"
    OnChanged = 1,     // fired by hand only: "OnChanged"
    OnEvent = 2,       // fired by hand only: "OnEvent"
    OnLongPress = 3,   // "OnLongPress" after pressInterval, then every pressContinuedInterval; a short press "OnClick"
    EventSystems = 4,  // every pointer event under its own name ("OnPointerDown", ... "OnEndDrag")
  }

  [NativeClass("Velmora::Trigger", "views/Trigger.h")]
  public sealed class Trigger : Behaviour {
    internal Trigger() {}

    // Shared by every trigger, read each time a delay is scheduled.
    public static extern float pressInterval { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern float pressContinuedInterval { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The sound of triggers without one of their own (clicks only); null for none.
    public static extern AudioClip defaultSound { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    public extern View view { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern TriggerType type { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Sent with every event.
    public extern string data { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // This trigger's own sound, for every event it sends; null for none.
    public extern AudioClip sound { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool autoFindView { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool mute { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    // Fires by hand: OnClick as a full click (the button or toggle of the object
    // handles it too, the default sound allowed), any other kind as one event
    // named after it. `type` is not changed; the forms with data set `data` first.
    public void TriggerEvent() { Fire((int)type); }
    public void TriggerEvent(TriggerType t) { Fire((int)t); }
    public void TriggerEvent(TriggerType t, string d) { data = d; Fire((int)t); }
    public void TriggerEvent(string d) { data = d; Fire((int)type); }

    [MethodImpl(MethodImplOptions.InternalCall)] extern void Fire(int t);
  }
}

namespace Velmora.Support {
  // A key of the device (Escape is the Android back button) as "KeyDown" and
  // "KeyUp" events of a view, with the key code's name as data.
  [NativeClass("Velmora::Support::InputTrigger", "views/InputTrigger.h")]
  public sealed class InputTrigger : Behaviour {
    internal InputTrigger() {}

    public extern View view { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // KeyCode.None disables the trigger.
    public extern KeyCode keyCode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool isDown { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool isUp { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
  }
}
