// Script side of the toolbox tests: translations with numbers, language tables
// of the script's own, zip extraction, and web requests the script builds.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.CompilerServices;
using System.Text;
using Velmora;
using Velmora.Engine;
using Velmora.Support;
using Velmora.Utils;

namespace ToolboxScripts {
  public static class Probe {
    public static string TranslateWithNumbers(string language) {
      I18N.Language = language;
      return I18N.Load("shop/price", 12) + "|" + I18N.Load("shop/mix", 2.5, true, "x", null, 7L) + "|" +
             I18N.Load("shop/price", -0.25f);
    }

    public static string OwnTable(string language) {
      I18NLoader help = I18NLoader.Get("help", language, "lang");
      string answer = help.name + "|" + help.Load("steps", 3) + "|" + help.Load("missing/key") + "|" +
                      new I18NLoader("help/lang").Load("steps", 1);
      help.Dispose();
      try {
        help.Load("steps");
        return answer + "|usable";
      } catch (ObjectDisposedException) {
        return answer + "|disposed";
      }
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    static void Abandon(int count) {
      for (int i = 0; i < count; ++i) new I18NLoader("help/lang").Load("steps");
    }
    // Tables dropped without Dispose are released once collected, when the next is made.
    public static string AbandonTables() {
      Abandon(3);
      GC.Collect();
      GC.WaitForPendingFinalizers();
      new I18NLoader("help/lang").Dispose();
      return "abandoned";
    }

    public static string UnzipStepByStep(string archive, string output) {
      var names = new List<string>();
      var unzip = new UnzipEnumerator { filename = archive, output = output, outputFiles = names };
      var steps = new List<string>();
      while (unzip.MoveNext()) steps.Add(unzip.Index.ToString());
      string first = string.Join(",", steps.ToArray()) + " index=" + unzip.Index + " completed=" + unzip.IsCompleted +
                     " files=" + string.Join(",", names.ToArray()) + " text=" + File.ReadAllText(Path.Combine(output, "d/b.txt"));
      bool again = unzip.MoveNext();  // opens the archive anew
      unzip.Dispose();
      return first + " again=" + again + " current=" + (unzip.Current == null);
    }

    // A step that throws still counts: Index and the files written so far are the host's.
    public static string UnzipFailing(string archive, string output) {
      var names = new List<string>();
      var unzip = new UnzipEnumerator { filename = archive, output = output, password = "wrong", outputFiles = names };
      string steps = "";
      try {
        while (unzip.MoveNext()) steps += unzip.Index;
      } catch (IOException) {
        steps += " IOException index=" + unzip.Index;
      }
      unzip.Dispose();
      return steps + " files=" + string.Join(",", names.ToArray());
    }

    public static string UnzipAtOnce(string archive, string output, string password) {
      var names = new List<string>();
      try {
        bool walked = ZipUtil.UnzipFile(archive, output, password, names);
        return walked + " " + string.Join(",", names.ToArray());
      } catch (IOException e) {
        return "IOException " + (e.Message.Length > 0);
      }
    }

    static string received = "none";
    public static string Received() { return received; }

    public static string SendBuilt(string url) {
      received = "none";
      var request = WebRequest.Post(url, "{\"id\":3}", "application/json");
      request.SetRequestHeader("X-Session", "old");
      request.SetRequestHeader("x-session", "s-1");
      request.timeout = 5;
      Network.SharedNetwork().Send(request, text => received = "text:" + text, error => received = "fail:" + error);
      string again;
      try {
        Network.SharedNetwork().Send(request, null, null);
        again = "sent twice";
      } catch (InvalidOperationException) {
        again = "refused";
      }
      return request.method + " " + request.GetRequestHeader("X-SESSION") + " " + request.isSent + " " + again;
    }

    public static string LoadBuilt(string url) {
      received = "none";
      var request = WebRequest.Get(url);
      NetWorkCertificateHandler.Init(request);  // not https: nothing to add
      Network.SharedNetwork().Load(request, bytes => received = "bytes:" + Encoding.UTF8.GetString(bytes),
                                   error => received = "fail:" + error);
      return "started";
    }
  }
}
