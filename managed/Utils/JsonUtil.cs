// JSON text to the script's own records and back, through two functions the
// script installs (the host's mapper works on the host's C++ records, not on
// script classes): for example a JSON library of the game's assembly.
//
//   JsonUtil.Parse = (json, type) => MyJson.Deserialize(json, type);
//   JsonUtil.Stringify = obj => MyJson.Serialize(obj);
//   var shop = JsonUtil.ParseObject<ShopConfig>(Loader.LoadText("shop", ".json"));
using System;

namespace Velmora.Utils {
  public static class JsonUtil {
    public delegate object ParseDelegate(string json, Type type);
    public delegate string StringifyDelegate(object obj);

    public static ParseDelegate Parse;
    public static StringifyDelegate Stringify;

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
