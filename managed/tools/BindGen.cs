// Generates the C++ side of the script API from the compiled Velmora.dll.
//
//   mono BindGen.exe Velmora.dll OUT_DIR
//
// Every internal call of the assembly (an extern member marked
// MethodImplOptions.InternalCall) is one binding. OUT_DIR receives
//   ScriptBindings.g.h    the declaration of the C++ function for each binding
//   ScriptBindings.g.cpp  a trampoline per binding, the registration of all of
//                         them, and the table of wrapper classes ([NativeClass])
//                         for the host's Wrap
// The runtime calls the trampoline, never the binding: it is noexcept, turns a
// C++ exception from the binding into a managed exception with its message
// (bridge/BindingBarrier.h), and in debug builds refuses a call made off the
// main thread.
// so the C# declaration is the only place a binding is described. Members the
// host cannot bind (overloaded externs, structs by value, generic or nested
// types) stop the build with a line naming the member.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text;

static class BindGen {
  static readonly Dictionary<string, string> Primitive = new Dictionary<string, string> {
    { "System.Void", "void" }, { "System.Boolean", "bool" }, { "System.Char", "char16_t" },
    { "System.SByte", "int8_t" }, { "System.Byte", "uint8_t" }, { "System.Int16", "int16_t" },
    { "System.UInt16", "uint16_t" }, { "System.Int32", "int32_t" }, { "System.UInt32", "uint32_t" },
    { "System.Int64", "int64_t" }, { "System.UInt64", "uint64_t" }, { "System.Single", "float" },
    { "System.Double", "double" }, { "System.IntPtr", "void*" },
  };
  // Value types that may cross by reference, and their engine counterparts.
  static readonly Dictionary<string, string> Structs = new Dictionary<string, string> {
    { "Velmora.Engine.Vector2", "Engine::Vector2" }, { "Velmora.Engine.Vector3", "Engine::Vector3" },
    { "Velmora.Engine.Color", "Engine::Color" }, { "Velmora.Engine.Quaternion", "Engine::Quaternion" },
  };

  static readonly List<string> errors = new List<string>();

