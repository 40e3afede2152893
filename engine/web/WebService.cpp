#include "engine/web/WebService.h"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <utility>

#include "engine/scene/Log.h"
#include "engine/scene/Time.h"
#include "engine/scene/World.h"
#include "engine/web/WebRequest.h"

namespace Engine {

// Lives inside the world's hook; when the world drops the hook (World::Reset),
// the service learns that it must hook into the next world.
struct WebService::HookToken {
  WebService* service;
  ~HookToken() { service->hooked_ = false; }
};

WebService& WebService::Get() {
  static WebService* service = new WebService();  // never destroyed, see the header
  return *service;
}

WebService::WebService() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  if (!multi_) Log::Error("WebService: libcurl could not create its multi handle");
}

void WebService::EnsureHooked() {
  if (hooked_) return;
  hooked_ = true;
  std::shared_ptr<HookToken> token(new HookToken{this});  // no temporary token: its end would unhook
  World::Get().AddFrameHook(FramePhase::BeforeUpdate,
                            [this, token] { FramePump(Time::deltaTime()); });
}

void WebService::FramePump(double deltaTime) {
  for (WebRequest* request : active_) request->elapsed_ += deltaTime;
  Pump();
}

void WebService::Start(WebRequest& request) {
  EnsureHooked();
  active_.push_back(&request);
  if (inPump_) {
    waiting_.push_back(&request);
  } else {
    Attach(request);
  }
}

void WebService::Attach(WebRequest& request) {
  const CURLMcode code =
      multi_ ? curl_multi_add_handle(multi_, request.easyHandle()) : CURLM_BAD_HANDLE;
  if (code != CURLM_OK) {
    std::erase(active_, &request);
    request.Finish(WebRequestResult::ConnectionError,
                   std::string("Cannot start the transfer: ") + curl_multi_strerror(code));
  }
}

bool WebService::Stop(WebRequest& request) {
  const auto found = std::find(active_.begin(), active_.end(), &request);
  if (found == active_.end()) return true;
  active_.erase(found);
  if (std::erase(waiting_, &request) > 0) return true;  // never attached
  if (inPerform_) {
    detachAfterPerform_.push_back(&request);
    return false;
  }
  curl_multi_remove_handle(multi_, request.easyHandle());
  return true;
}

void WebService::Perform() {
  int running = 0;
  inPerform_ = true;
  const CURLMcode code = curl_multi_perform(multi_, &running);
  inPerform_ = false;
  if (code != CURLM_OK) Log::ErrorFormat("WebService: {0}", curl_multi_strerror(code));
  for (WebRequest* request : std::exchange(detachAfterPerform_, {})) {
    curl_multi_remove_handle(multi_, request->easyHandle());
    request->ReleaseTransfer();
  }

  // Collect first: outcomes run callbacks, which may start or stop other requests.
  std::vector<std::pair<WebRequest*, CURLcode>> finished;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    char* owner = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
    finished.emplace_back(reinterpret_cast<WebRequest*>(owner), message->data.result);
  }
  for (auto [request, result] : finished) {
    if (std::find(active_.begin(), active_.end(), request) == active_.end()) continue;
    Stop(*request);
    request->Complete(result);
    request->ReleaseTransfer();
  }
}

void WebService::Pump() {
  EnsureHooked();
  if (inPump_ || !multi_) return;
  inPump_ = true;

  // Requests stay alive until the end of the pump, so an owner that drops one
  // from a callback never destroys it in the middle of libcurl's work.
  std::vector<std::shared_ptr<WebRequest>> keep;
  keep.reserve(active_.size());
  for (WebRequest* request : active_) {
    if (auto strong = request->weak_from_this().lock()) keep.push_back(std::move(strong));
  }

  if (!active_.empty()) {
    // One step reads what the sockets hold now; while one has more ready and the
    // budget lasts, step again, so that a fast transfer is not held to one step
    // per frame. Never waits for data that has not arrived.
    const auto deadline = std::chrono::steady_clock::now() + kPumpBudget;
    while (true) {
      Perform();
      if (active_.empty() || std::chrono::steady_clock::now() >= deadline) break;
      int ready = 0;
      if (curl_multi_wait(multi_, nullptr, 0, 0, &ready) != CURLM_OK || ready == 0) break;
    }

    // Time-outs, after the transfers had this frame's chance to finish.
    std::vector<WebRequest*> late;
    for (WebRequest* request : active_) {
      if (request->timeout > 0 && request->elapsed_ >= request->timeout) late.push_back(request);
    }
    for (WebRequest* request : late) {
      if (std::find(active_.begin(), active_.end(), request) == active_.end()) continue;
      Stop(*request);
      request->Finish(WebRequestResult::ConnectionError,
                      Format("Request timed out after {0} s ({1} bytes received)",
                             request->timeout, request->downloadedBytes()));
      request->ReleaseTransfer();
    }
  }

  inPump_ = false;
  while (!waiting_.empty()) {  // one at a time: an Attach that fails runs callbacks
    WebRequest* request = waiting_.front();
    waiting_.erase(waiting_.begin());
    Attach(*request);
  }
  keep.clear();  // may destroy requests; their transfers are detached by now
}

}  // namespace Engine
