// A language table read through the loader: texts by group and key.
//
//   var help = I18NLoader.Get("help", I18N.Language, "lang");   // Configs/help@en/lang.json
//   string line = help.Load("shop/price", 12);
//
// The table is read once, when the loader is made; a missing or unusable table
// logs one warning and every key then answers itself. I18N keeps the table of
// the current language; these are further tables a script reads for itself.
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Support {
  public sealed class I18NLoader : HostObject {
    // The table `dir` + "/" + `filename`, with "@" + lang after `dir` for a
    // language that is neither empty nor I18N.defaultLanguage.
    public static I18NLoader Get(string dir, string lang, string filename) {
      var table = new I18NLoader();
      table.handle = GetTable(table, dir ?? "", lang ?? "", filename ?? "");
      return table;
    }

    // Reads Loader.LoadText(name, ".json").
    public I18NLoader(string name) { handle = ReadTable(this, name ?? ""); }
    I18NLoader() {}

    // The table's name ("language@en/lang").
    public string name { get { return NameOf(Held()); } }

    // As I18N.Load, from this table.
    public string Load(string key, params object[] args) {
      return LoadText(Held(), key, args != null && args.Length > 0 ? args : null);
    }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetTable(I18NLoader owner, string dir, string lang, string filename);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern int ReadTable(I18NLoader owner, string name);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern string NameOf(int handle);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern string LoadText(int handle, string key, object[] args);
  }
}
