// The engine's user-interface elements as a script uses them: labels, images,
// sliders, buttons, toggles, scroll views, input fields and canvases on the
// scene objects of its views, and the pointer event system.
//
//   var label = view.GetViewComponent<Text>("Title");
//   label.text = I18N.Load("shop/title");
//   view.GetViewComponent<Button>("PlayButton").onClick.AddListener(() => StartGame());
//
// Like every behaviour they are held by id: a destroyed element is null.
using System;
using System.Runtime.CompilerServices;

namespace Velmora.Engine.UI {
  // The base of the elements that draw something: their tint.
  [NativeClass("Engine::Graphic", "engine/ui/Graphic.h")]
  public class Graphic : Behaviour {
    internal Graphic() {}

    public Color color {
      get { Color c; GetColor(out c); return c; }
      set { SetColor(ref value); }
    }

    // Whether pointers hit it; false lets presses through to what is behind.
    public extern bool raycastTarget { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor(out Color value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor(ref Color value);
  }

  // A text label.
  [NativeClass("Engine::Text", "engine/ui/Text.h")]
  public sealed class Text : Graphic {
    internal Text() {}

    public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // In points.
    public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // null: the default font.
    public extern Font font { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Where the lines sit in the rectangle.
    public extern TextAnchor alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Wrap: lines break to fit the rectangle's width; Overflow: they run past it.
    public extern HorizontalWrapMode horizontalOverflow { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Truncate: lines below the rectangle are not shown; Overflow: they are.
    public extern VerticalWrapMode verticalOverflow { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // true: the size is the largest from resizeTextMinSize to resizeTextMaxSize at which the text fits.
    public extern bool resizeTextForBestFit { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern int resizeTextMinSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern int resizeTextMaxSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Times the font's line height.
    public extern float lineSpacing { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The width of the widest line unwrapped, at fontSize.
    public extern float preferredWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // The height of the text wrapped to the rectangle's width, at fontSize.
    public extern float preferredHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  }

  // Where a text's lines sit in its rectangle: vertical part first.
  public enum TextAnchor {
    UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
    MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
    LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
  }

  public enum HorizontalWrapMode { Wrap = 0, Overflow = 1 }
  public enum VerticalWrapMode { Truncate = 0, Overflow = 1 }

  // Shows a sprite; null: a plain rectangle of the colour.
  [NativeClass("Engine::Image", "engine/ui/Image.h")]
  public sealed class Image : Graphic {
    internal Image() {}

    public extern Sprite sprite { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
  }

  // Shows a whole texture; null: a plain rectangle of the colour.
  [NativeClass("Engine::RawImage", "engine/ui/RawImage.h")]
  public sealed class RawImage : Graphic {
    internal RawImage() {}

    public extern Texture2D texture { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
  }

  // A value from 0 to 1 shown as a filled bar; a pointer pressed or dragged on it sets it, left 0 to right 1.
  [NativeClass("Engine::Slider", "engine/ui/Slider.h")]
  public sealed class Slider : Behaviour {
    internal Slider() {}

    // Setting clamps to 0..1 (NaN gives 0) and tells the scene's listeners of a change.
    public extern float value { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Sets the value without telling the listeners.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetValueWithoutNotify(float value);
    // false: pointers do not move it.
    public extern bool interactable { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
  }

  // A control that calls its click listeners when pressed.
  [NativeClass("Engine::Button", "engine/ui/Button.h")]
  public sealed class Button : Behaviour {
    internal Button() {}

    // false: presses are ignored.
    public extern bool interactable { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The click listeners: the scene's, then those added from code.
    public ButtonClickedEvent onClick { get { return new ButtonClickedEvent(this); } }
    // A click, as a tap would make it: the listeners run when the button is
    // interactable and enabled on an active object. True when they ran.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Press();
  }

  // A button's click listeners. Listeners added here belong to the button, not
  // to this object: they stay until removed or until the button is destroyed.
  // A listener that throws is logged; the others still run.
  public sealed class ButtonClickedEvent {
    readonly Button button;
    internal ButtonClickedEvent(Button button) { this.button = button; }

    public void AddListener(Action call) {
      if (call == null) throw new ArgumentNullException("call");
      AddClickListener(button, call);
    }
    // Removes the last added listener equal to `call` (as `-=` does on a C# event); nothing when there is none.
    public void RemoveListener(Action call) {
      object[] current = ClickListeners(button);
      for (int i = current.Length - 1; i >= 0; --i)
        if ((Delegate)current[i] == (Delegate)call) {
          RemoveClickListenerAt(button, i);
          return;
        }
    }
    // Removes every listener added from code; the scene's stay.
    public void RemoveAllListeners() { RemoveAllClickListeners(button); }
    // Calls the listeners now, whether or not the button could be pressed.
    public void Invoke() { InvokeClick(button); }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern void AddClickListener(Button button, Action call);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern object[] ClickListeners(Button button);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void RemoveClickListenerAt(Button button, int index);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void RemoveAllClickListeners(Button button);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void InvokeClick(Button button);
  }

  // The listeners of one event of a control (a toggle's change, a scroll view's
  // move, an input field's submit). Listeners added here belong to the control:
  // they stay until removed or until it is destroyed. A listener that throws is
  // logged; the others still run. Read the control's state in the listener.
  public sealed class ControlEvent {
    readonly Behaviour control;
    readonly string name;
    internal ControlEvent(Behaviour control, string name) { this.control = control; this.name = name; }

    public void AddListener(Action call) {
      if (call == null) throw new ArgumentNullException("call");
      AddControlListener(control, name, call);
    }
    // Removes the last added listener equal to `call`; nothing when there is none.
    public void RemoveListener(Action call) {
      object[] current = ControlListeners(control, name);
      for (int i = current.Length - 1; i >= 0; --i)
        if ((Delegate)current[i] == (Delegate)call) {
          RemoveControlListenerAt(control, name, i);
          return;
        }
    }
    // Removes every listener added from code; the scene's stay.
    public void RemoveAllListeners() { RemoveAllControlListeners(control, name); }
    public void Invoke() { InvokeControlEvent(control, name); }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern void AddControlListener(Behaviour control, string name, Action call);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern object[] ControlListeners(Behaviour control, string name);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void RemoveControlListenerAt(Behaviour control, string name, int index);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void RemoveAllControlListeners(Behaviour control, string name);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void InvokeControlEvent(Behaviour control, string name);
  }

  // On or off; flips when clicked. In a ToggleGroup at most one is on.
  [NativeClass("Engine::Toggle", "engine/ui/Toggle.h")]
  public sealed class Toggle : Behaviour {
    internal Toggle() {}

    // Setting tells the listeners of a change; in a group that does not allow
    // switching off, the toggle that is on stays on.
    public extern bool isOn { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool interactable { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // null: none.
    public extern ToggleGroup group { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetIsOnWithoutNotify(bool value);
    public ControlEvent onValueChanged { get { return new ControlEvent(this, "onValueChanged"); } }
  }

  // Keeps at most one of its toggles on; unless allowSwitchOff, exactly one.
  [NativeClass("Engine::ToggleGroup", "engine/ui/ToggleGroup.h")]
  public class ToggleGroup : Behaviour {
    internal ToggleGroup() {}

    public extern bool allowSwitchOff { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AnyTogglesOn();
    [MethodImpl(MethodImplOptions.InternalCall)] public extern Toggle[] ActiveToggles();
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAllTogglesOff();
  }

  // Cuts what its object's descendants show, and where pointers hit them, to its rectangle.
  [NativeClass("Engine::RectMask2D", "engine/ui/RectMask2D.h")]
  public sealed class RectMask2D : Behaviour {
    internal RectMask2D() {}
  }

  public enum MovementType {
    Unrestricted = 0,  // the content goes anywhere
    Elastic = 1,       // it may be pulled past its edges and springs back
    Clamped = 2,       // it never leaves the viewport's bounds
  }

  // A content moved inside a viewport by dragging, the wheel or code.
  [NativeClass("Engine::ScrollRect", "engine/ui/ScrollRect.h")]
  public sealed class ScrollRect : Behaviour {
    internal ScrollRect() {}

    public extern SceneObject content { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // null: the scroll view's own object.
    public extern SceneObject viewport { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool horizontal { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool vertical { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern MovementType movementType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Seconds an elastic content takes to spring back, about.
    public extern float elasticity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool inertia { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The fraction of its speed a content let go keeps after one second.
    public extern float decelerationRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Pixels per wheel line.
    public extern float scrollSensitivity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public Vector2 velocity { get { Vector2 v; GetVelocity(out v); return v; } }
    // 0..1 per axis: horizontally 0 shows the left edge, vertically 0 the bottom.
    public Vector2 normalizedPosition {
      get { Vector2 v; GetNormalizedPosition(out v); return v; }
      set { SetNormalizedPosition(ref value); }
    }
    public float horizontalNormalizedPosition { get { return normalizedPosition.x; } set { SetHorizontal(value); } }
    public float verticalNormalizedPosition { get { return normalizedPosition.y; } set { SetVertical(value); } }
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopMovement();
    // Each frame and drag step in which the content moved.
    public ControlEvent onValueChanged { get { return new ControlEvent(this, "onValueChanged"); } }

    [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVelocity(out Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void GetNormalizedPosition(out Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetNormalizedPosition(ref Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHorizontal(float value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVertical(float value);
  }

  // A line of text the player types: pressing it gives it the focus, Return submits.
  [NativeClass("Engine::InputField", "engine/ui/InputField.h")]
  public sealed class InputField : Behaviour {
    internal InputField() {}

    // Setting cuts to characterLimit and tells the listeners of onValueChanged of a change.
    public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // 0: no limit.
    public extern int characterLimit { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool interactable { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool isFocused { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // Whether the on-screen keyboard is asked for (while focused).
    public extern bool keyboardVisible { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // In characters.
    public extern int caretPosition { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void ActivateInputField();
    // Gives up the focus: onEndEdit.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void DeactivateInputField();
    public ControlEvent onValueChanged { get { return new ControlEvent(this, "onValueChanged"); } }
    public ControlEvent onEndEdit { get { return new ControlEvent(this, "onEndEdit"); } }
    public ControlEvent onSubmit { get { return new ControlEvent(this, "onSubmit"); } }
  }

  // A row or column of the object's active children, from the left or the top.
  [NativeClass("Engine::LayoutGroup", "engine/ui/LayoutGroup.h")]
  public class LayoutGroup : Behaviour {
    internal LayoutGroup() {}

    public extern float spacing { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The group's own length follows its children.
    public extern bool fitContent { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Lays the children out now (it also happens every frame).
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLayout();
  }

  [NativeClass("Engine::HorizontalLayoutGroup", "engine/ui/LayoutGroup.h")]
  public sealed class HorizontalLayoutGroup : LayoutGroup { internal HorizontalLayoutGroup() {} }

  [NativeClass("Engine::VerticalLayoutGroup", "engine/ui/LayoutGroup.h")]
  public sealed class VerticalLayoutGroup : LayoutGroup { internal VerticalLayoutGroup() {} }

  // The pointer event system: what pointers hit, and the selected object.
  public static class EventSystem {
    // Pixels a pointer moves from its press before a drag begins.
    public static extern float pixelDragThreshold { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The last pressed object that can be selected (an input field); setting selects another, null none.
    public static extern SceneObject currentSelected { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The topmost object a pointer at the screen point would hit; null when none.
    public static SceneObject Raycast(Vector2 screenPosition) { return RaycastAt(ref screenPosition); }
    [MethodImpl(MethodImplOptions.InternalCall)] static extern SceneObject RaycastAt(ref Vector2 screenPosition);
  }

  public enum RenderMode {
    ScreenSpaceOverlay = 0,  // over the screen
    ScreenSpaceCamera = 1,   // through a camera, at planeDistance in front of it
    WorldSpace = 2,          // a rectangle of the scene
  }

  // The root of a user-interface tree (View.SetViewCamera chooses its camera).
  [NativeClass("Engine::Canvas", "engine/ui/Canvas.h")]
  public sealed class Canvas : Behaviour {
    internal Canvas() {}

    public extern RenderMode renderMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern float planeDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Higher draws on top of lower.
    public extern int sortingOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
  }
}
