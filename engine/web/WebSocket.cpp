/*
 * Keeps the main-thread side of a web-socket connection: it turns a URL and the caller's settings
 * into a link and hands that to the service, whose network thread does the rest. Open fills the
 * link before Connect posts it; from then on messages and close requests go into the link under
 * the service's lock_, followed by a posted Write. Results come back through the service's pump,
 * which calls the Report methods, and these move state_ and run the callbacks. ReportClosed ends
 * the socket's life: it untracks the socket and lets go of the link. A link whose socket pointer
 * is null has been given up, and the pump drops its remaining events.
 */
#include "engine/web/WebSocket.h"

#include <libwebsockets.h>

#include <algorithm>
#include <charconv>

#include "engine/platform/AsciiCase.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/web/HttpText.h"
#include "engine/web/WebSocketService.h"

namespace Engine {

namespace {

// Two of those bytes carry the close code, which leaves 125 - 2 = 123 for the reason.
constexpr size_t kReasonLimit = 123;  // a close frame's payload is at most 125 bytes

// A close code a client may send.
bool IsSendableCloseCode(uint16_t code) {
  // The gaps are deliberate: 1004 to 1006 and 1015 are reserved by the protocol and may not stand
  // in a close frame. 1005 and 1006 still reach onClosed, as the codes for a close without a code
  // and for a lost connection.
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// Fills the link's address from a ws: or wss: URL; the reason it cannot otherwise.
std::string ParseUrl(std::string_view url, WebSocketLink& link) {
  const size_t colon = url.find("://");
  if (colon == std::string_view::npos) return "it is not a ws: or wss: URL";
  const std::string_view scheme = url.substr(0, colon);
  if (AsciiEqualIgnoringCase(scheme, "wss")) {
    link.tls = true;
  } else if (!AsciiEqualIgnoringCase(scheme, "ws")) {
    return "it is not a ws: or wss: URL";
  }
  std::string_view rest = url.substr(colon + 3);
  // Whichever of the three characters comes first ends the authority; without one, npos is cut
  // down to the whole length. "host:8443/live?x=1#top" gives the authority "host:8443" and the
  // path "/live?x=1", as a fragment is not sent to a server.
  const size_t pathStart = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, pathStart);
  std::string_view path = rest.substr(pathStart);
  if (const size_t fragment = path.find('#'); fragment != std::string_view::npos) path = path.substr(0, fragment);
  if (authority.find('@') != std::string_view::npos) return "user names in socket URLs are not supported";
  // The length is spelled out because the set holds a NUL, where a plain literal would end. The
  // path goes into the handshake's request line, which a space or line break would end early.
  if (path.find_first_of(std::string_view(" \r\n\t\0", 5)) != std::string_view::npos)
    return "its path holds spaces or line breaks";

  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return "its IPv6 address has no closing bracket";
    host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return "its host is malformed";
      port = authority.substr(close + 2);
    }
  } else if (const size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  if (host.empty()) return "it names no host";
  link.port = link.tls ? 443 : 80;
  if (!port.empty()) {
    int value = 0;
    // The whole text must be digits: "80x" stops before the end and is refused, and so are "0" and
    // "65536". An empty port, as in "host:", skips this and keeps the scheme's default.
    const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (failure != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535)
      return "its port is not a number from 1 to 65535";
    link.port = value;
  }
  link.host = std::string(host);
  // The authority as written, brackets and port included, while link.host has neither: it is used
  // to connect and to check the certificate.
  link.hostHeader = std::string(authority);
  // A URL may go from the host straight to its query: "?x=1" becomes "/?x=1", and an empty path
  // becomes "/".
  link.path = path.empty() || path.front() != '/' ? "/" + std::string(path) : std::string(path);
  return {};
}

}  // namespace

const char* WebSocketStateName(WebSocketState state) {
  switch (state) {
    case WebSocketState::Idle: return "Idle";
    case WebSocketState::Connecting: return "Connecting";
    case WebSocketState::Open: return "Open";
    case WebSocketState::Closing: return "Closing";
    case WebSocketState::Closed: return "Closed";
  }
  return "?";
}

