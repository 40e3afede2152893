// Script side of the UI tests: each probe works on the elements of the scene
// object the test built, as a game's view code would, and answers what it read.
using System;
using Velmora;
using Velmora.Engine;
using Velmora.Engine.UI;

namespace UiScripts {
  public static class Probe {
    public static string WrapperClasses(SceneObject panel) {
      var names = new System.Collections.Generic.List<string>();
      foreach (Behaviour b in panel.GetBehaviours()) names.Add(b.GetType().Name);
      return string.Join(" ", names.ToArray());
    }

    public static string SetLabel(SceneObject panel) {
      var label = panel.GetBehaviour<Text>();
      label.text = "Score: " + 12;
      label.fontSize = 30;
      label.color = new Color(1f, 0.5f, 0f, 1f);
      label.font = null;  // the default font
      return label.text + "|" + label.fontSize + "|" + label.color + "|" + (label.font == null);
    }

    public static string ShowPictures(SceneObject panel) {
      var image = panel.FindChild("Icon").GetBehaviour<Image>();
      var raw = panel.FindChild("Photo").GetBehaviour<RawImage>();
      Sprite before = image.sprite;
      image.sprite = raw.texture == null ? Loader.LoadEmptySprite() : null;
      Texture2D photo = Loader.LoadTexture2D(Convert.FromBase64String(
          "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEElEQVR4nGP4z8AAQQxwFgBB0gX7h/C5SAAAAABJRU5ErkJggg=="));
      raw.texture = photo;
      raw.color = new Color(0f, 0f, 1f, 0.5f);
      return (before == null) + "|" + image.sprite.name + "|" + raw.texture.width + "x" + raw.texture.height +
             "|" + raw.color;
    }

    public static string MoveSlider(SceneObject panel) {
      var slider = panel.GetBehaviour<Slider>();
      slider.value = 1.5f;
      float clamped = slider.value;
      slider.SetValueWithoutNotify(0.25f);
      slider.interactable = false;
      return clamped + "|" + slider.value + "|" + slider.interactable;
    }

    static int clicks;
    static void Count() { ++clicks; }
    public static string Clicks() { return clicks.ToString(); }

    // Through a wrapper that is dropped at once: the listener belongs to the button.
    public static string Listen(SceneObject panel) {
      clicks = 0;
      var onClick = panel.GetBehaviour<Button>().onClick;
      onClick.AddListener(Count);
      onClick.AddListener(() => { throw new InvalidOperationException("listener broke"); });
      GC.Collect();
      GC.WaitForPendingFinalizers();
      return "listening";
    }

    // Through another wrapper: `Count` is found by the delegate.
    public static string StopListening(SceneObject panel) {
      var button = panel.GetBehaviour<Button>();
      button.onClick.RemoveListener(Count);
      button.onClick.RemoveListener(Count);  // none left: nothing happens
      bool pressed = button.Press();
      button.interactable = false;
      return clicks + "|" + pressed + "|" + button.Press();
    }

    // Invoke runs the listeners whatever the button's state; RemoveAllListeners leaves the scene's.
    public static string ClearListeners(SceneObject panel) {
      var button = panel.GetBehaviour<Button>();
      button.onClick.Invoke();
      button.onClick.RemoveAllListeners();
      button.onClick.Invoke();
      return button.interactable + "|" + clicks;
    }

    public static string PlaceCanvas(SceneObject panel) {
      var canvas = panel.GetBehaviour<Canvas>();
      RenderMode before = canvas.renderMode;
      canvas.renderMode = RenderMode.WorldSpace;
      canvas.sortingOrder = 3;
      canvas.planeDistance = 50;
      string refused = "none";
      try { canvas.renderMode = (RenderMode)7; } catch (ArgumentOutOfRangeException) { refused = "refused"; }
      return before + "|" + canvas.renderMode + "|" + canvas.sortingOrder + "|" + canvas.planeDistance + "|" + refused;
    }

