// JSON text to the script's own records and back, through two replaceable
// functions. Start-up installs the default mapper (JsonMapper: typed records,
// lists, maps of texts) before the script's Awake; a script may replace either
// function at any time, for example with a JSON library of its own, and
// InstallMapper puts the default back.
//
//   class Shop { public string title; public List<string> items; public Dictionary<string, string> texts; }
//   var shop = JsonUtil.ParseObject<Shop>(Loader.LoadText("shop", ".json"));
//   string json = JsonUtil.StringifyObject(shop);
//
//   JsonUtil.Parse = (json, type) => MyJson.Deserialize(json, type);   // replacing
//   JsonUtil.Stringify = obj => MyJson.Serialize(obj);
using System;

namespace Velmora.Utils {
  public static class JsonUtil {
    public delegate object ParseDelegate(string json, Type type);
    public delegate string StringifyDelegate(object obj);

    public static ParseDelegate Parse;
    public static StringifyDelegate Stringify;

    // Sets Parse and Stringify to JsonMapper's.
    public static void InstallMapper() {
      Parse = JsonMapper.Parse;
      Stringify = JsonMapper.Stringify;
    }

    // Parse(json, typeof(T)) as a T: null stays null, a result of another type
    // throws InvalidCastException; InvalidOperationException while Parse is not set.
    public static T ParseObject<T>(string json) where T : class {
      if (Parse == null) throw new InvalidOperationException("JsonUtil.Parse is not set");
      object result = Parse(json, typeof(T));
      if (result == null) return null;
      var typed = result as T;
      if (typed == null)
        throw new InvalidCastException("JsonUtil.ParseObject: " + result.GetType().FullName + " is not " + typeof(T).FullName);
      return typed;
    }

    // Stringify(obj); InvalidOperationException while Stringify is not set.
    public static string StringifyObject(object obj) {
      if (Stringify == null) throw new InvalidOperationException("JsonUtil.Stringify is not set");
      return Stringify(obj);
    }
  }
}
