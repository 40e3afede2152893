// Assets as a script sees them: textures, sprites, text resources, bundles and
// the other kinds the loader answers. Like every engine object they are held by
// id: an asset the engine has released (its bundle unloaded with its objects,
// the unused-resource pass) compares equal to null.
using System.Runtime.CompilerServices;

namespace Velmora.Engine {
  // A two-dimensional texture.
  [NativeClass("Engine::Texture2D", "engine/render/Texture2D.h")]
  public sealed class Texture2D : Object {
    internal Texture2D() {}

    public extern int width { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern int height { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  }

  // A rectangle of a texture; `texture` is null while a late-bound atlas sprite is unbound.
  [NativeClass("Engine::Sprite", "engine/assets/Sprite.h")]
  public sealed class Sprite : Object {
    internal Sprite() {}

    public extern Texture2D texture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  }

  // A text resource: its bytes, and the same bytes read as UTF-8 text.
  [NativeClass("Engine::TextAsset", "engine/assets/TextAsset.h")]
  public sealed class TextAsset : Object {
    internal TextAsset() {}

    public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  }

  // An open resource bundle; `name` is the bundle's name.
  [NativeClass("Engine::AssetBundle", "engine/assets/AssetBundle.h")]
  public sealed class AssetBundle : Object {
    internal AssetBundle() {}

    [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Contains(string assetName);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllAssetNames();
    // The first asset of that name, whatever its type; null when there is none.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern Object LoadAsset(string assetName);
    // Closes the bundle; with unloadAllLoadedObjects the assets taken from it go too.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Unload(bool unloadAllLoadedObjects);
  }

  // A sound (WAV or Ogg Vorbis) for an AudioSource.
  [NativeClass("Engine::AudioClip", "engine/assets/AudioClip.h")]
  public sealed class AudioClip : Object {
    internal AudioClip() {}

    // Seconds.
    public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // Sample frames (per channel).
    public extern int samples { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern int channels { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // Sample frames per second.
    public extern int frequency { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  }

  [NativeClass("Engine::Font", "engine/assets/Font.h")]
  public sealed class Font : Object {
    internal Font() {}
  }

  [NativeClass("Engine::Material", "engine/assets/Material.h")]
  public sealed class Material : Object {
    internal Material() {}
  }

  [NativeClass("Engine::SpriteAtlas", "engine/assets/SpriteAtlas.h")]
  public sealed class SpriteAtlas : Object {
    internal SpriteAtlas() {}
  }
}
