// Localisation: the current language, its table's texts, and the behaviour
// that shows them on an interface element.
//
// Setting Language reads that language's table at once (Configs/language@<lang>/lang.json,
// the default language without "@"). Nothing is persisted.
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Support {
  [NativeClass("Velmora::Support::I18N", "support/I18N.h")]
  public sealed class I18N : Behaviour {
    internal I18N() {}

    public const string defaultLanguage = "zh-cn";

    public static extern string Language { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    // The current table's text of `key` ("shop/title": the key "title" of the
    // group "shop"), its placeholders filled from `args` when given: texts as
    // they are, numbers and booleans as the host's "{0}" prints them (5, 2.5,
    // True), other objects by ToString(). A missing key, or no language set
    // yet, answers the key itself.
    public static string Load(string key, params object[] args) {
      return LoadText(key, args != null && args.Length > 0 ? args : null);
    }

    // The table key (text labels) or resource name (images) the element shows when it starts.
    public extern string key { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern string LoadText(string key, object[] args);
  }
}
