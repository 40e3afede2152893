#pragma once
// The engine's Java interface: static Java methods with text arguments and a
// text result, called through JNI in a JVM that runs inside this process.
//
//   auto activity = JavaBridge::FindClass("com.example.game.MainActivity");
//   auto answer = JavaBridge::CallStatic(*activity, "call_by_game", {"Auto", tag});
//
// On Linux the JVM comes from the JDK the build found (libjvm). It starts on
// the first FindClass, never earlier, with Settings::Current().javaClassPath as
// its class path, and then lives as long as the process: a process can hold
// one JVM only, and cannot start another after destroying it. Setting the class
// path after the start has no effect. If a JVM already runs in the process
// (started by someone else), the bridge uses that one.
//
// The JVM is started with -Xrs so that it leaves SIGINT, SIGTERM, SIGHUP and
// SIGQUIT to the host; it still handles SIGSEGV for its own code (compiled null
// checks, safepoint polls), as the Mono script runtime (engine/script) does for
// managed code. The two run in one process in either start order, each passing
// a fault outside its own code to the handler it replaced: the JVM does so by
// itself; Mono only with signal chaining on, which the bridge turns on when it
// starts the JVM before Mono (without it, Mono aborts the process on the JVM's
// first compiled null check: "Got a SIGSEGV while executing native code").
//
// Under AddressSanitizer nothing needs setting: the JVM's handlers chain to
// ASan's like Mono's do, and LeakSanitizer is told (in ScriptDomain.cpp, the
// program's one suppressions list) that what libjvm allocates is the JVM's,
// which is never destroyed.
//
// Errors are values: a class or method that cannot be found, a JVM that cannot
// start and a Java exception (its toString(), e.g.
// "java.lang.IllegalStateException: refused") become a JavaError, and so do a
// thread the JVM refuses to attach and a JVM out of room for a call's local
// references; nothing Java throws ever crashes the host or stays pending. Texts
// are UTF-8 on this side and UTF-16 on the Java side; malformed UTF-8 reaches
// Java as U+FFFD. A null String result is the empty text.
//
// Main thread only: the JVM is attached to the thread that started it.

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/scene/Result.h"

namespace Engine {

struct JavaError {
  std::string message;        // "java.lang.IllegalStateException: refused: x", or the bridge's own text
  std::string exceptionType;  // "java.lang.IllegalStateException"; empty when the bridge found the error
};

// A Java call's value, or the error that prevented it.
template <class T>
using JavaResult = Result<T, JavaError>;

// A Java class found by FindClass; copies share one JNI global reference, which
// is released when the last copy goes. The empty handle is false.
class JavaClass {
 public:
  JavaClass() = default;
  explicit operator bool() const { return ref_ != nullptr; }
  const std::string& name() const { return name_; }  // as given to FindClass: "com.example.Main"
  void* jniClass() const { return ref_.get(); }        // the jclass, for JNI code of the engine

 private:
  friend class JavaBridge;
  JavaClass(std::shared_ptr<void> ref, std::string name) : ref_(std::move(ref)), name_(std::move(name)) {}
  std::shared_ptr<void> ref_;
  std::string name_;
};

class JavaBridge {
 public:
  JavaBridge() = delete;

  // Whether the JVM runs (it starts on the first FindClass).
  static bool IsStarted();

  // A class by its fully qualified name, dots or slashes ("com.example.Main").
  // Starts the JVM when it is not running. Errors: the JVM cannot start; no such
  // class on the class path; its static initialiser threw.
  static JavaResult<JavaClass> FindClass(std::string_view name);

  // Calls the public static method `method` of `javaClass` that takes
  // arguments.size() Strings and returns a String. Errors: no such method
  // (another signature does not count), an empty class, a Java exception.
  static JavaResult<std::string> CallStatic(const JavaClass& javaClass, std::string_view method,
                                            std::span<const std::string> arguments);
  static JavaResult<std::string> CallStatic(const JavaClass& javaClass, std::string_view method,
                                            std::initializer_list<std::string> arguments) {
    return CallStatic(javaClass, method, std::span<const std::string>(arguments.begin(), arguments.size()));
  }
};

}  // namespace Engine