    public static string LayOutLabel(SceneObject panel) {
      var label = panel.GetBehaviour<Text>();
      TextAnchor before = label.alignment;
      label.alignment = TextAnchor.MiddleCenter;
      label.horizontalOverflow = HorizontalWrapMode.Overflow;
      label.verticalOverflow = VerticalWrapMode.Overflow;
      label.resizeTextForBestFit = true;
      label.resizeTextMinSize = 8;
      label.resizeTextMaxSize = 30;
      label.lineSpacing = 1.5f;
      string refused = "none";
      try { label.alignment = (TextAnchor)9; } catch (ArgumentOutOfRangeException) { refused = "refused"; }
      return before + "|" + label.alignment + "|" + label.horizontalOverflow + "|" + label.verticalOverflow + "|" +
             label.resizeTextForBestFit + "|" + label.resizeTextMinSize + "-" + label.resizeTextMaxSize + "|" +
             label.lineSpacing + "|" + refused + "|" + (label.preferredWidth > 0) + "|" + (label.preferredHeight > 0);
    }

    public static string UseDestroyed(SceneObject panel) {
      var label = panel.GetBehaviour<Text>();
      Velmora.Engine.Object.Destroy(label);
      try {
        label.text = "late";
        return "set";
      } catch (NullReferenceException e) {
        return "NullReferenceException:" + e.Message;
      }
    }

    // The input state of the frame the test made: a touch, the mouse, a key, the gyroscope.
    public static string ReadInput() {
      Touch touch = Input.GetTouch(0);
      string outOfRange = "";
      try { Input.GetTouch(1); } catch (ArgumentOutOfRangeException) { outOfRange = "refused"; }
      Input.gyro.enabled = true;
      return Input.touchCount + "|" + touch.fingerId + " " + touch.phase + " " + touch.position + "|" + outOfRange +
             "|" + Input.mousePresent + " " + Input.mousePosition + " " + Input.GetMouseButtonDown(0) +
             "|" + Input.GetKeyDown(KeyCode.Escape) + " " + Input.GetKey(KeyCode.Space) + " " + Input.anyKeyDown +
             "|" + Input.inputString + "|" + Input.gyro.enabled + " " + Input.gyro.rotationRate;
    }

    static int changes;
    public static string Changes() { return changes.ToString(); }

    // Two toggles in a group, a scroll view and an input field, set from the script.
    public static string UseControls(SceneObject panel) {
      changes = 0;
      var a = panel.FindChild("A").GetBehaviour<Toggle>();
      var b = panel.FindChild("B").GetBehaviour<Toggle>();
      b.onValueChanged.AddListener(() => ++changes);
      b.isOn = true;
      string toggles = a.isOn + " " + b.isOn + " " + b.group.ActiveToggles().Length + " " + b.group.allowSwitchOff;

      var scroll = panel.FindChild("View").GetBehaviour<ScrollRect>();
      scroll.onValueChanged.AddListener(() => ++changes);
      scroll.movementType = MovementType.Clamped;
      scroll.verticalNormalizedPosition = 0f;
      var column = panel.FindChild("View/Content").GetBehaviour<LayoutGroup>();
      column.spacing = 0;
      column.SetLayout();

      string scrolled = scroll.normalizedPosition.y + " " + scroll.content.name + " " + scroll.movementType + " " +
                        (column is VerticalLayoutGroup);

      var field = panel.FindChild("Field").GetBehaviour<InputField>();
      field.characterLimit = 3;
      field.text = "abcdef";
      field.ActivateInputField();
      string typed = field.text + " " + field.isFocused + " " + field.keyboardVisible;
      field.onEndEdit.AddListener(() => ++changes);
      field.DeactivateInputField();
      return toggles + "|" + scrolled + "|" + typed + "|" + changes;
    }

    public static string Hit(SceneObject panel) {
      SceneObject hit = Velmora.Engine.UI.EventSystem.Raycast(new Vector2(400, 300));
      return hit == null ? "none" : hit.name;
    }

    // A trigger fired by hand from the script, and the shared intervals.
    public static string FireTrigger(SceneObject panel) {
      var trigger = panel.GetBehaviour<Trigger>();
      trigger.view = panel.GetBehaviour<View>();
      trigger.type = TriggerType.OnLongPress;
      trigger.TriggerEvent(TriggerType.OnChanged, "level 2");
      trigger.TriggerEvent();
      Trigger.pressInterval = 0.75f;
      var keys = panel.GetBehaviour<Velmora.Support.InputTrigger>();
      keys.keyCode = KeyCode.Escape;
      string refused = "";
      try { keys.keyCode = (KeyCode)12345; } catch (ArgumentOutOfRangeException) { refused = "refused"; }
      return trigger.data + "|" + trigger.type + "|" + Trigger.pressInterval + "|" + keys.keyCode + " " + refused;
    }
  }
}
