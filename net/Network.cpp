/*
 * Runs HTTP operations as routines and reports their outcome through callbacks. Post and Load
 * build a request, or take the caller's as Send does, and hand it with the callbacks to a private
 * routine; LoadTexture and Upload leave the building to their routine. The routines wait in
 * SendAndWait, then branch on Failed and pass either the result or the error text to
 * Chief::Invoke. Time-out and certificate handler have to be on the request before its routine
 * sends it.
 */
#include "net/Network.h"

#include <filesystem>
#include <utility>

#include "base/Chief.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/HostState.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/web/WebRequest.h"
#include "net/NetWorkCertificateHandler.h"

namespace Velmora {

namespace {

using Engine::WebRequest;

// Sends `request` (unless the caller already did) and waits for its outcome. An
// outcome reached inside Send itself (an empty URL) still arrives on a later
// frame, so no callback ever runs inside the operation that started it.
Engine::Routine SendAndWait(std::shared_ptr<WebRequest> request) {
  // The shared_ptr parameter is stored in the coroutine frame, so the request stays alive while
  // this routine is suspended.
  if (!request->isSent() && !request->isDone()) request->Send();
  if (request->isDone()) {
    co_await Engine::NextFrame{};
  } else {
    co_await request;
  }
}

// Anything but Success counts as failure, so the answer has a meaning only after SendAndWait has
// finished.
bool Failed(const WebRequest& request) { return request.result() != Engine::WebRequestResult::Success; }

// The failure path of every operation: the warning `line` + error, then `fail` with the error.
void ReportFailure(const Network::TextCallback& fail, const std::string& line, const std::string& error) {
  Engine::Log::Warning(line + error);
  Chief::Invoke(fail, error);
}

constexpr const char* kNoRequest = "No web request was given";

// The network service's static state.
struct NetworkState {
  Engine::Ref<Network> inst;  // the shared instance
};

// The match is exact and includes the dot: ".JPG" and ".jpeg" both end up as
// application/octet-stream.
std::string ContentTypeOf(const std::string& extension) {
  if (extension == ".jpg") return "image/jpeg";
  if (extension == ".png") return "image/png";
  return "application/octet-stream";
}

}  // namespace

void Network::Bind(Engine::TypeBinder<Network>& type) { type.Field("requestTimeout", &Network::requestTimeout); }

Network& Network::SharedNetwork() {
  // A reference into the host's record, not a copy, so the assignment below is what later calls
  // find.
  Engine::Ref<Network>& inst = Engine::HostState::Record<NetworkState>().inst;
  if (!inst) {
    Engine::SceneObject& object = Engine::SceneObject::Create("Network");
    Network& network = object.AddBehaviour<Network>();
    inst = &network;
    object.DontDestroyOnLoad();
  }
  return *inst;
}

// --- Operations ---------------------------------------------------------------

void Network::Post(const std::string& uri, const std::optional<std::string>& postData, TextCallback success,
                   TextCallback fail, int32_t timeout, bool enableEncryption) {
  std::shared_ptr<WebRequest> request;
  // No data and empty data differ: nullopt posts an empty form, while "" posts an empty body
  // marked as JSON.
  if (postData) {
    std::vector<uint8_t> body;
    if (enableEncryption && encryption) {
      // An exception from GetBytes leaves Post before a request exists or a routine starts, so
      // neither callback runs.
      body = encryption->GetBytes(*postData).value_or(std::vector<uint8_t>{});
    } else {
      body.assign(postData->begin(), postData->end());  // already UTF-8, no byte-order mark
    }
    request = WebRequest::Post(uri, std::move(body), "application/json");
  } else {
    request = WebRequest::PostForm(uri, {});
  }
  // Zero and negative values mean "not given": 5 stays 5, while 0 becomes 60 when requestTimeout
  // has its default.
  request->timeout = timeout > 0 ? timeout : requestTimeout;
  // Has to precede the next statement, which moves the request away and starts the routine that
  // sends it.
  NetWorkCertificateHandler::Init(*request);
  StartRoutine(SendRequest(std::move(request), std::move(success), std::move(fail)));
}

void Network::Send(std::shared_ptr<WebRequest> request, TextCallback success, TextCallback fail) {
  StartRoutine(SendRequest(std::move(request), std::move(success), std::move(fail)));
}

void Network::Load(const std::string& uri, BytesCallback success, TextCallback fail) {
  auto request = WebRequest::Get(uri);
  if (uri.starts_with("http")) {
    request->timeout = requestTimeout;
    NetWorkCertificateHandler::Init(*request);
  }
  StartRoutine(LoadRequest(std::move(request), std::move(success), std::move(fail)));
}

void Network::Load(std::shared_ptr<WebRequest> request, BytesCallback success, TextCallback fail) {
  StartRoutine(LoadRequest(std::move(request), std::move(success), std::move(fail)));
}

void Network::LoadTexture(const std::string& uri, TextureCallback success, TextCallback fail) {
  StartRoutine(LoadTextureRequest(uri, std::move(success), std::move(fail)));
}

void Network::Upload(const std::string& uri, const std::string& file, TextCallback success, TextCallback fail) {
  StartRoutine(UploadRequest(uri, file, std::move(success), std::move(fail)));
}

// --- Routines -----------------------------------------------------------------

Engine::Routine Network::SendRequest(std::shared_ptr<WebRequest> request, TextCallback success, TextCallback fail) {
  // A null request is accepted by Send and Load and reported here. The wait of one frame keeps
  // `fail` from running inside the call that started the operation.
  if (!request) {
    co_await Engine::NextFrame{};
    ReportFailure(fail, "[Network] Send() ---> ", kNoRequest);
    co_return;
  }
  co_await SendAndWait(request);
  if (Failed(*request)) {
    ReportFailure(fail, "[Network] Send() ---> ", request->error());
  } else {
    Chief::Invoke(success, std::string(request->text()));
  }
  // Gives up this routine's share as soon as the callback has returned, instead of when the
  // coroutine frame is destroyed.
  request.reset();
}

Engine::Routine Network::LoadRequest(std::shared_ptr<WebRequest> request, BytesCallback success, TextCallback fail) {
  if (!request) {
    co_await Engine::NextFrame{};
    ReportFailure(fail, "[Network] Load() ---> Error! ", kNoRequest);
    co_return;
  }
  // Taken once before sending, so the start line and the outcome line of one load show the same
  // text.
  const std::string url = request->url();
  Engine::Log::InfoFormat("[Network] Load({0}) ...", url);
  co_await SendAndWait(request);
  if (Failed(*request)) {
    ReportFailure(fail, "[Network] Load(" + url + ") ---> Error! ", request->error());
  } else {
    const std::vector<uint8_t> bytes(request->bytes().begin(), request->bytes().end());
    Engine::Log::InfoFormat("[Network] Load({0}) ---> Success! DataLength: {1}", url, bytes.size());
    Chief::Invoke(success, bytes);
  }
  request.reset();
}

// `uri` is a by-value parameter and therefore lives in the coroutine frame. A reference to the
// caller's string could dangle after the first suspension, and the text is still needed for the
// failure line.
Engine::Routine Network::LoadTextureRequest(std::string uri, TextureCallback success, TextCallback fail) {
  Engine::Log::InfoFormat("[Network] LoadTexture({0}) ...", uri);
  auto request = WebRequest::GetTexture(uri);  // decoded into a readable RGBA32 texture
  NetWorkCertificateHandler::Init(*request);
  co_await SendAndWait(request);
  if (Failed(*request)) {
    ReportFailure(fail, "[Network] LoadTexture(" + uri + ") ---> Error! ", request->error());
  } else {
    // A success without a texture is not turned into a failure: the log shows 0 and the callback
    // receives the null pointer, so receivers have to test it.
    std::shared_ptr<Engine::Texture2D> texture = request->texture();
    Engine::Log::InfoFormat("[Network] LoadTexture({0}) ---> Success! Texture: {1}", request->url(),
                            texture ? texture->GetInstanceID() : 0);
    Chief::Invoke(success, texture);
  }
  request.reset();  // the texture belongs to the receiver alone
}

Engine::Routine Network::UploadRequest(std::string uri, std::string file, TextCallback success, TextCallback fail) {
  // The file is read whole before the routine first suspends. Its bytes are then moved into the
  // section, and `bytes` must not be used after that.
  std::optional<std::vector<uint8_t>> bytes = Engine::ReadWholeFile(file);
  if (!bytes) {
    co_await Engine::NextFrame{};
    ReportFailure(fail, "[Network] Upload(" + uri + ") ---> Error! ", "Cannot read the file " + file);
    co_return;
  }
  const std::string fileName = std::filesystem::path(file).filename().string();
  // The last dot counts and stays in the extension, as ContentTypeOf expects: "a.b.png" gives
  // ".png", and "README" gives an empty text and so the general type.
  const size_t dot = fileName.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);

  std::vector<Engine::MultipartSection> sections;
  sections.push_back(Engine::MultipartSection::File("file", fileName, ContentTypeOf(extension), std::move(*bytes)));
  auto request = WebRequest::PostMultipart(uri, std::move(sections));
  request->timeout = requestTimeout;
  NetWorkCertificateHandler::Init(*request);
  co_await SendAndWait(request);
  if (Failed(*request)) {
    ReportFailure(fail, "[Network] Upload(" + uri + ") ---> Error! ", request->error());
  } else {
    Chief::Invoke(success, std::string(request->text()));
  }
  request.reset();
}

}  // namespace Velmora
