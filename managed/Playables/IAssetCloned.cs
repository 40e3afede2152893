// What a copy knows of where it came from: AssetReferences.GetTemporary tells
// every IAssetCloned behaviour on the copy's root object the template it was
// copied from. AssetTrigger is one.
using Velmora.Engine;

namespace Velmora.Playables {
  public interface IAssetCloned {
    // The template this object's scene object was copied from; null when none.
    SceneObject Original { get; set; }
  }
}
