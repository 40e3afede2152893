// Marks a wrapper class with the C++ class it stands for, so the host can wrap
// an engine object in the most derived class that fits it.
using System;

namespace Velmora.Engine {
  [AttributeUsage(AttributeTargets.Class, Inherited = false)]
  public sealed class NativeClassAttribute : Attribute {
    public NativeClassAttribute(string cppClass, string header) {
      CppClass = cppClass;
      Header = header;
    }
    public string CppClass { get; private set; }  // "Engine::SceneObject"
    public string Header { get; private set; }    // "engine/scene/SceneObject.h"
  }
}
