// The Java side of the app as the Java bridge's tests see it: the host
// activity class with its "call_by_game" entry point.
package com.velmora.tests;

public class GameActivity {
  private static int calls;

  public static String call_by_game(String kind, String payload) {
    calls++;
    switch (kind) {
      case "Echo":
        return payload;
      // What Java received: the kind, the payload and its length in code points,
      // so a wrong text conversion shows up on the Java side too.
      case "Describe":
        return kind + "|" + payload + "|" + payload.codePointCount(0, payload.length());
      case "Calls":
        return Integer.toString(calls);
      case "Nothing":
        return null;
      // A null check in compiled code is a SIGSEGV that the JVM's own handler
      // turns into a NullPointerException; it must still reach that handler
      // when another runtime (Mono) installed its handlers after the JVM.
      case "HotNullCheck":
        return Integer.toString(hotNullChecks(payload));
      case "Throw":
        throw new IllegalStateException("refused: " + payload);
      default:
        return "unknown kind " + kind;
    }
  }

  private static int lengthOf(String text) {
    return text.length();
  }

  private static int hotNullChecks(String payload) {
    int total = 0;
    for (int i = 0; i < 200_000; i++) total += lengthOf(payload);  // compiled by now
    int caught = 0;
    for (int i = 0; i < 1000; i++) {
      try {
        total += lengthOf(null);
      } catch (NullPointerException e) {
        caught++;
      }
    }
    return total > 0 ? caught : -1;
  }

  // Same name, other shape: the bridge must not take it for the entry point.
  public static int call_by_game(int kind) {
    return kind;
  }
}
