#pragma once
// The engine's web-socket service: one libwebsockets context, driven by a
// network thread of its own beside the web service's (WebService.h), and the
// main-thread pump that hands its events to the sockets.
//
// libwebsockets is not thread-safe: only the network thread touches the
// context and its connections. The main thread talks to it through commands
// (connect, write, close, kill) queued under the service's lock, and wakes it
// with lws_cancel_service, which the thread answers by running them. What the
// thread learns (opened, a whole message, an error, closed) is appended to one
// queue of events under the same lock, in the order it happened.
//
// The main thread takes the queue once per frame, in a before-update hook of
// the current World (installed on the first Open, and again after
// World::Reset), and hands each event to its socket; a socket that went in
// the meantime gets nothing. The hook also counts each connecting socket's
// engine time for its time-out and closes sockets whose owner or scene went.
//
// A connection whose undelivered events hold WebSocket::kInboxLimit bytes
// stops reading until the main thread has taken them, so a slow frame never
// makes memory grow without bound.
//
// The service and its thread live until the process ends and are never torn
// down or joined: nothing waits for a peer at exit.
//
// Internal to engine/web; sockets use it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct lws;
struct lws_context;
struct lws_vhost;
struct lws_retry_bo;

namespace Engine {

class CertificateHandler;
class WebSocket;

// What the network thread reports about a connection.
struct WebSocketEvent {
  enum class Kind { Opened, Message, Error, Closed };
  Kind kind = Kind::Opened;
  bool binary = false;         // Message
  std::vector<uint8_t> data;   // Message
  uint16_t code = 0;           // Closed
  std::string text;            // Error: the reason; Closed: the close reason
};

// One connection as both threads see it.
struct WebSocketLink {
  // Set on the main thread before Connect; read-only afterwards.
  std::string url;
  std::string host;     // without IPv6 brackets
  std::string hostHeader;
  std::string path;     // with the query
  int port = 0;
  bool tls = false;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string caBundle;  // "" = the system store
  std::shared_ptr<CertificateHandler> handler;
  int pingInterval = 0;

  // Main thread only: the socket the events go to; null once it went.
  WebSocket* socket = nullptr;

  // Under the service's lock.
  struct Outgoing {
    std::vector<uint8_t> frame;  // LWS_PRE bytes of room, then the payload
    bool binary = false;
  };
  std::deque<Outgoing> outbox;
  std::optional<std::pair<uint16_t, std::string>> closeRequest;
  size_t inboxBytes = 0;  // in undelivered events
  bool readPaused = false;

  // Network thread only.
  lws* wsi = nullptr;
  std::vector<uint8_t> assembling;  // the message being received
  bool assemblingBinary = false;
  bool peerClosed = false;
  uint16_t peerCode = 0;
  std::string peerReason;
  bool weClosed = false;  // our close frame went out
  bool killed = false;    // given up by the main thread: report nothing
  bool ended = false;     // Closed reported
  std::string refusal;          // why our verify step refused the server certificate
  std::string handlerError;     // what the certificate handler threw
  std::shared_ptr<lws_retry_bo> keepAlive;  // the ping policy; libwebsockets reads it while connected
};

class WebSocketService {
 public:
  // Undelivered bytes of one connection before it stops reading.
  static constexpr size_t kInboxLimit = 16u << 20;

  static WebSocketService& Get();
  WebSocketService(const WebSocketService&) = delete;
  WebSocketService& operator=(const WebSocketService&) = delete;

  // Hands the events that arrived to their sockets, never waiting for more.
  // Socket callbacks run inside it; a call from inside one of them does nothing.
  void Pump();

  // Main thread, for sockets.
  void Track(WebSocket& socket);                     // opened: time-outs and owners are watched
  void Untrack(WebSocket& socket);                   // closed or gone
  void Connect(std::shared_ptr<WebSocketLink> link);
  void Write(const std::shared_ptr<WebSocketLink>& link);  // outbox or close request changed
  void Kill(const std::shared_ptr<WebSocketLink>& link);   // drop the connection, report nothing
  // Queues an event as if the network thread had reported it (failures found
  // before connecting), so it arrives in the next pump like any other.
  void Report(const std::shared_ptr<WebSocketLink>& link, WebSocketEvent event);

  // Network thread: the body of the libwebsockets protocol callback.
  int OnEvent(lws* wsi, int reason, void* user, void* in, size_t len);

 private:
  friend class WebSocket;  // its queue and close request are under lock_
  struct HookToken;
  enum class CommandKind { Connect, Write, Kill, Resume };
  struct Command {
    CommandKind kind;
    std::shared_ptr<WebSocketLink> link;
  };

  WebSocketService();
  ~WebSocketService() = delete;  // lives until the process ends

  void EnsureHooked();
  void FramePump(double deltaTime);
  void Post(Command command);

  // The network thread's side.
  void Run();
  void RunCommands();
  void StartConnection(const std::shared_ptr<WebSocketLink>& link);
  lws_vhost* VhostFor(const std::string& caBundle);
  void Emit(WebSocketLink& link, WebSocketEvent event);
  void EmitEnd(WebSocketLink& link, const std::string& error, uint16_t code, std::string reason);

  // Main thread only.
  std::vector<WebSocket*> tracked_;
  bool hooked_ = false;
  bool inPump_ = false;

  // Under lock_.
  std::mutex lock_;
  std::vector<Command> commands_;
  std::vector<std::pair<std::shared_ptr<WebSocketLink>, WebSocketEvent>> events_;

  // Network thread only.
  lws_context* context_ = nullptr;
  std::map<std::string, lws_vhost*> vhosts_;  // by CA bundle; "" = system store
  std::map<WebSocketLink*, std::shared_ptr<WebSocketLink>> live_;  // connections libwebsockets holds
};

}  // namespace Engine
