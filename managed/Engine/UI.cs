// The engine's user-interface elements as a script uses them: labels, images,
// sliders, buttons and canvases on the scene objects of its views.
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

  // A value from 0 to 1 shown as a filled bar.
  [NativeClass("Engine::Slider", "engine/ui/Slider.h")]
  public sealed class Slider : Behaviour {
    internal Slider() {}

    // Setting clamps to 0..1 (NaN gives 0) and tells the scene's listeners of a change.
    public extern float value { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Sets the value without telling the listeners.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetValueWithoutNotify(float value);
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
