// Scripts for the script host's tests, compiled against TestApi.dll.
using System;
using System.IO;
using System.Runtime.Serialization.Json;
using System.Text;
using Velmora.Tests;

namespace Game {
  public class Base {
    public static int Twice(int value) { return value * 2; }   // found through Main too
    public static string Origin() { return "base"; }
    public virtual string Describe() { return "base"; }
  }

  public class Main : Base {
    public static new string Origin() { return "main"; }        // hides the base's
    public static int Add(int a, int b) { return a + b; }
    public static int Add(int a, int b, int c) { return a + b + c; }
    public static bool Not(bool value) { return !value; }
    public static string Echo(string text) { return text; }
    public static int Length(string text) { return text.Length; }   // null: a null reference
    public static string Label(string name, int count, bool loud) {
      string text = name + " x" + count;
      return loud ? text.ToUpperInvariant() : text;
    }
    public static object MakeCounter(int start) { return new Counter(start); }
    public static Base MakeDerived() { return new Derived(); }
    public static int Advance(Counter counter) { return counter.Next(); }
    public static string TypeOf(object value) { return value == null ? "null" : value.GetType().FullName; }
    public static int Divide(int a, int b) { return a / b; }
    public static long Scale(long value, double factor) { return (long)(value * factor); }
    public static double Half(long value) { return value / 2.0; }
    public static int Widen(ushort value) { return value; }
    public static void Fail() { throw new InvalidOperationException("the script gave up"); }
    public static int FailWithInner() {
      try { Fail(); } catch (Exception e) { throw new ApplicationException("outer", e); }
      return 0;
    }
    public static int Reject(string text) { throw new ArgumentException("rejected: " + text); }
    public static void Nothing() {}

    static int ticks;
    public static void Tick() { ticks++; }
    public static int Ticks() { return ticks; }

    public static int CallScale(int value) { return Host.Scale(value) + 1; }
    public static string CallGreet(string name) { return Host.Greet(name); }
    public static bool CallIsEven(int value) { return Host.IsEven(value); }
    public static int CallAddRaw(int a, int b) { return Host.AddRaw(a, b); }
    public static int CallUnbound() { return Host.Unbound(); }

    public int Instance() { return 7; }
  }

  public class Derived : Base {
    public override string Describe() { return "derived"; }
  }

  public class Counter {
    int value;
    public Counter(int start) { value = start; }
    public int Next() { return ++value; }
  }

  // A framework class that reads the runtime's configuration when first used.
  public class Framework {
    public class Point { public int x; public string label; }

    public static string JsonRoundTrip(int x) {
      var serializer = new DataContractJsonSerializer(typeof(Point));
      var read = (Point)serializer.ReadObject(new MemoryStream(Encoding.UTF8.GetBytes("{\"x\":" + x + ",\"label\":\"p\"}")));
      var written = new MemoryStream();
      serializer.WriteObject(written, read);
      return Encoding.UTF8.GetString(written.ToArray());
    }
  }

  public class Outer {
    public class Inner {
      public static int Depth() { return 2; }
    }
  }
}

public class GlobalScript {
  public static int Answer() { return 42; }
}
