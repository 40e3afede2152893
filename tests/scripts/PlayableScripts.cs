// Script side of the asset trigger tests: references, temporary copies and the
// trigger's settings as a game's scene code uses them.
using System.Collections.Generic;
using Velmora.Engine;
using Velmora.Playables;
using Velmora.Support;

namespace PlayableScripts {
  public static class Probe {
    static string Name(SceneObject o) { return o == null ? "null" : o.name; }

    // Lists the zone's room and a mover, then reads the list back.
    public static string References(SceneObject holder, SceneObject listed) {
      var references = holder.GetBehaviour<AssetReferences>();
      var before = references.assets == null ? "none" : "some";
      references.assets = new[] { listed, null };
      var parts = new List<string> {
        before, references.assets.Length.ToString(), Name(references.GetAsset(0)), Name(references.GetAsset(1)),
        Name(references.GetAsset(-1)), Name(references.GetAsset(2)), references.Contains(listed).ToString(),
        references.Contains(null).ToString(), Name(references.GetSuperior("Marker")),
        Name(AssetReferences.GetSuperior(holder, "Marker")), Name(AssetReferences.GetSuperior(listed, "Marker")),
      };
      return string.Join(",", parts.ToArray());
    }

    // Sets the trigger up from the script: copy `spark`, only for "Player"s, also at the room.
    public static string Configure(SceneObject zone, SceneObject spark) {
      var trigger = zone.GetBehaviour<AssetTrigger>();
      trigger.sourceObject = spark;
      trigger.filterTag = "Player";
      trigger.alsoTriggerSelf = true;
      trigger.type = AssetTriggerType.OnZoneEnter;
      var collider = zone.GetBehaviour<Collider>();
      return trigger.type + "," + Name(trigger.sourceObject) + "," + trigger.filterTag + "," + trigger.autoActive + "," +
             trigger.autoPlay + "," + trigger.alsoTriggerSelf + "," + trigger.filterReferences + "," +
             collider.isTrigger + "," + zone.tag + "," + zone.CompareTag("Zone");
    }

    public static string Tag(SceneObject mover) {
      mover.tag = "Player";
      return mover.tag + "," + mover.CompareTag("Player") + "," + mover.CompareTag("player");
    }

    // A temporary copy of `template` at `place`: its trigger remembers the template.
    public static string Temporary(SceneObject template, SceneObject place) {
      SceneObject copy = AssetReferences.GetTemporary(template, place.transform, false, true);
      IAssetCloned cloned = copy.GetBehaviour<AssetTrigger>();
      var none = AssetReferences.GetTemporary(null, place.transform, false, true);
      return Name(cloned.Original) + "," + copy.activeSelf + "," + Name(copy.transform.parent.sceneObject) + "," +
             Name(none);
    }

    public static string Autoload(SceneObject loaderObject) {
      var loader = loaderObject.GetBehaviour<Autoloader>();
      return loader.assetName + "," + (loader.assetBundleName == "" ? "derived" : loader.assetBundleName) + "," +
             ((object)loader.parent == null ? "root" : loader.parent.sceneObject.name) + "," + loader.autoDestroy;
    }
  }
}