  static int Main(string[] args) {
    if (args.Length != 2) {
      Console.Error.WriteLine("usage: BindGen.exe Velmora.dll OUT_DIR");
      return 2;
    }
    var assembly = Assembly.LoadFrom(args[0]);
    var types = assembly.GetTypes().OrderBy(t => t.FullName, StringComparer.Ordinal).ToList();

    var bindings = new List<Binding>();
    foreach (var type in types) {
      const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                               BindingFlags.Instance | BindingFlags.DeclaredOnly;
      var calls = type.GetMethods(all)
                      .Where(m => (m.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                      .OrderBy(m => m.MetadataToken).ToList();
      if (calls.Count == 0) continue;
      if (type.IsGenericType || type.IsNested) {
        Fail(type.FullName + ": internal calls must be declared on a plain top-level type");
        continue;
      }
      foreach (var group in calls.GroupBy(m => m.Name).Where(g => g.Count() > 1))
        Fail(type.FullName + "." + group.Key + ": overloaded internal calls; give each its own name");
      foreach (var method in calls) bindings.Add(Describe(type, method));
    }
    var wrappers = types.Select(t => new { Type = t, Native = NativeClassOf(t) })
                        .Where(w => w.Native != null)
                        .Select(w => new Wrapper { Type = w.Type, CppClass = w.Native[0], Header = w.Native[1] })
                        .ToList();

    if (errors.Count > 0) {
      foreach (var e in errors) Console.Error.WriteLine("BindGen: " + e);
      return 1;
    }
    Directory.CreateDirectory(args[1]);
    WriteIfChanged(Path.Combine(args[1], "ScriptBindings.g.h"), Header(bindings));
    WriteIfChanged(Path.Combine(args[1], "ScriptBindings.g.cpp"), Source(bindings, wrappers));
    Console.WriteLine("BindGen: " + bindings.Count + " bindings, " + wrappers.Count + " wrapper classes");
    return 0;
  }

  class Binding {
    public string MonoName;   // "Velmora.Engine.Object::IsAlive"
    public string CppName;    // "Velmora_Engine_Object_IsAlive"
    public string Signature;  // "bool Velmora_Engine_Object_IsAlive(int32_t id)"
    public string Result;     // "bool"
    public string Parameters; // "int32_t id"
    public string Arguments;  // "id"
    public string ScriptName; // "Velmora.Engine.Object.IsAlive", as messages name it
    public string Origin;     // the C# member, for the comment
  }

  class Wrapper {
    public Type Type;
    public string CppClass, Header;
  }

  static Binding Describe(Type type, MethodInfo method) {
    var parameters = new List<string>();
    var arguments = new List<string>();
    if (!method.IsStatic) {
      parameters.Add("MonoObject* self");
      arguments.Add("self");
    }
    foreach (var p in method.GetParameters()) {
      parameters.Add(CppType(p.ParameterType, type.FullName + "." + method.Name) + " " + SafeName(p.Name));
      arguments.Add(SafeName(p.Name));
    }
    string cppName = type.FullName.Replace('.', '_') + "_" + method.Name;
    string result = CppType(method.ReturnType, type.FullName + "." + method.Name);
    return new Binding {
      MonoName = type.FullName + "::" + method.Name,
      CppName = cppName,
      Signature = result + " " + cppName + "(" + string.Join(", ", parameters) + ")",
      Result = result,
      Parameters = string.Join(", ", parameters),
      Arguments = string.Join(", ", arguments),
      ScriptName = type.FullName + "." + method.Name,
      Origin = (method.IsStatic ? "static " : "") + Friendly(method.ReturnType) + " " + type.FullName + "." +
               method.Name + "(" + string.Join(", ", method.GetParameters().Select(p => Friendly(p.ParameterType))) + ")",
    };
  }

  static string CppType(Type t, string where) {
    if (t.IsByRef) {
      var element = t.GetElementType();
      string name;
      if (Structs.TryGetValue(element.FullName, out name)) return name + "*";
      if (Primitive.TryGetValue(element.FullName, out name) && name != "void") return name + "*";
      if (!element.IsValueType) return "MonoObject**";
      Fail(where + ": by-reference " + element.FullName + " has no engine counterpart");
      return "void*";
    }
    string primitive;
    if (Primitive.TryGetValue(t.FullName ?? "", out primitive)) return primitive;
    if (t.IsEnum) return "int32_t";
    if (t.IsValueType) {
      Fail(where + ": " + t.FullName + " by value; pass value types with ref or out");
      return "void";
    }
    return "MonoObject*";
  }

  static string Friendly(Type t) {
    return t.IsByRef ? "ref " + Friendly(t.GetElementType()) : t.Name;
  }

  static string SafeName(string name) {
    // C++ keywords a C# parameter may be named.
    string[] reserved = { "delete", "new", "default", "register", "template", "typename", "union", "auto" };
    return reserved.Contains(name) ? name + "_" : name;
  }

  static string[] NativeClassOf(Type t) {
    foreach (var a in t.GetCustomAttributesData()) {
      if (a.AttributeType.FullName != "Velmora.Engine.NativeClassAttribute") continue;
      return a.ConstructorArguments.Select(c => (string)c.Value).ToArray();
    }
    return null;
  }

  static int Depth(Type t) {
    int depth = 0;
    for (var b = t.BaseType; b != null; b = b.BaseType) depth++;
    return depth;
  }

  static string Header(List<Binding> bindings) {
    var s = new StringBuilder();
    s.Append("#pragma once\n// Generated from Velmora.dll by managed/tools/BindGen.cs; do not edit.\n");
    s.Append("// One function per internal call of the script API; each is defined in a\n");
    s.Append("// bridge/bindings/*Bindings.cpp file (bridge/ScriptApi.h explains the mapping).\n\n");
    s.Append("#include <cstdint>\n\n#include <mono/metadata/object-forward.h>\n\n#include \"engine/scene/Math.h\"\n\n");
    s.Append("namespace Bindings {\n\n");
    foreach (var b in bindings) s.Append("// ").Append(b.Origin).Append("\n").Append(b.Signature).Append(";\n");
    s.Append("\n}  // namespace Bindings\n");
    return s.ToString();
  }

  static string Source(List<Binding> bindings, List<Wrapper> wrappers) {
    var s = new StringBuilder();
    s.Append("// Generated from Velmora.dll by managed/tools/BindGen.cs; do not edit.\n");
    s.Append("#include \"ScriptBindings.g.h\"\n\n#include \"bridge/BindingBarrier.h\"\n");
    s.Append("#include \"bridge/ScriptApiTables.h\"\n");
    s.Append("#include \"engine/script/ScriptDomain.h\"\n");
    foreach (var h in wrappers.Select(w => w.Header).Distinct().OrderBy(h => h, StringComparer.Ordinal))
      s.Append("#include \"").Append(h).Append("\"\n");
    s.Append("\nnamespace Velmora::ScriptApi {\n\n");
    s.Append("namespace {\n\n");
    s.Append("// What the runtime calls: the binding behind the barrier.\n");
    foreach (var b in bindings) Trampoline(s, b);
    s.Append("}  // namespace\n\n");
    s.Append("void RegisterInternalCalls() {\n");
    foreach (var b in bindings)
      s.Append("  Engine::ScriptDomain::AddInternalCall(\"").Append(b.MonoName).Append("\", &")
       .Append(b.CppName).Append(");\n");
    s.Append("}\n\n");
    s.Append("// Deepest classes first, so the first match is the most derived wrapper.\n");
    s.Append("const std::vector<WrapperClass>& WrapperClasses() {\n");
    s.Append("  static const std::vector<WrapperClass> classes = {\n");
    foreach (var w in wrappers.OrderByDescending(w => Depth(w.Type)).ThenBy(w => w.Type.FullName, StringComparer.Ordinal))
      s.Append("      WrapperClass::Of<").Append(w.CppClass).Append(">(\"").Append(w.Type.Namespace).Append("\", \"")
       .Append(w.Type.Name).Append("\"),\n");
    s.Append("  };\n  return classes;\n}\n\n}  // namespace Velmora::ScriptApi\n");
    return s.ToString();
  }

  // A binding's trampoline, named as the binding (outside namespace Bindings).
  static void Trampoline(StringBuilder s, Binding b) {
    string failed = b.Result == "void" ? "return;" : "return {};";
    s.Append(b.Result).Append(" ").Append(b.CppName).Append("(").Append(b.Parameters).Append(") noexcept {\n");
    s.Append("  static constexpr const char* kName = \"").Append(b.ScriptName).Append("\";\n");
    s.Append("  if (!OnBindingThread(kName)) ").Append(failed).Append("\n");
    s.Append("  try {\n");
    s.Append("    return Bindings::").Append(b.CppName).Append("(").Append(b.Arguments).Append(");\n");
    s.Append("  } catch (...) {\n");
    s.Append("    RaiseCaughtException(kName);\n");
    s.Append("    ").Append(failed).Append("\n");
    s.Append("  }\n}\n\n");
  }

  static void WriteIfChanged(string path, string text) {
    if (File.Exists(path) && File.ReadAllText(path) == text) return;  // keeps the build from recompiling
    File.WriteAllText(path, text);
  }

  static void Fail(string message) { errors.Add(message); }
}
