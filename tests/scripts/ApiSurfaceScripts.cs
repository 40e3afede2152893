// Script side of the API surface tests: each probe uses the host's toolbox as a
// game script would and answers what it saw as text.
using System;
using System.Text;
using Velmora;
using Velmora.Core;
using Velmora.Engine;
using Velmora.External;
using Velmora.Utils;

namespace ApiSurfaceScripts {
  public static class Probe {
    static string Show(object value) { return value == null ? "null" : value.ToString(); }

    public static string ReadConfig() {
      string text = Loader.LoadText("game", ".json");
      string missing = Loader.LoadText("absent", ".json");
      byte[] bytes = Loader.LoadBinary("game", ".json");
      return text + " missing=" + Show(missing) + " bytes=" + bytes.Length + " loadTime=" + AssetBundleLoader.LoadTime;
    }

    // A path changed by the script is the host's path.
    public static string MovePathOfText(string folder) {
      string before = Loader.PathOfText;
      Loader.PathOfText = folder;
      return before + " -> " + Loader.PathOfText + " " + Loader.GetBundleName(folder + "x.json");
    }

    public static string TypedLoads() {
      Texture2D texture = Loader.LoadTexture2D("hero", ".png");
      Sprite sprite = Loader.LoadSprite("icon", ".png");
      Sprite empty = Loader.LoadSprite("nothing", ".png");
      TextAsset asset = Loader.Load<TextAsset>("Configs/game.json");
      ObjectTemplate prefab = Loader.LoadPrefab("ui/shop");
      SceneObject copy = Loader.LoadGameObject("ui/shop");
      AssetBundle bundle = AssetBundleLoader.Instance.Load("app/configs");
      return "texture=" + texture.width + "x" + texture.height +
             " sprite=" + sprite.name + "/" + sprite.texture.width +
             " empty=" + empty.name +
             " asset=" + asset.text.Length + "/" + asset.bytes.Length +
             " prefab=" + (prefab != null) + " copy=" + copy.name + "/" + copy.childCount +
             " bundle=" + bundle.name + ":" + string.Join(",", bundle.GetAllAssetNames()) +
             " contains=" + bundle.Contains("assets/app/configs/game.json");
    }

    static string loaded;
    public static string LoadLater() {
      loaded = "none";
      TextAsset now = Loader.Load<TextAsset>("Configs/game.json", null, asset => loaded = asset == null ? "null" : asset.text);
      Loader.LoadGameObjectAsync("ui/shop", null, copy => loaded += " " + copy.name);
      return Show(now) + " " + loaded;
    }
    public static string Loaded() { return loaded; }

    public static string Status() {
      AssetBundleLoader.Version = "1.0.7";
      return AssetBundleLoader.IsUsing + " " + AssetBundleLoader.Platform + " " + AssetBundleLoader.Version;
    }

    public static string Translate(string language) {
      string before = Velmora.Support.I18N.Load("title");
      Velmora.Support.I18N.Language = language;
      return before + "|" + Velmora.Support.I18N.Language + "|" + Velmora.Support.I18N.Load("shop/price", "5") + "|" +
             Velmora.Support.I18N.Load("title") + "|" + Velmora.Support.I18N.Load("shop/none");
    }

    public static string Hashes() {
      byte[] data = Encoding.UTF8.GetBytes("abc");
      byte[] scrambled = (byte[])data.Clone();
      byte[] key = { 1, 2 };
      HashUtil.XOR(scrambled, key);
      string once = BitConverter.ToString(scrambled);
      HashUtil.XOR(scrambled, key);
      return HashUtil.MD5Hash("abc") + " " + HashUtil.MD5Hash(data) + " " + Show(HashUtil.MD5Hash((string)null)) +
             " [" + HashUtil.MD5Hash("") + "] " + once + " " + Encoding.UTF8.GetString(scrambled);
    }

    // Encodes as the service would post, then decodes as the cooperating server does.
    public static string EncodeAndDecode(string text) {
      var keys = new int[9][];
      for (int r = 0; r < 9; ++r) {
        keys[r] = new int[10];
        for (int k = 0; k < 10; ++k) keys[r][k] = r + k + 1;
      }
      var encryption = new NetWorkEncryption { keys = keys };
      byte[] body = encryption.GetBytes(text);
      int row = body[0] - '0';
      string shifted = Encoding.UTF8.GetString(body, 1, body.Length - 1);
      var decoded = new StringBuilder();
      int i = 0;
      foreach (char c in shifted) {
        if (c >= 128) { decoded.Append(c); continue; }
        decoded.Append((char)(c + keys[row][i % 10]));
        ++i;
      }
      bool changed = shifted != text;
      string noKeys = Show(new NetWorkEncryption().GetBytes(text));
      string shortTable;
      try {
        new NetWorkEncryption { keys = new int[2][] { new int[10], new int[10] } }.GetBytes(text);
        shortTable = "accepted";
      } catch (InvalidOperationException) {
        shortTable = "refused";
      }
      return decoded + " changed=" + changed + " noKeys=" + noKeys + " shortTable=" + shortTable;
    }

    static string received;
    public static string Get(string url) {
      received = null;
      Network.SharedNetwork().Load(url, bytes => received = "bytes:" + Encoding.UTF8.GetString(bytes),
                                   error => received = "fail:" + error);
      return "started";
    }
    public static string Received() { return received ?? "none"; }

    // A cached web file answers before the call returns; a callback that throws is the host's log line.
    public static string CachedWebFile(string url) {
      string path = null;
      bool cached = Loader.LoadFromWeb(url, p => path = p, e => path = "fail:" + e);
      bool again = Loader.LoadFromWeb(url, p => { throw new Exception("callback broke"); }, null);
      return cached + " " + (path == Loader.ToPath(url)) + " " + again;
    }

    public static string CallJava(string className, string kind, string payload) {
      ExternalInterface._javaClassName = className;
      try {
        return "answer:" + ExternalInterface.Call(kind, payload);
      } catch (InvalidOperationException e) {
        return "InvalidOperationException:" + e.Message;
      }
    }

    public static string SendMessage(string json) {
      try {
        ExternalInterface.SendMessage(json);
        return "sent";
      } catch (InvalidOperationException e) {
        return "InvalidOperationException:" + e.Message;
      }
    }
  }
}