std::shared_ptr<WebSocket> WebSocket::Create(std::string url) {
  return std::shared_ptr<WebSocket>(new WebSocket(std::move(url)));
}

WebSocket::WebSocket(std::string url) : url_(std::move(url)) {}

WebSocket::~WebSocket() {
  if (!link_) return;
  WebSocketService& service = WebSocketService::Get();
  service.Untrack(*this);
  // Events already waiting for this link must not reach a destroyed socket; the pump skips a link
  // without one. The link itself lives on, held by the service, until the connection has ended.
  link_->socket = nullptr;
  if (state_ == WebSocketState::Connecting) {
    service.Kill(link_);
    return;
  }
  {
    std::lock_guard guard(service.lock_);
    // A close request made earlier by Close stays, so its code and reason are the ones sent.
    if (!link_->closeRequest) link_->closeRequest.emplace(WebSocketCloseCode::kGoingAway, "going away");
  }
  service.Write(link_);  // the close goes out; nobody waits for its answer
}

void WebSocket::SetRequestHeader(std::string_view name, std::string_view value) {
  if (!HttpText::IsHeaderName(name)) {
    Log::ErrorFormat("WebSocket: \"{0}\" is not a valid header name; header not set", name);
    return;
  }
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    Log::ErrorFormat("WebSocket: the value of header {0} holds a line break; header not set", name);
    return;
  }
  for (auto& [existing, current] : headers_) {
    // The first spelling of the name is kept and just the value changes, so a header is not sent
    // twice.
    if (AsciiEqualIgnoringCase(existing, name)) {
      current = std::string(value);
      return;
    }
  }
  headers_.emplace_back(std::string(name), std::string(value));
}

void WebSocket::Open() {
  if (state_ != WebSocketState::Idle) {
    Log::ErrorFormat("WebSocket: {0} was opened already; a socket opens once", url_);
    return;
  }
  WebSocketService& service = WebSocketService::Get();
  // The network thread works from the link, not from the socket, so the settings are copied into
  // it here. Changing headers or the certificate handler after this has no effect on the
  // connection; timeout is different, as the pump reads it from the socket each frame.
  link_ = std::make_shared<WebSocketLink>();
  link_->socket = this;
  link_->url = url_;
  link_->headers = headers_;
  link_->caBundle = Settings::Current().caBundle;
  link_->handler = certificateHandler;
  link_->pingInterval = std::max(pingInterval, 0);
  state_ = WebSocketState::Connecting;
  elapsed_ = 0;
  // Remembered because an owner that was destroyed later looks the same as one that was not set;
  // the pump needs to tell the two apart.
  owned_ = static_cast<bool>(owner);
  scene_ = SceneManager::loadCount();
  service.Track(*this);

  const std::string invalid = ParseUrl(url_, *link_);
  if (!invalid.empty()) {
    // Queued as events instead of calling the handlers here, so a bad URL ends the same way as a
    // failed connection: the error first, then the close, both from the pump.
    service.Report(link_, {WebSocketEvent::Kind::Error, false, {}, 0, "Cannot connect to " + url_ + ": " + invalid});
    service.Report(link_, {WebSocketEvent::Kind::Closed, false, {}, WebSocketCloseCode::kAbnormal, ""});
    return;
  }
  service.Connect(link_);
}

bool WebSocket::Send(std::string_view text) {
  return Queue(std::vector<uint8_t>(text.begin(), text.end()), false);
}

bool WebSocket::Send(std::span<const uint8_t> bytes) {
  return Queue(std::vector<uint8_t>(bytes.begin(), bytes.end()), true);
}

bool WebSocket::Queue(std::vector<uint8_t> bytes, bool binary) {
  if (state_ != WebSocketState::Connecting && state_ != WebSocketState::Open) {
    Log::WarningFormat("WebSocket: cannot send on {0} while it is {1}", url_, WebSocketStateName(state_));
    return false;
  }
  WebSocketLink::Outgoing outgoing;
  outgoing.binary = binary;
  // lws_write puts the frame header into the LWS_PRE bytes in front of the payload, so that room
  // must be part of the same buffer.
  outgoing.frame.resize(LWS_PRE + bytes.size());
  std::copy(bytes.begin(), bytes.end(), outgoing.frame.begin() + LWS_PRE);
  WebSocketService& service = WebSocketService::Get();
  {
    std::lock_guard guard(service.lock_);
    link_->outbox.push_back(std::move(outgoing));
  }
  if (state_ == WebSocketState::Open) service.Write(link_);  // while connecting, the opening sends it
  return true;
}

