// A second activity class, to tell which class a call reached.
package com.velmora.tests;

public class OtherActivity {
  public static String call_by_game(String kind, String payload) {
    return "other:" + payload;
  }

  public static String greet(String name) {
    return "hello " + name;
  }
}
