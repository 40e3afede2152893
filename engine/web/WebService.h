#pragma once
// The engine's web service: the one libcurl multi handle that every WebRequest
// runs on, advanced inside the frame.
//
// Transfers move only when the service is pumped: once per frame from a
// before-update hook of the current World, or by calling Pump() directly. The
// hook is installed on the first Send and again after World::Reset (the next
// Send, Pump or isDone() of a request notices that the old world took its hook
// away), so tests that reset the world keep working.
//
// Pump never blocks: it lets libcurl do the socket work that is ready
// (curl_multi_perform), collects finished transfers (curl_multi_info_read) and
// turns them into outcomes, then ends requests whose time-out has passed. One
// libcurl step reads what a socket holds at that moment; while a socket has
// more ready, Pump steps again, for at most kPumpBudget of real time, so a fast
// download is less held back by the frame rate. It never waits for data that
// has not arrived. The
// frame hook also advances every request's engine-time clock for its time-out;
// a direct Pump() does not, so calling it never makes time pass. No thread of
// our own is started (libcurl may resolve host names on a helper thread of its
// own).
//
// Connections are kept between requests and reused where libcurl can. The
// service lives until the process ends and is never torn down, so a request
// that dies late at exit still detaches safely. Main thread only.

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

namespace Engine {

class WebRequest;

class WebService {
 public:
  // Real time one Pump may spend stepping transfers that keep having data ready.
  static constexpr std::chrono::microseconds kPumpBudget{4000};

  static WebService& Get();
  WebService(const WebService&) = delete;
  WebService& operator=(const WebService&) = delete;

  // One non-blocking step of every transfer. Request callbacks run inside it; a
  // call from inside one of them does nothing.
  void Pump();
  // Requests sent and not done yet.
  size_t activeCount() const { return active_.size(); }

 private:
  friend class WebRequest;
  struct HookToken;

  WebService();
  ~WebService() = delete;  // lives until the process ends

  void EnsureHooked();
  void FramePump(double deltaTime);
  // One libcurl step, then the outcomes of the transfers it finished.
  void Perform();
  // Starts the request's transfer (at the end of the current Pump when called from inside it).
  void Start(WebRequest& request);
  // Forgets the request and detaches its transfer. True when the transfer is
  // free now; inside curl_multi_perform it is detached and released right after.
  bool Stop(WebRequest& request);
  void Attach(WebRequest& request);

  void* multi_ = nullptr;                 // CURLM
  std::vector<WebRequest*> active_;       // started, not done
  std::vector<WebRequest*> waiting_;      // started inside Pump, attached at its end
  std::vector<WebRequest*> detachAfterPerform_;  // stopped inside curl_multi_perform
  bool hooked_ = false;
  bool inPump_ = false;
  bool inPerform_ = false;
};

}  // namespace Engine
