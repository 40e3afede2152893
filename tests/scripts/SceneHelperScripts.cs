// Script side of the scene helper tests: each probe works on the helper of the
// scene object the test built and answers what it read.
using System;
using System.Text;
using Velmora.Engine;
using Velmora.Support;
using Velmora.Tweening;

namespace SceneHelperScripts {
  public static class Probe {
    static int completed;

    public static string Gauge(SceneObject gauge) {
      var setter = gauge.GetBehaviour<MaterialSetter>();
      string before = setter.key + ":" + setter.ratio + ":" + setter.GetValue() + ":" + (setter.GetCopyMaterial() != null);
      setter.ratio = 4;
      setter.SetValue(0.5f);
      string set = setter.GetValue().ToString();
      Tween tween = setter.TweenValue(0, 1, 2, () => completed++);
      return before + "|" + set + "|" + tween.IsActive() + ":" + setter.GetValue();
    }
    public static string Completed() { return completed.ToString(); }

    public static string Layer(SceneObject map) {
      var layer = map.GetBehaviour<SiblingLayer>();
      layer.GenerateNodes();
      layer.SortNodes();
      var text = new StringBuilder();
      foreach (TransformValue node in layer.values) text.Append(node.transform.sceneObject.name + "@" + node.value + " ");
      var higher = new TransformValue { value = 2 };
      var lower = new TransformValue { value = 1 };
      text.Append(higher.CompareTo(lower) + ":" + lower.CompareTo(higher) + ":" + higher.CompareTo(higher));
      return text.ToString();
    }

    public static string Capture(SceneObject rig) {
      var shot = rig.GetBehaviour<Screenshot>();
      Texture2D whole = shot.GetTexture();
      Texture2D part = shot.GetTexture(0, 0, 16, 8);
      Sprite sprite = shot.GetSprite();
      return (whole == null ? "none" : whole.width + "x" + whole.height) + "|" + (part == null ? "none" : part.width + "x" + part.height) +
             "|" + (sprite != null);
    }

    public static string Counter(SceneObject counter) {
      var fps = counter.GetBehaviour<FPS>();
      string before = fps.interval + ":" + fps.GetFPS();
      fps.interval = 0.25f;
      fps.SetDebugTextFormat("{0} fps");
      return before + "|" + fps.interval;
    }
  }
}
