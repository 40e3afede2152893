// Zip extraction in the script API (managed/Utils/ZipUtil.cs): the script's
// UnzipEnumerator steps a host UnzipEnumerator held for it (ScriptApi::Hold),
// which keeps its archive open between steps.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ScriptBindings.g.h"
#include "bridge/ScriptApi.h"
#include "engine/script/ScriptObject.h"
#include "update/UnzipEnumerator.h"

using Engine::ScriptObject;

namespace {

// The host's enumerator with the list its steps append to.
struct HeldUnzip {
  Velmora::Utils::UnzipEnumerator enumerator;
  std::vector<std::string> written;
  HeldUnzip() { enumerator.outputFiles = &written; }
};

}  // namespace

namespace Bindings {

int32_t Velmora_Utils_UnzipEnumerator_Create(MonoObject* owner) {
  return Velmora::ScriptApi::Hold(owner, std::make_shared<HeldUnzip>());
}

bool Velmora_Utils_UnzipEnumerator_Step(int32_t handle, MonoObject* filename, MonoObject* output,
                                        MonoObject* password, MonoObject** written, int32_t* index, int32_t* count,
                                        bool* completed) {
  *written = nullptr;
  auto* unzip = Velmora::ScriptApi::HeldOrRaise<HeldUnzip>(handle);
  if (!unzip) return false;
  // Read when the archive is opened, as the script's fields are.
  unzip->enumerator.filename = ScriptObject::ReadString(filename);
  unzip->enumerator.output = ScriptObject::ReadString(output);
  unzip->enumerator.password = ScriptObject::ReadString(password);
  unzip->written.clear();
  bool more = false;
  try {
    more = unzip->enumerator.MoveNext();
  } catch (const std::exception& error) {
    // The archive's and the file system's errors alike reach the script as I/O errors.
    Velmora::ScriptApi::RaiseInScript("System.IO.IOException", error.what());
  }
  if (!unzip->written.empty()) *written = ScriptObject::NewString(unzip->written.back());  // one file per step
  *index = unzip->enumerator.Index();
  *count = unzip->enumerator.Count();
  *completed = unzip->enumerator.IsCompleted();
  return more;
}

}  // namespace Bindings
