// The network service of the script API: Network and NetWorkEncryption
// (managed/Network.cs). The service calls every callback through
// Chief::Invoke, so the script's delegates go to it as they are.
#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScriptBindings.g.h"
#include "bridge/ScriptApi.h"
#include "bridge/ScriptCallback.h"
#include "engine/assets/AssetStore.h"
#include "engine/render/Texture2D.h"
#include "engine/script/ScriptDomain.h"
#include "engine/script/ScriptObject.h"
#include "engine/web/WebRequest.h"
#include "net/NetWorkCertificateHandler.h"
#include "net/NetWorkEncryption.h"
#include "net/Network.h"

using Engine::ScriptObject;
using Velmora::Network;
using Velmora::ScriptCallback;
using Velmora::ScriptApi::LiveOrRaise;

namespace {

using Table = std::vector<std::vector<int32_t>>;

// An int[][] as the encoder's table; a null row is an empty one.
Table ReadTable(MonoObject* keys) {
  Table table;
  // A null outer array gives a table with no rows. Encode relies on this, since it passes its keys
  // on without a null check.
  if (!keys) return table;
  auto* rows = reinterpret_cast<MonoArray*>(keys);
  // Sizing the table first makes every row exist as an empty one, so a skipped null row does not
  // shift the rows after it. For {{1, 2}, null, {3}} the result has three rows of lengths 2, 0 and
  // 1.
  table.resize(mono_array_length(rows));
  for (size_t r = 0; r < table.size(); ++r) {
    auto* row = mono_array_get(rows, MonoArray*, r);
    if (!row) continue;
    // The elements of an int[] lie next to each other, so the address of element 0 and the length
    // are enough to copy a whole row. After assign the table no longer depends on the script's
    // array.
    const auto* values = reinterpret_cast<const int32_t*>(mono_array_addr_with_size(row, sizeof(int32_t), 0));
    table[r].assign(values, values + mono_array_length(row));
  }
  return table;
}

// Builds a script int[][] from a table, the reverse of ReadTable. A row that was null when read
// comes back as an array of length 0, because the table does not record the difference. Without a
// script domain there is nowhere to allocate, so the result is null.
MonoObject* NewTable(const Table& table) {
  Engine::ScriptDomain* domain = Engine::ScriptDomain::Get();
  if (!domain) return nullptr;
  // The element class of the outer array is int[] (rank 1 over Int32), not int. With the plain int
  // class the outer array would hold numbers and could not take the row references.
  MonoClass* intArray = mono_array_class_get(mono_get_int32_class(), 1);
  MonoArray* rows = mono_array_new(domain->get(), intArray, table.size());
  // `rows` is reachable from this frame's stack while the rows are made.
  for (size_t r = 0; r < table.size(); ++r) {
    MonoArray* row = mono_array_new(domain->get(), mono_get_int32_class(), table[r].size());
    for (size_t i = 0; i < table[r].size(); ++i) mono_array_set(row, int32_t, i, table[r][i]);
    // A row is a managed reference, so it is stored with the setref form, which tells the garbage
    // collector about it. The plain set above is enough for the integers.
    mono_array_setref(rows, r, row);
  }
  return reinterpret_cast<MonoObject*>(rows);
}

// Turns the out_of_range caught in Post and Encode into a script exception, so both report it in
// the same way. The C++ exception has to end in those functions, because their caller is managed
// code and cannot catch it.
void RaiseTableError(const std::out_of_range& error) {
  Velmora::ScriptApi::RaiseInScript("System.InvalidOperationException",
                                    std::string("NetWorkEncryption: ") + error.what());
}

// The engine's request for a script's WebRequest (managed/Engine/WebRequest.cs),
// exactly as the script built it; nullptr (and the script raised) for a method
// the engine cannot send.
std::shared_ptr<Engine::WebRequest> BuiltRequest(MonoObject* method, MonoObject* uri, MonoObject* body,
                                                 MonoObject* contentType, MonoObject* headers, int32_t timeout,
                                                 bool certificatePolicy) {
  const std::string verb = ScriptObject::ReadString(method);
  std::shared_ptr<Engine::WebRequest> request;
  // The comparison is exact and case-sensitive: "get" raises just as "PUT" does. A GET ignores
  // body and contentType, which only the POST branch reads.
  if (verb == "GET") {
    request = Engine::WebRequest::Get(ScriptObject::ReadString(uri));
  } else if (verb == "POST") {
    request = Engine::WebRequest::Post(ScriptObject::ReadString(uri), Velmora::ScriptApi::ReadByteArray(body),
                                       ScriptObject::ReadString(contentType));
  } else {
    Velmora::ScriptApi::RaiseInScript("System.ArgumentException", "a web request is a GET or a POST, not " + verb);
    return nullptr;
  }
  const std::vector<std::string> pairs = Velmora::ScriptApi::ReadStringArray(headers);
  // Headers arrive as one flat list of name, value, name, value. Testing i + 1 keeps the value
  // index in range and also handles an empty list without subtracting from an unsigned size. With
  // 5 strings the loop takes pairs 0-1 and 2-3 and leaves out the unpaired fifth.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) request->SetRequestHeader(pairs[i], pairs[i + 1]);
  // Negative timeouts are folded into 0, so the request holds either 0 or a positive number: -5
  // becomes 0 and 30 stays 30.
  request->timeout = timeout > 0 ? timeout : 0;
  // Init is given the request once its headers and timeout are set, and before Send or Load takes
  // it over.
  if (certificatePolicy) Velmora::NetWorkCertificateHandler::Init(*request);
  return request;
}

}  // namespace

