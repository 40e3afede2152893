// Small scene helpers: a per-object material copy with one animatable float
// (MaterialSetter), children drawn in order of height (SiblingLayer), captures
// of chosen cameras (Screenshot) and a frame-rate counter (FPS).
using System;
using System.Runtime.CompilerServices;
using Velmora.Engine;
using Velmora.Tweening;

namespace Velmora.Support {
  // Sets the float `key` of this object's own copy of its material to value x ratio.
  [NativeClass("Velmora::Support::MaterialSetter", "support/MaterialSetter.h")]
  public sealed class MaterialSetter : Behaviour {
    internal MaterialSetter() {}

    public extern string key { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern float ratio { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    // The object's copy of its material; null without one.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern Material GetCopyMaterial();
    [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetValue();
    // Sets the value and applies it to the copy at once.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetValue(float value);
    // Jumps to `start`, then moves to `end` over `duration` seconds with the default ease.
    public Tween TweenValue(float start, float end, float duration, TweenCallback onComplate = null) {
      return new Tween(TweenValueOf(this, start, end, duration, onComplate));
    }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern int TweenValueOf(MaterialSetter setter, float start, float end, float duration, TweenCallback onComplate);
  }

  // A child and its height, ordered highest first.
  public sealed class TransformValue : IComparable<TransformValue> {
    public Transform transform;
    public float value;
    // -1 when this one stands higher, 1 when lower, 0 at the same height.
    public int CompareTo(TransformValue other) {
      if (other == null) return -1;
      return value > other.value ? -1 : value < other.value ? 1 : 0;
    }
  }

  // Orders its children by height: higher ones are drawn first, lower ones in front.
  [NativeClass("Velmora::Support::SiblingLayer", "support/SiblingLayer.h")]
  public sealed class SiblingLayer : Behaviour {
    internal SiblingLayer() {}

    // Takes the children of this object (or of `target`) as the nodes to sort.
    public void GenerateNodes() { GenerateNodesOf(this, null); }
    public void GenerateNodes(Transform target) {
      if (target == null) throw new ArgumentNullException("target");
      GenerateNodesOf(this, target);
    }
    // Gives the nodes sibling indices by their local y, highest first.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SortNodes();
    // The nodes as of the last GenerateNodes or SortNodes, in their order (children destroyed since left out).
    public TransformValue[] values {
      get {
        SceneObject[] children = NodeObjects(this);
        float[] heights = NodeValues(this);
        var nodes = new TransformValue[children.Length];
        for (int i = 0; i < nodes.Length; ++i) nodes[i] = new TransformValue { transform = children[i].transform, value = heights[i] };
        return nodes;
      }
    }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern void GenerateNodesOf(SiblingLayer layer, Transform target);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern SceneObject[] NodeObjects(SiblingLayer layer);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern float[] NodeValues(SiblingLayer layer);
  }

  // What the cameras of the scene's list draw, captured into a new texture the caller owns.
  [NativeClass("Velmora::Support::Screenshot", "support/Screenshot.h")]
  public sealed class Screenshot : Behaviour {
    internal Screenshot() {}

    // The whole screen; null without cameras or without drawing.
    public Texture2D GetTexture() { return TextureOf(this, false, 0, 0, 0, 0); }
    // The rectangle (x, y, width, height) in pixels.
    public Texture2D GetTexture(float x, float y, float width, float height) { return TextureOf(this, true, x, y, width, height); }
    // The capture as a sprite with its pivot in the middle.
    public Sprite GetSprite() { return SpriteOf(this, false, 0, 0, 0, 0); }
    public Sprite GetSprite(float x, float y, float width, float height) { return SpriteOf(this, true, x, y, width, height); }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern Texture2D TextureOf(Screenshot shot, bool part, float x, float y, float width, float height);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern Sprite SpriteOf(Screenshot shot, bool part, float x, float y, float width, float height);
  }

  // A frame-rate counter measured every `interval` seconds of real time.
  [NativeClass("Velmora::Support::FPS", "support/FPS.h")]
  public sealed class FPS : Behaviour {
    internal FPS() {}

    public extern float interval { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetFPS();
    // The label's text from now on: `format` with {0} for the rate; shows the label.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDebugTextFormat(string format);
  }
}
