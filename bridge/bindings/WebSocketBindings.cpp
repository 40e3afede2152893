// The script's web sockets (managed/WebSockets/WebSocket.cs): each opened
// script socket is an engine socket held under a handle (ScriptApi::Hold).
// Its events call the script's callbacks through Chief::Invoke, so one that
// throws is logged and the socket goes on. The callbacks are read from the
// script object's fields when each event is delivered, and the host holds the
// script object from Open until the socket has closed, so a socket whose
// callbacks may still come is never collected; afterwards the collector may
// take it, and its engine socket goes with it.
#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/object.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScriptBindings.g.h"
#include "base/Chief.h"
#include "bridge/ScriptApi.h"
#include "bridge/ScriptCallback.h"
#include "engine/script/ScriptObject.h"
#include "engine/web/WebSocket.h"

using Engine::ScriptObject;
using Velmora::Chief;
using Velmora::ScriptCallback;

namespace {

// The script's socket as the first argument of every callback; error lines
// name it as its ToString does.
struct ManagedSocket {
  ScriptObject object;
  std::string url;
};
std::string InvokeArgumentText(const ManagedSocket& socket) { return "WebSocket(" + socket.url + ")"; }

struct ScriptWebSocket {
  std::shared_ptr<Engine::WebSocket> socket;
  ManagedSocket self;  // held from Open until closed
  const Engine::WebSocketMessage* delivering = nullptr;
};

// The delegate in the named field of the script's socket, or nullptr.
MonoObject* CallbackField(const ScriptObject& object, const char* name) {
  MonoObject* raw = object.get();
  if (!raw) return nullptr;
  MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(raw), name);
  MonoObject* value = nullptr;
  if (field) mono_field_get_value(raw, field, &value);
  return value;
}

void WireCallbacks(const std::shared_ptr<ScriptWebSocket>& entry) {
  std::weak_ptr<ScriptWebSocket> weak = entry;  // the entry owns the socket, which owns these
  Engine::WebSocket& socket = *entry->socket;
  socket.onOpen = [weak](Engine::WebSocket&) {
    const auto held = weak.lock();
    if (!held) return;
    auto call = ScriptCallback<void(ScriptObject)>(CallbackField(held->self.object, "OnOpen"));
    if (!call) return;
    Chief::Invoke(std::function<void(const ManagedSocket&)>([&](const ManagedSocket& s) { call(s.object); }),
                  held->self);
  };
  socket.onMessage = [weak](Engine::WebSocket&, const Engine::WebSocketMessage& message) {
    const auto held = weak.lock();
    if (!held) return;
    auto call = ScriptCallback<void(ScriptObject, const std::string&)>(CallbackField(held->self.object, "OnMessage"));
    if (!call) return;
    held->delivering = &message;
    Chief::Invoke(std::function<void(const ManagedSocket&, const std::string&)>(
                      [&](const ManagedSocket& s, const std::string& text) { call(s.object, text); }),
                  held->self, message.Text());
    held->delivering = nullptr;
  };
  socket.onError = [weak](Engine::WebSocket&, const std::string& error) {
    const auto held = weak.lock();
    if (!held) return;
    auto call = ScriptCallback<void(ScriptObject, ScriptObject)>(CallbackField(held->self.object, "OnError"));
    if (!call) return;
    Chief::Invoke(std::function<void(const ManagedSocket&, const std::string&)>(
                      [&](const ManagedSocket& s, const std::string& text) {
                        ScriptObject exception(reinterpret_cast<MonoObject*>(
                            mono_exception_from_name_msg(mono_get_corlib(), "System", "Exception", text.c_str())));
                        call(s.object, exception);
                      }),
                  held->self, error);
  };
  socket.onClosed = [weak](Engine::WebSocket&, uint16_t code, const std::string& reason) {
    const auto held = weak.lock();
    if (!held) return;
    const ManagedSocket self = std::exchange(held->self, {ScriptObject(), held->self.url});  // collectable after this
    auto call = ScriptCallback<void(ScriptObject, uint16_t, const std::string&)>(CallbackField(self.object, "OnClosed"));
    if (!call) return;
    Chief::Invoke(std::function<void(const ManagedSocket&, uint16_t, const std::string&)>(
                      [&](const ManagedSocket& s, uint16_t c, const std::string& r) { call(s.object, c, r); }),
                  self, code, reason);
  };
}

}  // namespace

namespace Bindings {

int32_t Velmora_WebSockets_WebSocket_OpenSocket(MonoObject* self, MonoObject* url, MonoObject* headers,
                                                int32_t timeout, int32_t pingInterval, MonoObject* owner) {
  Engine::Object* ownerObject = owner ? Velmora::ScriptApi::UnwrapObject(owner) : nullptr;
  if (owner && !ownerObject) {
    Velmora::ScriptApi::RaiseInScript("System.ArgumentException", "the owner of the web socket has been destroyed");
    return 0;
  }
  auto entry = std::make_shared<ScriptWebSocket>();
  entry->self = {ScriptObject(self), ScriptObject::ReadString(url)};
  entry->socket = Engine::WebSocket::Create(entry->self.url);
  Engine::WebSocket& socket = *entry->socket;
  const std::vector<std::string> pairs = Velmora::ScriptApi::ReadStringArray(headers);
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) socket.SetRequestHeader(pairs[i], pairs[i + 1]);
  socket.timeout = std::max(timeout, 0);
  socket.pingInterval = std::max(pingInterval, 0);
  socket.owner = ownerObject;
  WireCallbacks(entry);
  const int32_t handle = Velmora::ScriptApi::Hold(self, entry);
  socket.Open();
  return handle;
}

bool Velmora_WebSockets_WebSocket_SendText(int32_t handle, MonoObject* message) {
  auto* entry = Velmora::ScriptApi::HeldOrRaise<ScriptWebSocket>(handle);
  return entry && entry->socket->Send(ScriptObject::ReadString(message));
}

bool Velmora_WebSockets_WebSocket_SendBytes(int32_t handle, MonoObject* message) {
  auto* entry = Velmora::ScriptApi::HeldOrRaise<ScriptWebSocket>(handle);
  if (!entry) return false;
  const std::vector<uint8_t> bytes = Velmora::ScriptApi::ReadByteArray(message);
  return entry->socket->Send(std::span<const uint8_t>(bytes));
}

void Velmora_WebSockets_WebSocket_CloseSocket(int32_t handle, uint16_t code, MonoObject* reason) {
  if (auto* entry = Velmora::ScriptApi::HeldOrRaise<ScriptWebSocket>(handle))
    entry->socket->Close(code, ScriptObject::ReadString(reason));
}

int32_t Velmora_WebSockets_WebSocket_StateOf(int32_t handle) {
  auto* entry = Velmora::ScriptApi::HeldOrRaise<ScriptWebSocket>(handle);
  return entry ? static_cast<int32_t>(entry->socket->state()) : 0;
}

MonoObject* Velmora_WebSockets_WebSocket_ErrorOf(int32_t handle) {
  auto* entry = Velmora::ScriptApi::HeldOrRaise<ScriptWebSocket>(handle);
  return entry ? ScriptObject::NewString(entry->socket->error()) : nullptr;
}

MonoObject* Velmora_WebSockets_WebSocket_MessageBytesOf(int32_t handle) {
  auto* entry = Velmora::ScriptApi::HeldOrRaise<ScriptWebSocket>(handle);
  if (!entry || !entry->delivering || !entry->delivering->binary) return nullptr;
  return Velmora::ScriptApi::NewByteArray(entry->delivering->data);
}

}  // namespace Bindings
