#pragma once
// A web-socket client connection (ws: and wss:), run by the engine's
// web-socket service (WebSocketService.h) beside the web requests.
//
//   auto socket = WebSocket::Create("wss://play.example.com/live");
//   socket->SetRequestHeader("Authorization", "Bearer " + token);
//   socket->onOpen = [](WebSocket& s) { s.Send("hello"); };
//   socket->onMessage = [](WebSocket& s, const WebSocketMessage& message) { Use(message.Text()); };
//   socket->onClosed = [](WebSocket& s, uint16_t code, const std::string& reason) { ... };
//   socket->Open();
//
// Ownership: whoever creates a socket owns it (shared_ptr). Dropping the last
// reference to an open socket closes it (1001 "going away", sent without
// waiting) and reports nothing more; nothing ever blocks on the network, also
// not at exit.
//
// Life: Idle, then Open() once: Connecting, Open, Closing, Closed. Every
// opened socket ends in exactly one onClosed, whatever happened. A failure
// (refused, unknown host, refused certificate, time-out, a handshake the
// server did not accept) and a connection lost without a close frame each
// call onError once, right before onClosed(1006, ""). A close the server
// starts reports its code and reason (1005 when it sent none); a close of
// ours reports the code and reason we sent, once the server has answered it.
//
// Events: the network thread receives; the main thread takes what arrived at
// the start of each frame (a before-update hook), so every callback runs on
// the main thread, in the order things happened on the wire, and never inside
// the call that caused it (Open of a malformed URL reports on the next frame).
// Messages are whole: fragments are joined before onMessage.
//
// Owner: a socket with an owner (a scene object or behaviour) closes itself
// when the owner is destroyed; a socket without one closes itself when the
// scene it was opened in is unloaded (SceneManager). Either way onClosed is
// called with 1001 and says why, and nothing is reported afterwards.
//
// Trust (wss:): the same as web requests: the system store, or the PEM file
// Settings::caBundle names; every certificate within its validity; the leaf
// names the URL's host; then the CertificateHandler, if any, decides.
//
// Keep-alive: after pingInterval seconds (wall clock) without traffic the
// client pings; a server that does not answer within as long again is taken
// as lost. Pings of the server are answered by the library.
//
// Main thread only, except the certificate handler (CertificateHandler.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/scene/Object.h"

namespace Engine {

class CertificateHandler;
struct WebSocketLink;

enum class WebSocketState { Idle, Connecting, Open, Closing, Closed };

const char* WebSocketStateName(WebSocketState state);  // "Idle", "Connecting", ...

// One whole message as it arrived.
struct WebSocketMessage {
  bool binary = false;
  std::vector<uint8_t> data;

  std::string Text() const { return std::string(data.begin(), data.end()); }
};

// Close codes the client itself uses.
namespace WebSocketCloseCode {
constexpr uint16_t kNormal = 1000;
constexpr uint16_t kGoingAway = 1001;
constexpr uint16_t kNoStatus = 1005;   // the server's close frame held no code
constexpr uint16_t kAbnormal = 1006;   // no close frame: failed or lost
constexpr uint16_t kTooBig = 1009;     // a message past kMessageLimit
}  // namespace WebSocketCloseCode

class WebSocket : public std::enable_shared_from_this<WebSocket> {
 public:
  // A message larger than this closes the connection with 1009.
  static constexpr size_t kMessageLimit = 16u << 20;

  // Nothing is sent until Open.
  static std::shared_ptr<WebSocket> Create(std::string url);
  ~WebSocket();
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  // --- Before Open (read by Open) ---
  // Seconds of engine time from Open until the server has accepted the
  // handshake; 0 = no limit. A stepping clock makes it exact in tests.
  double timeout = 30;
  // Seconds without traffic before a ping; 0 = never ping.
  int pingInterval = 30;
  std::shared_ptr<CertificateHandler> certificateHandler;
  // Closes the socket when destroyed; unset: the socket belongs to the scene.
  Ref<Object> owner;
  // Adds or replaces a header of the opening handshake (names compare without
  // letter case). A name that is not an HTTP token, or a line break in the
  // value, is refused with an error line.
  void SetRequestHeader(std::string_view name, std::string_view value);

  // --- Callbacks (main thread; each may send, close or drop any socket, its own too) ---
  std::function<void(WebSocket& socket)> onOpen;
  std::function<void(WebSocket& socket, const WebSocketMessage& message)> onMessage;
  std::function<void(WebSocket& socket, const std::string& error)> onError;
  std::function<void(WebSocket& socket, uint16_t code, const std::string& reason)> onClosed;

  // --- Running ---
  // Starts connecting; a second call is refused with an error line.
  void Open();
  // Queues a text (UTF-8) or binary message. False, with a warning, unless
  // the socket is Connecting or Open: messages queued while connecting go
  // out once it is open.
  bool Send(std::string_view text);
  bool Send(std::span<const uint8_t> bytes);
  // Starts the closing handshake with this code (1000, or 3000-4999) and a
  // reason of at most 123 bytes; what was queued goes first. While connecting
  // it gives up the connection and reports onClosed(code, reason) next frame.
  // No effect once closing or closed.
  void Close(uint16_t code = WebSocketCloseCode::kNormal, std::string_view reason = {});

  // --- State ---
  const std::string& url() const { return url_; }
  WebSocketState state() const { return state_; }
  // The reason of the last failure ("" when none).
  const std::string& error() const { return error_; }
  // Messages queued and not yet handed to the network.
  size_t queuedCount() const;

 private:
  friend class WebSocketService;
  explicit WebSocket(std::string url);

  // Called by the service's pump with each event, in order.
  void ReportOpened();
  void ReportMessage(const WebSocketMessage& message);
  void ReportError(const std::string& error);
  void ReportClosed(uint16_t code, const std::string& reason);
  // The owner or scene went: close with 1001 and report it now.
  void CloseForGone(std::string_view why);
  bool Queue(std::vector<uint8_t> bytes, bool binary);

  std::string url_;
  std::vector<std::pair<std::string, std::string>> headers_;
  WebSocketState state_ = WebSocketState::Idle;
  std::string error_;
  std::shared_ptr<WebSocketLink> link_;  // from Open until Closed
  double elapsed_ = 0;                   // engine seconds since Open, while connecting
  uint64_t scene_ = 0;                   // SceneManager's load count at Open
  bool owned_ = false;                   // had an owner at Open
};

}  // namespace Engine