namespace Bindings {

// --- Network ----------------------------------------------------------------------------

MonoObject* Velmora_Network_SharedNetwork() { return Velmora::ScriptApi::WrapRaw(&Network::SharedNetwork()); }

int32_t Velmora_Network_get_requestTimeout(MonoObject* self) {
  auto* network = LiveOrRaise<Network>(self, "Network");
  return network ? network->requestTimeout : 0;
}
void Velmora_Network_set_requestTimeout(MonoObject* self, int32_t value) {
  if (auto* network = LiveOrRaise<Network>(self, "Network")) network->requestTimeout = value;
}

// Null has two meanings here: the network handle did not resolve, or no encryption is set. An
// encryption whose table has no rows gives an array of length 0 instead.
MonoObject* Velmora_Network_GetEncryptionKeys(MonoObject* self) {
  auto* network = LiveOrRaise<Network>(self, "Network");
  return network && network->encryption ? NewTable(network->encryption->keys) : nullptr;
}
void Velmora_Network_SetEncryptionKeys(MonoObject* self, MonoObject* keys) {
  auto* network = LiveOrRaise<Network>(self, "Network");
  if (!network) return;
  if (!keys) {
    // Null keys remove the encryption altogether, while an empty int[][] installs one with an
    // empty table.
    network->encryption.reset();
    return;
  }
  // The new object is filled before it replaces the old one. Code that still shares the old
  // pointer keeps the old keys and does not see them change halfway.
  auto encryption = std::make_shared<Velmora::NetWorkEncryption>();
  encryption->keys = ReadTable(keys);
  network->encryption = std::move(encryption);
}

void Velmora_Network_Post(MonoObject* self, MonoObject* uri, MonoObject* postData, MonoObject* success,
                          MonoObject* fail, int32_t timeout, bool enableEncryption) {
  auto* network = LiveOrRaise<Network>(self, "Network");
  if (!network) return;
  // Covers only what is thrown while Post itself runs. An out_of_range raised later, after this
  // function has returned, would not pass through this catch.
  try {
    network->Post(ScriptObject::ReadString(uri), Velmora::ScriptApi::ReadOptionalString(postData),
                  ScriptCallback<void(const std::string&)>(success), ScriptCallback<void(const std::string&)>(fail),
                  timeout, enableEncryption);
  } catch (const std::out_of_range& error) {
    RaiseTableError(error);
  }
}
// Sends a request that the script put together itself. If BuiltRequest gives null, the script has
// already been raised, so nothing is sent and neither callback is used.
void Velmora_Network_SendBuilt(MonoObject* self, MonoObject* method, MonoObject* uri, MonoObject* body,
                               MonoObject* contentType, MonoObject* headers, int32_t timeout, bool certificatePolicy,
                               MonoObject* success, MonoObject* fail) {
  auto* network = LiveOrRaise<Network>(self, "Network");
  if (!network) return;
  if (auto request = BuiltRequest(method, uri, body, contentType, headers, timeout, certificatePolicy))
    network->Send(std::move(request), ScriptCallback<void(const std::string&)>(success),
                  ScriptCallback<void(const std::string&)>(fail));
}
// Takes the same path as SendBuilt, but the success callback receives the raw bytes instead of a
// string. Failures are still reported as a string.
void Velmora_Network_LoadBuilt(MonoObject* self, MonoObject* method, MonoObject* uri, MonoObject* body,
                               MonoObject* contentType, MonoObject* headers, int32_t timeout, bool certificatePolicy,
                               MonoObject* success, MonoObject* fail) {
  auto* network = LiveOrRaise<Network>(self, "Network");
  if (!network) return;
  if (auto request = BuiltRequest(method, uri, body, contentType, headers, timeout, certificatePolicy))
    network->Load(std::move(request), ScriptCallback<void(const std::vector<uint8_t>&)>(success),
                  ScriptCallback<void(const std::string&)>(fail));
}
void Velmora_Network_Load(MonoObject* self, MonoObject* uri, MonoObject* success, MonoObject* fail) {
  if (auto* network = LiveOrRaise<Network>(self, "Network"))
    network->Load(ScriptObject::ReadString(uri), ScriptCallback<void(const std::vector<uint8_t>&)>(success),
                  ScriptCallback<void(const std::string&)>(fail));
}
void Velmora_Network_LoadTexture(MonoObject* self, MonoObject* uri, MonoObject* success, MonoObject* fail) {
  auto* network = LiveOrRaise<Network>(self, "Network");
  if (!network) return;
  // Stays empty when the script gave no success callback, so LoadTexture gets an empty function
  // and not a wrapper around a callback that cannot be called. The lambda keeps its own copy of
  // the callback, so it does not depend on this frame.
  Network::TextureCallback received;
  if (auto callback = ScriptCallback<void(const std::shared_ptr<Engine::Texture2D>&)>(success))
    received = [callback](const std::shared_ptr<Engine::Texture2D>& texture) {
      // The script holds the texture by id: the store keeps it loaded.
      if (texture) Engine::AssetStore::Register(texture);
      // Called for a null texture too; only the registration is skipped then.
      callback(texture);
    };
  network->LoadTexture(ScriptObject::ReadString(uri), std::move(received),
                       ScriptCallback<void(const std::string&)>(fail));
}
void Velmora_Network_Upload(MonoObject* self, MonoObject* uri, MonoObject* file, MonoObject* success,
                            MonoObject* fail) {
  if (auto* network = LiveOrRaise<Network>(self, "Network"))
    network->Upload(ScriptObject::ReadString(uri), ScriptObject::ReadString(file),
                    ScriptCallback<void(const std::string&)>(success), ScriptCallback<void(const std::string&)>(fail));
}

// --- NetWorkEncryption --------------------------------------------------------------------

MonoObject* Velmora_NetWorkEncryption_Encode(MonoObject* keys, MonoObject* input) {
  if (!input) return nullptr;
  // The encoder is a local object, so the keys passed here have no effect on those set on the
  // network service.
  Velmora::NetWorkEncryption encryption;
  encryption.keys = ReadTable(keys);
  try {
    std::optional<std::vector<uint8_t>> body = encryption.GetBytes(ScriptObject::ReadString(input));
    // Null is returned when GetBytes gives no body. A body of zero bytes still counts as one and
    // goes to NewByteArray.
    return body ? Velmora::ScriptApi::NewByteArray(*body) : nullptr;
  } catch (const std::out_of_range& error) {
    RaiseTableError(error);
    return nullptr;
  }
}

}  // namespace Bindings