size_t WebSocket::queuedCount() const {
  if (!link_) return 0;
  std::lock_guard guard(WebSocketService::Get().lock_);
  return link_->outbox.size();
}

void WebSocket::Close(uint16_t code, std::string_view reason) {
  if (state_ != WebSocketState::Connecting && state_ != WebSocketState::Open) return;
  if (!IsSendableCloseCode(code)) {
    Log::WarningFormat("WebSocket: {0} is not a close code a client may send; closing {1} with 1000", code, url_);
    code = WebSocketCloseCode::kNormal;
  }
  if (reason.size() > kReasonLimit) {
    Log::WarningFormat("WebSocket: a close reason holds at most {0} bytes; the reason for {1} is cut", kReasonLimit,
                       url_);
    reason = reason.substr(0, kReasonLimit);
  }
  WebSocketService& service = WebSocketService::Get();
  if (state_ == WebSocketState::Connecting) {
    // Nothing to close on the wire yet: give the connection up and say so next frame.
    state_ = WebSocketState::Closing;
    // Three things keep this to one onClosed: Kill silences the old link on the network thread,
    // its null socket makes the pump drop what it had already queued, and the fresh link carries a
    // single Closed event. Had the old link been kept, an Opened or Error event in the queue could
    // still be reported.
    service.Kill(link_);
    auto detached = std::make_shared<WebSocketLink>();
    detached->socket = this;
    link_->socket = nullptr;
    link_ = detached;
    service.Report(link_, {WebSocketEvent::Kind::Closed, false, {}, code, std::string(reason)});
    return;
  }
  state_ = WebSocketState::Closing;
  {
    std::lock_guard guard(service.lock_);
    link_->closeRequest.emplace(code, std::string(reason));
  }
  service.Write(link_);
}

// ---------------------------------------------------------------- events

void WebSocket::ReportOpened() {
  if (state_ != WebSocketState::Connecting) return;
  state_ = WebSocketState::Open;
  if (onOpen) onOpen(*this);
}

void WebSocket::ReportMessage(const WebSocketMessage& message) {
  // Closing is let through as well, since the server may still send messages until it has answered
  // our close.
  if (state_ != WebSocketState::Open && state_ != WebSocketState::Closing) return;
  if (onMessage) onMessage(*this, message);
}

void WebSocket::ReportError(const std::string& error) {
  error_ = error;
  if (onError) onError(*this, error);
}

void WebSocket::ReportClosed(uint16_t code, const std::string& reason) {
  if (state_ == WebSocketState::Closed) return;
  // Set before any handler runs, so that a Send or Close from inside onClosed is refused and a
  // second report returns at once.
  state_ = WebSocketState::Closed;
  WebSocketService::Get().Untrack(*this);
  if (link_) link_->socket = nullptr;
  link_.reset();
  // Dropped before the call: a handler may hold the socket itself.
  auto closed = std::exchange(onClosed, {});
  onOpen = {};
  onMessage = {};
  onError = {};
  if (closed) closed(*this, code, reason);
}

void WebSocket::CloseForGone(std::string_view why) {
  WebSocketService& service = WebSocketService::Get();
  if (state_ == WebSocketState::Connecting) {
    service.Kill(link_);
  } else if (link_) {
    {
      std::lock_guard guard(service.lock_);
      // The close frame goes out later, but the report below does not wait for the server's
      // answer. ReportClosed cuts the link from the socket, so that answer is not reported a
      // second time.
      if (!link_->closeRequest) link_->closeRequest.emplace(WebSocketCloseCode::kGoingAway, std::string(why));
    }
    service.Write(link_);
  }
  ReportClosed(WebSocketCloseCode::kGoingAway, std::string(why));
}

}  // namespace Engine
