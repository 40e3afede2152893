#pragma once
// The host's one HTTP service: JSON posts, caller-built requests, byte and
// texture downloads and file uploads, each carried by a routine of this
// behaviour that reports exactly one outcome through a callback.
//
//   Network::SharedNetwork().Load(url,
//       [](const std::vector<uint8_t>& bytes) { ... },
//       [](const std::string& error) { ... });
//
// The shared instance lives on the scene object "Network", created on the first
// SharedNetwork() and marked to survive scene changes. When that object is
// destroyed, the next SharedNetwork() makes a fresh one (requestTimeout 60, no
// encoder). A Network placed in a scene by other means works the same but is
// not the shared instance. Each operation runs on the instance it is called on.
//
// Every operation returns at once. Its routine sends the request, waits for the
// engine to finish it, calls `success` or `fail` (never both, never twice, never
// inside the call that started it) through Chief::Invoke, so an error raised by
// a callback is logged and swallowed, then releases the request. Failed means a
// transport failure (refused, unknown host, time-out, certificate refused, a
// texture body that is not an image) or an HTTP error status; `fail` gets the web
// request's own error text. Empty callbacks are simply not called. Requests in
// flight have no limit and no order: callbacks come as requests finish. A
// request still in flight when its Network is destroyed or deactivated is
// dropped with its routine and reports nothing.
//
// What each request carries (time-out in seconds; policy = NetWorkCertificateHandler::Init,
// which only acts on "https" URLs):
//   Post          timeout > 0 ? timeout : requestTimeout     policy
//   Load(uri)     requestTimeout and policy when uri begins with "http" (case-
//                 sensitive: "HTTP://", plain paths and file: URLs get neither)
//   LoadTexture   no time-out                                 policy
//   Upload        requestTimeout                              policy
//   Send, Load(request)   the caller's request exactly as built
//
// Log lines (warnings where marked, information otherwise):
//   Send / Post   warning "[Network] Send() ---> <error>"
//   Load          "[Network] Load(<url>) ...", then "[Network] Load(<url>) ---> Success!
//                 DataLength: <bytes>" or warning "[Network] Load(<url>) ---> Error! <error>"
//   LoadTexture   "[Network] LoadTexture(<uri>) ...", then "[Network] LoadTexture(<url>) --->
//                 Success! Texture: <instance id>" or warning "[Network] LoadTexture(<uri>) ---> Error! <error>"
//   Upload        warning "[Network] Upload(<uri>) ---> Error! <error>"
// <url> is the request's URL as sent (a plain path shows as its file: URL), <uri>
// the caller's text. Send and Upload log nothing on start or success.
//
// Upload of a file that cannot be read sends nothing: on the next frame it logs
// its warning and calls `fail` with "Cannot read the file <path>".
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Object.h"
#include "engine/scene/Routine.h"
#include "net/NetWorkEncryption.h"

namespace Engine {
class Texture2D;
class WebRequest;
template <class T>
class TypeBinder;
}  // namespace Engine

namespace Velmora {

class Network : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Network";
  static void Bind(Engine::TypeBinder<Network>& type);  // requestTimeout

  using TextCallback = std::function<void(const std::string&)>;                            // response or error text
  using BytesCallback = std::function<void(const std::vector<uint8_t>&)>;                  // response bytes
  using TextureCallback = std::function<void(const std::shared_ptr<Engine::Texture2D>&)>;  // the receiver's texture

  // The shared instance, created first when there is none (or its object was destroyed).
  static Network& SharedNetwork();

  // Encodes Post bodies that ask for it; empty: posts always go out as plain UTF-8.
  std::shared_ptr<NetWorkEncryption> encryption;
  // Seconds; the time-out of Post (when it gives none), Load of an "http" URI and Upload.
  int32_t requestTimeout = 60;

  // POST to `uri`. With postData: its UTF-8 bytes (or encryption->GetBytes(*postData)
  // when enableEncryption and an encoder is set; an encoder's nullopt is an empty
  // body) with "Content-Type: application/json". Without postData (nullopt): an
  // empty application/x-www-form-urlencoded form. Reports the response text.
  // An encoder's table error (std::out_of_range) is thrown from here; nothing is sent.
  void Post(const std::string& uri, const std::optional<std::string>& postData, TextCallback success,
            TextCallback fail, int32_t timeout = 0, bool enableEncryption = false);
  // Sends a request built by the caller, unchanged (one already sent is just
  // awaited), and reports the response text.
  void Send(std::shared_ptr<Engine::WebRequest> request, TextCallback success, TextCallback fail);
  // GET of `uri` (a URL or a local path); reports the response bytes.
  void Load(const std::string& uri, BytesCallback success, TextCallback fail);
  // As Send, reporting the response bytes.
  void Load(std::shared_ptr<Engine::WebRequest> request, BytesCallback success, TextCallback fail);
  // GET of `uri` decoded (PNG or JPEG) into a readable texture.
  void LoadTexture(const std::string& uri, TextureCallback success, TextCallback fail);
  // Multipart POST of the local `file` as the one section "file", with its bare
  // file name and a content type by its extension (exactly ".jpg": image/jpeg,
  // exactly ".png": image/png, else application/octet-stream). Reports the response text.
  void Upload(const std::string& uri, const std::string& file, TextCallback success, TextCallback fail);

 private:
  // The routines behind the operations; they own their arguments.
  Engine::Routine SendRequest(std::shared_ptr<Engine::WebRequest> request, TextCallback success, TextCallback fail);
  Engine::Routine LoadRequest(std::shared_ptr<Engine::WebRequest> request, BytesCallback success, TextCallback fail);
  Engine::Routine LoadTextureRequest(std::string uri, TextureCallback success, TextCallback fail);
  Engine::Routine UploadRequest(std::string uri, std::string file, TextCallback success, TextCallback fail);
};

}  // namespace Velmora
