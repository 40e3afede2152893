#include "engine/web/WebService.h"

#include <curl/curl.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "engine/scene/Log.h"
#include "engine/scene/Time.h"
#include "engine/scene/World.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebTransfer.h"

namespace Engine {

namespace {
// How long the network thread sleeps when no socket has news and nobody wakes it.
constexpr int kIdleWaitMs = 1000;
}  // namespace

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
  if (!multi_) {
    Log::Error("WebService: libcurl could not create its multi handle");
    return;
  }
  std::thread([this] { Run(); }).detach();  // lives as long as the service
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

// ------------------------------------------------------------ main thread

void WebService::Post(Command command) {
  commands_.push_back(command);
  ++commandsPosted_;
  curl_multi_wakeup(multi_);
}

void WebService::Start(WebRequest& request) {
  EnsureHooked();
  if (!multi_) {
    request.Finish(WebRequestResult::ConnectionError, "Cannot start the transfer: libcurl has no multi handle");
    return;
  }
  active_.push_back(&request);
  {
    std::lock_guard guard(lock_);
    Post({CommandKind::Attach, &request, request.easyHandle()});
  }
  if (!inPump_ && request.transfer_->local) EndLocalFile(request);
}

void WebService::EndLocalFile(WebRequest& request) {
  const auto self = request.weak_from_this().lock();  // its callbacks may drop the owner's reference
  inPump_ = true;  // requests sent from its callbacks wait for the pump
  {
    std::unique_lock guard(lock_);
    commandsRun_.wait(guard, [&] {
      return std::any_of(finished_.begin(), finished_.end(),
                         [&](const Finished& done) { return done.request == &request; });
    });
  }
  if (Deliver(request)) {
    int curlCode = CURLE_OK;
    {
      std::lock_guard guard(lock_);
      const auto done = std::find_if(finished_.begin(), finished_.end(),
                                     [&](const Finished& entry) { return entry.request == &request; });
      curlCode = done->curlCode;
      finished_.erase(done);
    }
    std::erase(active_, &request);
    request.Complete(curlCode);
    request.ReleaseTransfer();
  } else {
    EndWithDelivery(request, CURLE_WRITE_ERROR);
  }
  inPump_ = false;
}

bool WebService::Stop(WebRequest& request) {
  const auto found = std::find(active_.begin(), active_.end(), &request);
  if (found == active_.end()) return delivering_ != &request;
  active_.erase(found);
  std::unique_lock guard(lock_);
  std::erase_if(finished_, [&](const Finished& done) { return done.request == &request; });
  const size_t pending = std::erase_if(commands_, [&](const Command& command) {
    return command.request == &request && command.kind == CommandKind::Attach;
  });
  if (pending == 0) {  // attached: wait until the network thread lets go of it
    Post({CommandKind::Detach, &request, request.easyHandle()});
    const uint64_t ticket = commandsPosted_;
    commandsRun_.wait(guard, [&] { return commandsDone_ >= ticket; });
    // It may have ended on its own meanwhile: that end is not reported.
    std::erase_if(finished_, [&](const Finished& done) { return done.request == &request; });
  }
  return delivering_ != &request;
}

bool WebService::Deliver(WebRequest& request) {
  WebRequest::Transfer& transfer = *request.transfer_;
  WebRequest::Transfer::Inbox inbox;
  bool resume = false;
  {
    std::lock_guard guard(lock_);
    std::swap(inbox.pieces, transfer.inbox.pieces);
    inbox.downTotal = transfer.inbox.downTotal;  // progress and length stay as reported
    inbox.upTotal = transfer.inbox.upTotal;
    inbox.upNow = transfer.inbox.upNow;
    inbox.announced = transfer.inbox.announced;
    inbox.filed = std::exchange(transfer.inbox.filed, 0);
    inbox.refused = std::exchange(transfer.inbox.refused, 0);
    transfer.inbox.bytes = 0;
    resume = std::exchange(transfer.paused, false);
  }
  delivering_ = &request;
  const bool going = WebRequestCallbacks::Deliver(request, inbox);
  delivering_ = nullptr;
  if (going && resume) {
    std::lock_guard guard(lock_);
    Post({CommandKind::Resume, &request, request.easyHandle()});
  }
  return going;
}

// After a delivery that returned false: the request has ended, or one of its
// callbacks failed and the transfer stops with that failure.
void WebService::EndWithDelivery(WebRequest& request, int curlCode) {
  if (request.result_ == WebRequestResult::InProgress) {
    Stop(request);
    request.Complete(curlCode);
  }
  request.ReleaseTransfer();
}

void WebService::AwaitLocalFiles() {
  std::unique_lock guard(lock_);
  commandsRun_.wait(guard, [&] {
    for (WebRequest* request : active_) {
      if (!request->transfer_->local) continue;
      const bool ended = std::any_of(finished_.begin(), finished_.end(),
                                     [&](const Finished& done) { return done.request == request; });
      if (!ended) return false;
    }
    return true;
  });
}

void WebService::Pump() {
  EnsureHooked();
  if (inPump_ || !multi_) return;
  inPump_ = true;

  // Requests stay alive until the end of the pump, so an owner that drops one
  // from a callback never destroys it while the pump works on it.
  std::vector<std::shared_ptr<WebRequest>> keep;
  keep.reserve(active_.size());
  for (WebRequest* request : active_) {
    if (auto strong = request->weak_from_this().lock()) keep.push_back(std::move(strong));
  }
  const auto running = [&](WebRequest* request) {
    return std::find(active_.begin(), active_.end(), request) != active_.end();
  };

  AwaitLocalFiles();

  // What arrived, in the order of the requests' start.
  for (const auto& request : keep) {
    if (running(request.get()) && !Deliver(*request)) EndWithDelivery(*request, CURLE_WRITE_ERROR);
  }

  // The transfers that ended, each after the last of its bytes.
  std::vector<Finished> finished;
  {
    std::lock_guard guard(lock_);
    finished = std::exchange(finished_, {});
  }
  for (const Finished& done : finished) {
    WebRequest* request = done.request;
    if (!running(request)) continue;
    if (!Deliver(*request)) {
      EndWithDelivery(*request, CURLE_WRITE_ERROR);
      continue;
    }
    std::erase(active_, request);
    request->Complete(done.curlCode);
    request->ReleaseTransfer();
  }

  // Time-outs, after the transfers had this frame's chance to finish.
  std::vector<WebRequest*> late;
  for (const auto& request : keep) {
    if (running(request.get()) && request->timeout > 0 && request->elapsed_ >= request->timeout)
      late.push_back(request.get());
  }
  for (WebRequest* request : late) {
    if (!running(request)) continue;
    Stop(*request);
    request->Finish(WebRequestResult::ConnectionError,
                    Format("Request timed out after {0} s ({1} bytes received)", request->timeout,
                           request->downloadedBytes()));
    request->ReleaseTransfer();
  }

  inPump_ = false;
  keep.clear();  // may destroy requests; their transfers are detached by now
}

// --------------------------------------------------------- network thread

// Outside the lock throughout: libcurl calls our callbacks from inside its
// steps (removing or resuming a transfer too), and they take the lock to fill
// a transfer's inbox.
void WebService::RunCommands(std::vector<Command> commands, std::vector<Finished>& ended) {
  for (const Command& command : commands) {
    CURL* easy = static_cast<CURL*>(command.easy);
    switch (command.kind) {
      case CommandKind::Attach: {
        const CURLMcode code = curl_multi_add_handle(multi_, easy);
        if (code != CURLM_OK) {
          WebRequest::Transfer& transfer = *command.request->transfer_;
          transfer.receiveResult = WebRequestResult::ConnectionError;
          transfer.receiveError = std::string("Cannot start the transfer: ") + curl_multi_strerror(code);
          ended.push_back({command.request, CURLE_FAILED_INIT});
        }
        break;
      }
      case CommandKind::Detach: curl_multi_remove_handle(multi_, easy); break;
      case CommandKind::Resume: curl_easy_pause(easy, CURLPAUSE_CONT); break;
    }
  }
}

void WebService::Run() {
  while (true) {
    std::vector<Command> commands;
    uint64_t ticket = 0;
    {
      std::lock_guard guard(lock_);
      commands = std::exchange(commands_, {});
      ticket = commandsPosted_;
    }
    std::vector<Finished> ended;
    RunCommands(std::move(commands), ended);
    int running = 0;
    curl_multi_perform(multi_, &running);  // its failures show in each transfer's result
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      char* owner = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
      const CURLcode result = message->data.result;
      curl_multi_remove_handle(multi_, message->easy_handle);  // `message` is gone after this
      ended.push_back({reinterpret_cast<WebRequest*>(owner), result});
    }
    {
      // The commands' and the transfers' ends show together: a Stop that
      // waited for its command finds any end of its request here.
      std::lock_guard guard(lock_);
      finished_.insert(finished_.end(), ended.begin(), ended.end());
      commandsDone_ = ticket;
      commandsRun_.notify_all();  // Stop, and a pump waiting for a local file (AwaitLocalFiles)
    }
    curl_multi_poll(multi_, nullptr, 0, kIdleWaitMs, nullptr);
  }
}

}  // namespace Engine
