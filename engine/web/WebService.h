#pragma once
// The engine's web service: the one libcurl multi handle that every WebRequest
// runs on, driven by a network thread of its own.
//
// The network thread does the socket work: it attaches a request's transfer
// as soon as Send asks for it (waking the thread with curl_multi_wakeup, so a
// request sent in a frame is on the wire in that frame), runs libcurl's steps
// as data arrives, and collects finished transfers. A file download's body is
// written to its file, and the digests its request asked for are computed,
// right there as it arrives (WebTransfer.h), so those bytes never wait for a
// frame and never cost the main thread. What the main thread must see (header
// lines, body chunks for memory or onData, the count of bytes written,
// progress, the end) waits in the transfer's inbox until the main thread takes it.
//
// The main thread takes it once per frame, in a before-update hook of the
// current World, or when Pump() is called directly: the header lines and body
// chunks go through the request as they arrived (onData, then the download
// handler), then the outcomes of the finished transfers are reported, then
// requests whose time-out has passed are ended. Routines waiting for a request
// reported done in the hook resume later in the same frame (World::Step).
// The hook is installed on the first Send and again after World::Reset (the
// next Send, Pump or isDone() of a request notices that the old world took its
// hook away), so tests that reset the world keep working. The frame hook also
// advances every request's engine-time clock for its time-out; a direct Pump()
// does not, so calling it never makes time pass.
//
// Local files (file: URLs) are the exception to never waiting: they need no
// network answer, so Send waits until the network thread has read the file and
// reports the outcome at once (a routine that awaits it goes on without a frame);
// one sent from inside the pump or a callback it runs is waited for by the next
// pump. A local file is read whole into its inbox (libcurl cannot pause it).
//
// A network transfer whose inbox holds kInboxLimit bytes that the main thread has not
// taken yet is paused until it has, so a slow frame never makes memory grow
// without bound (a file download without onData holds no body bytes there,
// and is never paused).
//
// Host code keeps a one-thread view: every request callback runs on the main
// thread, except a request's CertificateHandler, which runs on the network
// thread in the middle of the handshake (CertificateHandler.h). Stopping a
// request (Abort, its destruction, a time-out) waits until the network thread
// has detached its transfer, so nothing of it is touched afterwards.
//
// Connections are kept between requests and reused where libcurl can. The
// service and its thread live until the process ends and are never torn down,
// so a request that dies late at exit still detaches safely.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Engine {

class WebRequest;

class WebService {
 public:
  // Bytes a transfer may hold for the main thread before it is paused.
  static constexpr size_t kInboxLimit = 16u << 20;

  static WebService& Get();
  WebService(const WebService&) = delete;
  WebService& operator=(const WebService&) = delete;

  // Hands what the network thread received to the requests, never waiting for
  // more. Request callbacks run inside it; a call from inside one of them does nothing.
  void Pump();
  // Requests sent and not done yet.
  size_t activeCount() const { return active_.size(); }

 private:
  friend class WebRequest;
  friend struct WebRequestCallbacks;
  struct HookToken;
  enum class CommandKind { Attach, Detach, Resume };
  struct Command {
    CommandKind kind;
    WebRequest* request;
    void* easy;  // CURL
  };
  struct Finished {
    WebRequest* request;
    int curlCode;
  };

  WebService();
  ~WebService() = delete;  // lives until the process ends

  void EnsureHooked();
  void FramePump(double deltaTime);
  // Asks the network thread to attach the request's transfer.
  void Start(WebRequest& request);
  // Forgets the request and waits until its transfer is detached. True when the
  // transfer may be released now; false while the pump hands the request its
  // chunks (it is released right after).
  bool Stop(WebRequest& request);
  // Hands the request what its transfer received; false when it ended or must stop.
  bool Deliver(WebRequest& request);
  void EndWithDelivery(WebRequest& request, int curlCode);
  // Waits until every local file transfer (file: URL) has ended.
  void AwaitLocalFiles();
  // Waits for a local file sent outside the pump and reports its outcome.
  void EndLocalFile(WebRequest& request);
  void Post(Command command);  // with lock_ held

  // The network thread's side.
  void Run();
  void RunCommands(std::vector<Command> commands, std::vector<Finished>& ended);

  // Main thread only.
  std::vector<WebRequest*> active_;  // started, not done
  WebRequest* delivering_ = nullptr;
  bool hooked_ = false;
  bool inPump_ = false;

  // Shared with the network thread, under lock_. The network thread takes it
  // to take the commands and to hand over what ended, never while libcurl
  // works: the callbacks take it to fill a transfer's inbox.
  std::mutex lock_;
  std::condition_variable commandsRun_;
  void* multi_ = nullptr;  // CURLM; used by the network thread only
  std::vector<Command> commands_;
  uint64_t commandsPosted_ = 0;
  uint64_t commandsDone_ = 0;
  std::vector<Finished> finished_;
};

}  // namespace Engine
