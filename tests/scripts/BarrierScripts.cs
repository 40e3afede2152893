// Script side of the binding barrier tests: each probe calls a binding and
// answers what reached the script.
using System;
using System.Threading;
using Velmora.Engine;
using Velmora.External;

namespace BarrierScripts {
  public static class Probe {
    // ExternalInterface.SendMessage, whose host hook the test makes throw.
    public static string SendMessage(string json) {
      try {
        ExternalInterface.SendMessage(json);
        return "returned";
      } catch (Exception e) {
        return e.GetType().FullName + ": " + e.Message;
      }
    }

    // A binding called on a thread of the script's own.
    public static string FrameCountFromAnotherThread() {
      string seen = "nothing";
      var thread = new Thread(() => {
        try {
          seen = "read " + Time.frameCount;
        } catch (Exception e) {
          seen = e.GetType().FullName + ": " + e.Message;
        }
      });
      thread.Start();
      thread.Join();
      return seen;
    }

    public static string FrameCount() { return "read " + Time.frameCount; }
  }
}
