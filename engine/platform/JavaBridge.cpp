#include "engine/platform/JavaBridge.h"

#include <chrono>

#include <jni.h>
#include <mono/jit/jit.h>

#include "engine/platform/Settings.h"
#include "engine/platform/TextEncoding.h"
#include "engine/scene/Log.h"
#include "engine/script/ScriptDomain.h"

namespace Engine {
namespace {

JavaVM* theVm = nullptr;
std::optional<JavaError> startFailure;  // a JVM that failed to start is not tried again

JavaError BridgeError(std::string message) { return JavaError{std::move(message), {}}; }

// The calling thread's JNI environment (the main thread, attached when the JVM
// started, or now when someone else's JVM runs), or the error that prevents one.
JavaResult<JNIEnv*> Env() {
  JNIEnv* env = nullptr;
  jint status = theVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8);
  if (status == JNI_EDETACHED) status = theVm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
  if (status != JNI_OK || !env) {
    return BridgeError("this thread cannot be attached to the JVM (JNI answered " + std::to_string(status) + ")");
  }
  return env;
}

std::optional<JavaError> Start() {
  if (theVm) return std::nullopt;
  if (startFailure) return startFailure;
  jsize count = 0;
  if (JNI_GetCreatedJavaVMs(&theVm, 1, &count) == JNI_OK && count == 1) {
    Log::Info("Java bridge: using the JVM already running in this process");
    return std::nullopt;
  }
  theVm = nullptr;
  // Mono, started later, must pass faults outside managed code on to the JVM's
  // handlers (the JVM uses SIGSEGV for its own null checks and safepoints). A
  // runtime that already runs chains by itself: the JVM saves the handlers it
  // replaces. The flag only counts before Mono starts.
  if (!ScriptDomain::Get()) mono_set_signal_chaining(true);

  const std::string& classPath = Settings::Current().javaClassPath;
  std::string classPathOption = "-Djava.class.path=" + (classPath.empty() ? std::string(".") : classPath);
  JavaVMOption options[] = {
      {const_cast<char*>(classPathOption.c_str()), nullptr},
      {const_cast<char*>("-Xrs"), nullptr},  // SIGINT, SIGTERM, SIGHUP, SIGQUIT stay the host's
  };
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(std::size(options));
  args.options = options;
  args.ignoreUnrecognized = JNI_FALSE;
  JNIEnv* env = nullptr;
  const auto started = std::chrono::steady_clock::now();
  const jint status = JNI_CreateJavaVM(&theVm, reinterpret_cast<void**>(&env), &args);
  if (status != JNI_OK) {
    theVm = nullptr;
    startFailure = BridgeError("the JVM cannot start (JNI_CreateJavaVM answered " + std::to_string(status) + ")");
    Log::Error("Java bridge: " + startFailure->message);
    return startFailure;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  Log::InfoFormat("Java bridge: JVM started in {0:f1} ms, class path {1}", ms, classPathOption.substr(18));
  return std::nullopt;
}

std::string ReadString(JNIEnv* env, jstring text) {
  if (!text) return {};
  const jsize length = env->GetStringLength(text);
  const jchar* units = env->GetStringChars(text, nullptr);
  if (!units) return {};
  std::string utf8 = Utf16ToUtf8(std::span<const char16_t>(reinterpret_cast<const char16_t*>(units), length));
  env->ReleaseStringChars(text, units);
  return utf8;
}

// NewStringUTF takes JNI's modified UTF-8, which differs from UTF-8 beyond the
// basic plane and for NUL, so texts cross as UTF-16.
jstring NewString(JNIEnv* env, std::string_view utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

// Takes the pending Java exception, if any, as an error; none stays pending.
std::optional<JavaError> TakeException(JNIEnv* env) {
  jthrowable thrown = env->ExceptionOccurred();
  if (!thrown) return std::nullopt;
  env->ExceptionClear();
  JavaError error;
  jclass throwable = env->FindClass("java/lang/Throwable");
  jclass classClass = env->FindClass("java/lang/Class");
  jmethodID toString = throwable ? env->GetMethodID(throwable, "toString", "()Ljava/lang/String;") : nullptr;
  jmethodID getName = classClass ? env->GetMethodID(classClass, "getName", "()Ljava/lang/String;") : nullptr;
  if (toString && getName) {
    error.message = ReadString(env, static_cast<jstring>(env->CallObjectMethod(thrown, toString)));
    env->ExceptionClear();  // an exception from toString itself leaves the type name only
    jclass type = env->GetObjectClass(thrown);
    error.exceptionType = ReadString(env, static_cast<jstring>(env->CallObjectMethod(type, getName)));
    env->ExceptionClear();
  }
  if (error.exceptionType.empty()) error.exceptionType = "java.lang.Throwable";
  if (error.message.empty()) error.message = error.exceptionType;
  return error;
}

// Local references made inside a call are released when it ends. A frame the
// JVM could not make (out of memory) is false, and is not popped.
class LocalFrame {
 public:
  explicit LocalFrame(JNIEnv* env, jint capacity) : env_(env), pushed_(env_->PushLocalFrame(capacity) == JNI_OK) {}
  ~LocalFrame() {
    if (pushed_) env_->PopLocalFrame(nullptr);
  }
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;
  explicit operator bool() const { return pushed_; }

 private:
  JNIEnv* env_;
  bool pushed_;
};

JavaError NoFrame(JNIEnv* env) {
  if (auto thrown = TakeException(env)) return *thrown;
  return BridgeError("the JVM has no room for a call's local references");
}

}  // namespace

bool JavaBridge::IsStarted() { return theVm != nullptr; }

JavaResult<JavaClass> JavaBridge::FindClass(std::string_view name) {
  if (auto failure = Start()) return *failure;
  if (name.empty()) return BridgeError("no Java class name given");
  auto attached = Env();
  if (!attached) return attached.error();
  JNIEnv* env = attached.value();
  LocalFrame frame(env, 16);
  if (!frame) return NoFrame(env);
  std::string jniName(name);
  for (char& c : jniName) {
    if (c == '.') c = '/';
  }
  jclass found = env->FindClass(jniName.c_str());
  if (auto thrown = TakeException(env)) {
    return JavaError{"Java class " + std::string(name) + " cannot be loaded: " + thrown->message,
                     thrown->exceptionType};
  }
  if (!found) return BridgeError("Java class " + std::string(name) + " is not found");
  auto global = static_cast<jclass>(env->NewGlobalRef(found));
  std::shared_ptr<void> ref(global, [](void* ref) {
    if (!theVm) return;
    if (auto env = Env()) env.value()->DeleteGlobalRef(static_cast<jobject>(ref));
  });
  return JavaClass(std::move(ref), std::string(name));
}

JavaResult<std::string> JavaBridge::CallStatic(const JavaClass& javaClass, std::string_view method,
                                               std::span<const std::string> arguments) {
  if (!javaClass || !theVm) return BridgeError("no Java class to call " + std::string(method) + " on");
  auto attached = Env();
  if (!attached) return attached.error();
  JNIEnv* env = attached.value();
  LocalFrame frame(env, static_cast<jint>(arguments.size()) + 16);
  if (!frame) return NoFrame(env);
  const std::string where = javaClass.name() + "." + std::string(method);

  std::string signature = "(";
  for (size_t i = 0; i < arguments.size(); ++i) signature += "Ljava/lang/String;";
  signature += ")Ljava/lang/String;";
  const std::string methodName(method);
  auto type = static_cast<jclass>(javaClass.jniClass());
  jmethodID id = env->GetStaticMethodID(type, methodName.c_str(), signature.c_str());
  if (auto thrown = TakeException(env); thrown || !id) {
    return BridgeError("Java class " + javaClass.name() + " has no static method " + methodName + signature);
  }

  std::vector<jvalue> values(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    values[i].l = NewString(env, arguments[i]);
    if (auto thrown = TakeException(env)) return *thrown;  // out of memory
  }
  auto result = static_cast<jstring>(env->CallStaticObjectMethodA(type, id, values.data()));
  if (auto thrown = TakeException(env)) return *thrown;
  return ReadString(env, result);
}

}  // namespace Engine
