/*
 * Runs the web-socket connections on one libwebsockets context, driven by a detached network
 * thread. The main thread posts commands under lock_ and wakes that thread, which carries them out
 * in RunCommands; libwebsockets answers through OnEvent, whose results Emit and EmitEnd queue in
 * events_. Pump, run by a frame hook, takes that queue and calls the sockets' Report methods on
 * the main thread, then ends sockets that timed out or whose owner or scene went. live_ keeps a
 * link alive while the library may call back about it, even after its socket is gone. lock_ is not
 * recursive and is taken inside Post, Report, Emit and EmitEnd, so callers must not hold it.
 */
#include "engine/web/WebSocketService.h"

#include <arpa/inet.h>
#include <libwebsockets.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <exception>
#include <thread>

#include "engine/scene/Format.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Time.h"
#include "engine/scene/World.h"
#include "engine/web/CertificateHandler.h"
#include "engine/web/WebSocket.h"

namespace Engine {

namespace {

// The service, set before it creates its context (whose creation already calls back).
WebSocketService* theService = nullptr;

// A plain function, as the library's C interface requires; it passes each event on to the one
// service. Returning 0 lets the connection go on, and OnEvent's -1 makes the library close it.
int ProtocolCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  return theService ? theService->OnEvent(wsi, static_cast<int>(reason), user, in, len) : 0;
}

// The entry with a null name ends the list. StartConnection names the first entry as the local
// protocol, which is what brings a connection's events to ProtocolCallback.
const lws_protocols kProtocols[] = {
    {"velmora-websocket", &ProtocolCallback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

WebSocketLink* LinkOf(lws* wsi) { return wsi ? static_cast<WebSocketLink*>(lws_get_opaque_user_data(wsi)) : nullptr; }

bool IsIpLiteral(const std::string& host) {
  // 16 bytes hold an IPv6 address, the larger of the two kinds. The host comes without brackets,
  // since inet_pton would not accept them.
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// Does the leaf certificate name `host`, as web requests check it?
bool NamesHost(X509* leaf, const std::string& host) {
  // Both checks return 1 for a match and 0 or a negative number otherwise, so an error counts as a
  // refusal. With the flag, a wildcard must fill a whole label: "*." can match, "w*." cannot.
  if (IsIpLiteral(host)) return X509_check_ip_asc(leaf, host.c_str(), 0) == 1;
  return X509_check_host(leaf, host.c_str(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

std::vector<uint8_t> DerOf(X509* certificate) {
  // The first call measures and the second writes. i2d_X509 moves the pointer it is given past the
  // last byte written, hence the separate variable. An empty result means failure, and the verify
  // step refuses such a certificate.
  const int length = certificate ? i2d_X509(certificate, nullptr) : -1;
  if (length <= 0) return {};
  std::vector<uint8_t> der(static_cast<size_t>(length));
  unsigned char* out = der.data();
  i2d_X509(certificate, &out);
  return der;
}

// Whether the PEM file can be read and holds a certificate: libwebsockets
// would make a vhost without roots, whose refusals name no cause.
bool HoldsCertificates(const std::string& path) {
  X509_STORE* store = X509_STORE_new();
  const bool loaded = store && X509_STORE_load_file(store, path.c_str()) == 1;
  X509_STORE_free(store);
  return loaded;
}

// Set while the network thread creates the vhost of the system store, so the
// library's "load extra client roots" callback knows to load the system's.
thread_local bool loadingSystemRoots = false;

}  // namespace

// Owned by the frame hook's closure. When a world drops its hook, the last reference goes and
// hooked_ is cleared, so the next Track, Report or Pump installs the hook in the current world.
struct WebSocketService::HookToken {
  WebSocketService* service;
  ~HookToken() { service->hooked_ = false; }
};

WebSocketService& WebSocketService::Get() {
  static WebSocketService* service = new WebSocketService();  // never destroyed, see the header
  return *service;
}

WebSocketService::WebSocketService() {
  theService = this;
  lws_set_log_level(0, nullptr);  // failures reach each socket's onError instead
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN;
  info.protocols = kProtocols;
  info.gid = -1;
  info.uid = -1;
  // With explicit vhosts the context starts with none; VhostFor makes one for each trust store as
  // it is needed.
  info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT | LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
  context_ = lws_create_context(&info);
  if (!context_) {
    Log::Error("WebSocketService: libwebsockets could not create its context");
    return;
  }
  // Made before the thread starts, so only one thread ever touches the context at a time.
  VhostFor("");
  std::thread([this] { Run(); }).detach();  // lives as long as the service
}

void WebSocketService::EnsureHooked() {
  if (hooked_) return;
  hooked_ = true;
  std::shared_ptr<HookToken> token(new HookToken{this});  // no temporary token: its end would unhook
  World::Get().AddFrameHook(FramePhase::BeforeUpdate, [this, token] { FramePump(Time::deltaTime()); });
}

// ------------------------------------------------------------ main thread

void WebSocketService::Track(WebSocket& socket) {
  EnsureHooked();
  tracked_.push_back(&socket);
}

void WebSocketService::Untrack(WebSocket& socket) { std::erase(tracked_, &socket); }

void WebSocketService::Post(Command command) {
  {
    std::lock_guard guard(lock_);
    // The command is in the list before the wake-up, so the network thread finds it when it runs
    // RunCommands. lws_cancel_service is the library call meant for use from other threads;
    // everything else that touches a connection goes through a command.
    commands_.push_back(std::move(command));
  }
  if (context_) lws_cancel_service(context_);
}

void WebSocketService::Connect(std::shared_ptr<WebSocketLink> link) {
  if (!context_) {
    Report(link, {WebSocketEvent::Kind::Error, false, {}, 0, "Cannot connect: libwebsockets has no context"});
    Report(link, {WebSocketEvent::Kind::Closed, false, {}, WebSocketCloseCode::kAbnormal, ""});
    return;
  }
  Post({CommandKind::Connect, std::move(link)});
}

void WebSocketService::Write(const std::shared_ptr<WebSocketLink>& link) { Post({CommandKind::Write, link}); }

void WebSocketService::Kill(const std::shared_ptr<WebSocketLink>& link) { Post({CommandKind::Kill, link}); }

void WebSocketService::Report(const std::shared_ptr<WebSocketLink>& link, WebSocketEvent event) {
  // An event can be queued after a world reset took the hook away, and without a hook no frame
  // would deliver it.
  EnsureHooked();
  std::lock_guard guard(lock_);
  events_.emplace_back(link, std::move(event));
}

void WebSocketService::FramePump(double deltaTime) {
  // No callback runs in this loop, so tracked_ cannot change under it. Time is added before the
  // events are handled: with a timeout of 30 and frames of 0.5 s, the 60th frame reaches the
  // limit, but an Opened event taken in that same frame still wins.
  for (WebSocket* socket : tracked_)
    if (socket->state_ == WebSocketState::Connecting) socket->elapsed_ += deltaTime;
  Pump();
}

void WebSocketService::Pump() {
  EnsureHooked();
  // A callback that calls Pump returns here, so events are not handed out of order or from within
  // each other.
  if (inPump_) return;
  inPump_ = true;

  std::vector<std::pair<std::shared_ptr<WebSocketLink>, WebSocketEvent>> events;
  std::vector<std::shared_ptr<WebSocketLink>> resume;
  {
    std::lock_guard guard(lock_);
    // The queue is taken in one swap and handed out after the lock is released, since callbacks
    // call Send and Close, which lock it again. What they cause to be queued waits for the next
    // pump.
    events = std::exchange(events_, {});
    for (auto& [link, event] : events) {
      if (event.kind != WebSocketEvent::Kind::Message) continue;
      // Counted down even for a link whose socket is gone, so a paused connection is resumed and
      // can still read the server's answer to the close.
      link->inboxBytes -= std::min(link->inboxBytes, event.data.size());
      if (link->readPaused && link->inboxBytes == 0) {
        link->readPaused = false;
        resume.push_back(link);
      }
    }
  }
  // Sent as a command because the flow control of a connection belongs to the network thread; Post
  // takes lock_ itself, so this has to wait until the block above has released it.
  for (auto& link : resume) Post({CommandKind::Resume, std::move(link)});

  // In the order things happened; a socket that went (or closed itself) in a
  // callback gets nothing more.
  for (auto& [link, event] : events) {
    WebSocket* socket = link->socket;
    if (!socket) continue;
    const auto keep = socket->shared_from_this();  // a callback may drop the owner's reference
    switch (event.kind) {
      case WebSocketEvent::Kind::Opened: socket->ReportOpened(); break;
      case WebSocketEvent::Kind::Message:
        socket->ReportMessage(WebSocketMessage{event.binary, std::move(event.data)});
        break;
      case WebSocketEvent::Kind::Error: socket->ReportError(event.text); break;
      case WebSocketEvent::Kind::Closed: socket->ReportClosed(event.code, event.text); break;
    }
  }

  // Time-outs and owners, after this frame's events had their chance.
  const uint64_t scene = SceneManager::loadCount();
  // The loop walks a copy because ReportError and ReportClosed run callbacks that may open, close
  // or drop sockets. A pointer from the copy may be dangling by then, so it is looked up in
  // tracked_ before it is followed.
  for (WebSocket* socket : std::vector<WebSocket*>(tracked_)) {
    if (std::find(tracked_.begin(), tracked_.end(), socket) == tracked_.end()) continue;
    const auto keep = socket->weak_from_this().lock();
    if (!keep) continue;
    // Ownership is settled at Open: an owned socket ignores scene changes, and one without an
    // owner ends as soon as the load count differs from the one it was opened under.
    if (socket->owned_ ? !socket->owner : socket->scene_ != scene) {
      socket->CloseForGone(socket->owned_ ? "owner destroyed" : "scene unloaded");
    } else if (socket->state_ == WebSocketState::Connecting && socket->timeout > 0 &&
               socket->elapsed_ >= socket->timeout) {
      // Killed first, so that the network thread adds no further events for this link while the
      // time-out is reported.
      Kill(socket->link_);
      socket->ReportError(Format("Connection timed out after {0} s", socket->timeout));
      socket->ReportClosed(WebSocketCloseCode::kAbnormal, "");
    }
  }
  inPump_ = false;
}

// --------------------------------------------------------- network thread

void WebSocketService::Run() {
  while (true) lws_service(context_, 0);
}

void WebSocketService::RunCommands() {
  std::vector<Command> commands;
  {
    std::lock_guard guard(lock_);
    // Commands run in the order they were posted, outside the lock, because StartConnection can
    // emit events, which takes it. Each command holds a reference to its link, so the link is
    // valid here even when the socket has gone; wsi is null before a connection starts and after
    // it was destroyed.
    commands = std::exchange(commands_, {});
  }
  for (Command& command : commands) {
    WebSocketLink& link = *command.link;
    switch (command.kind) {
      case CommandKind::Connect: StartConnection(command.link); break;
      case CommandKind::Write:
        if (link.wsi) lws_callback_on_writable(link.wsi);
        break;
      case CommandKind::Kill:
        link.killed = true;
        // The asynchronous kill lets the event loop close the connection later, so its closing
        // callbacks do not run in the middle of this loop. The killed flag already keeps them from
        // being reported.
        if (link.wsi) lws_set_timeout(link.wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
        break;
      case CommandKind::Resume:
        if (link.wsi) lws_rx_flow_control(link.wsi, 1);
        break;
    }
  }
}

lws_vhost* WebSocketService::VhostFor(const std::string& caBundle) {
  // One vhost per trust store, with "" for the system's. A bundle that loaded once is not read
  // again, so a later change to that file has no effect while the process runs.
  const auto found = vhosts_.find(caBundle);
  if (found != vhosts_.end()) return found->second;
  if (!caBundle.empty() && !HoldsCertificates(caBundle)) return nullptr;  // not kept: a mended file works next time
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN;
  info.protocols = kProtocols;
  info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
  // The map only grows, so its size gives each stored vhost a name of its own: "velmora-0" for the
  // system store, then "velmora-1".
  const std::string name = "velmora-" + std::to_string(vhosts_.size());
  info.vhost_name = name.c_str();
  if (!caBundle.empty()) info.client_ssl_ca_filepath = caBundle.c_str();  // replaces the system store
  // The library asks for extra roots from inside lws_create_vhost, on this same thread, so the
  // flag is needed just for that call. With a bundle it stays false, and the system's roots are
  // not added to the bundle's.
  loadingSystemRoots = caBundle.empty();
  lws_vhost* vhost = lws_create_vhost(context_, &info);
  loadingSystemRoots = false;
  if (vhost) vhosts_[caBundle] = vhost;
  return vhost;
}

void WebSocketService::StartConnection(const std::shared_ptr<WebSocketLink>& shared) {
  WebSocketLink& link = *shared;
  if (link.killed) return;
  // Entered before connecting, because the library may call back from inside the connect call, and
  // OnEvent and Emit ignore a link that is not in live_. For the same reason the failure paths
  // below report first and erase afterwards.
  live_[&link] = shared;  // held while libwebsockets may call back about it
  lws_vhost* vhost = VhostFor(link.caBundle);
  if (!vhost) {
    EmitEnd(link, "Cannot connect to " + link.url + ": the CA bundle " + link.caBundle + " cannot be read",
            WebSocketCloseCode::kAbnormal, "");
    live_.erase(&link);
    return;
  }
  // Always a policy of ours: zeros mean no pings and no idle hang-up, not the library's defaults.
  link.keepAlive = std::make_shared<lws_retry_bo_t>();
  // Both fields are 16 bits wide and the second is twice the first: capped at 30000, it reaches
  // 60000, below the limit of 65535. An interval of 30 pings after 30 quiet seconds and hangs up
  // after 60.
  const int seconds = std::min(link.pingInterval, 30000);
  link.keepAlive->secs_since_valid_ping = static_cast<uint16_t>(seconds);
  link.keepAlive->secs_since_valid_hangup = static_cast<uint16_t>(seconds * 2);
  lws_client_connect_info info{};
  info.context = context_;
  info.vhost = vhost;
  info.address = link.host.c_str();
  info.port = link.port;
  info.path = link.path.c_str();
  info.host = link.hostHeader.c_str();
  info.origin = nullptr;  // no Origin header unless the caller sets one
  // The host name is checked in our verify step, like a web request's (an IP
  // literal against the certificate's IP names too).
  info.ssl_connection = link.tls ? LCCSCF_USE_SSL | LCCSCF_SKIP_SERVER_CERT_HOSTNAME_CHECK : 0;
  info.ietf_version_or_minus_one = -1;
  info.local_protocol_name = kProtocols[0].name;
  info.opaque_user_data = &link;
  info.retry_and_idle_policy = link.keepAlive.get();
  info.pwsi = &link.wsi;
  // The library may have reported this failure through OnEvent during the call. EmitEnd then does
  // nothing, as the link is already marked ended.
  if (!lws_client_connect_via_info(&info)) {
    link.wsi = nullptr;
    EmitEnd(link, "Cannot connect to " + link.url, WebSocketCloseCode::kAbnormal, "");
    live_.erase(&link);
  }
}

void WebSocketService::Emit(WebSocketLink& link, WebSocketEvent event) {
  // killed and ended are used on the network thread alone, so they are read without the lock. A
  // killed link has already been reported by the main thread.
  if (link.killed || link.ended) return;
  const auto held = live_.find(&link);
  if (held == live_.end()) return;
  const std::shared_ptr<WebSocketLink> shared = held->second;
  std::lock_guard guard(lock_);
  if (event.kind == WebSocketEvent::Kind::Message) {
    link.inboxBytes += event.data.size();
    // Pausing reads stops the connection once the main thread falls too far behind, so the queue
    // does not keep growing. The message that crossed the limit is still queued; Pump lifts the
    // pause after taking the waiting messages.
    if (link.inboxBytes >= kInboxLimit && !link.readPaused && link.wsi) {
      link.readPaused = true;
      lws_rx_flow_control(link.wsi, 0);
    }
  }
  events_.emplace_back(shared, std::move(event));
}

// The connection's last report: onError first when `error` is set, then onClosed.
void WebSocketService::EmitEnd(WebSocketLink& link, const std::string& error, uint16_t code, std::string reason) {
  // The first end wins. Several callbacks can follow one another for the same connection, such as
  // an oversized message, then the close, then the destruction, and the later ones return here.
  if (link.killed || link.ended) {
    link.ended = true;
    return;
  }
  if (!error.empty()) Emit(link, {WebSocketEvent::Kind::Error, false, {}, 0, error});
  Emit(link, {WebSocketEvent::Kind::Closed, false, {}, code, std::move(reason)});
  // Set last, because Emit drops whatever comes after it.
  link.ended = true;
}

int WebSocketService::OnEvent(lws* wsi, int reason, void* user, void* in, size_t len) {
  switch (reason) {
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED: RunCommands(); return 0;

    case LWS_CALLBACK_OPENSSL_LOAD_EXTRA_CLIENT_VERIFY_CERTS:
      if (loadingSystemRoots && user) SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(user));
      return 0;

    default: break;
  }

  WebSocketLink* found = LinkOf(wsi);
  // The pointer is looked up before it is followed, so an event for a link that has already been
  // let go is ignored.
  if (!found || !live_.contains(found)) return 0;
  WebSocketLink& link = *found;

  switch (reason) {
    // After each of OpenSSL's checks of the chain; 0 keeps its verdict, 1 refuses.
    case LWS_CALLBACK_OPENSSL_PERFORM_SERVER_CERT_VERIFICATION: {
      auto* store = static_cast<X509_STORE_CTX*>(user);
      if (!len) {  // a default check failed: that decides
        // The first failed check is kept, as the library's own error text would not name the cause
        // this clearly.
        if (store && link.refusal.empty())
          link.refusal = std::string("The server certificate was refused: ") +
                         X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
        return 0;
      }
      // Depth 0 is the leaf; the certificates above it need nothing beyond OpenSSL's own checks.
      if (!store || X509_STORE_CTX_get_error_depth(store) != 0) return 0;
      X509* leaf = X509_STORE_CTX_get_current_cert(store);
      if (!leaf || !NamesHost(leaf, link.host)) {
        link.refusal = "The server certificate does not name " + link.host;
        X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
        return 1;
      }
      if (!link.handler) return 0;
      bool accepted = false;
      try {
        const std::vector<uint8_t> der = DerOf(leaf);
        // Reached when the chain and the host name have passed, so a handler can refuse further
        // but not accept what failed before. It runs on the network thread, and other sockets wait
        // while it does. Exceptions are caught here because they must not pass through the C code
        // of the libraries that called us.
        accepted = !der.empty() && link.handler->ValidateCertificate(der);
      } catch (const std::exception& error) {
        link.handlerError = error.what();
      } catch (...) {
        link.handlerError = "an exception that is not a std::exception";
      }
      if (accepted) return 0;
      link.refusal = "The server certificate was rejected by the socket's certificate handler";
      if (!link.handlerError.empty()) link.refusal += ", which threw: " + link.handlerError;
      X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
      return 1;
    }

    case LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER: {
      auto** cursor = static_cast<unsigned char**>(in);
      unsigned char* end = *cursor + len;
      for (const auto& [name, value] : link.headers) {
        const std::string field = name + ":";
        // The library expects the name with its colon. Each call moves the cursor forward; when
        // the remaining room is too small it fails, and -1 gives the connection up.
        if (lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(field.c_str()),
                                        reinterpret_cast<const unsigned char*>(value.data()),
                                        static_cast<int>(value.size()), cursor, end) != 0)
          return -1;
      }
      return 0;
    }

    case LWS_CALLBACK_CLIENT_ESTABLISHED: {
      Emit(link, {WebSocketEvent::Kind::Opened, false, {}, 0, ""});
      // Taken after Emit has returned, since Emit locks the same mutex.
      std::lock_guard guard(lock_);
      if (!link.outbox.empty() || link.closeRequest) lws_callback_on_writable(wsi);
      return 0;
    }

    case LWS_CALLBACK_CLIENT_RECEIVE: {
      // A message can arrive in several frames, and a frame in several calls; assembling collects
      // them from the first piece to the last.
      if (lws_is_first_fragment(wsi)) {
        link.assembling.clear();
        link.assemblingBinary = lws_frame_is_binary(wsi) != 0;
      }
      // Checked before the bytes are stored, so the buffer stays within the limit: 16777216 bytes
      // are accepted, one more is not.
      if (link.assembling.size() + len > WebSocket::kMessageLimit) {
        static constexpr char kWhy[] = "message too big";
        lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE,
                         reinterpret_cast<unsigned char*>(const_cast<char*>(kWhy)), sizeof(kWhy) - 1);
        // Reported here with 1009; the closed callback that follows would otherwise report a lost
        // connection.
        EmitEnd(link, Format("A message of more than {0} bytes arrived", WebSocket::kMessageLimit),
                WebSocketCloseCode::kTooBig, kWhy);
        return -1;
      }
      const auto* bytes = static_cast<const uint8_t*>(in);
      link.assembling.insert(link.assembling.end(), bytes, bytes + len);
      // The final fragment may itself come in pieces, so the message is whole once nothing of that
      // frame remains. The exchange leaves assembling empty for the next one.
      if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0)
        Emit(link, {WebSocketEvent::Kind::Message, link.assemblingBinary, std::exchange(link.assembling, {}), 0, ""});
      return 0;
    }

    case LWS_CALLBACK_CLIENT_WRITEABLE: {
      WebSocketLink::Outgoing next;
      bool more = false;
      {
        std::lock_guard guard(lock_);
        // One message is written per callback, as the library asks, and the close waits until the
        // outbox is empty. With two messages and a close request there are three callbacks: two
        // writes that each ask for another turn, then the close. closeRequest is kept, because the
        // closed callback reads the code and reason from it.
        if (link.outbox.empty()) {
          if (!link.closeRequest) return 0;
          auto& [code, why] = *link.closeRequest;
          lws_close_reason(wsi, static_cast<lws_close_status>(code),
                           reinterpret_cast<unsigned char*>(why.data()), why.size());
          link.weClosed = true;
          return -1;  // the library sends the close frame and waits for the answer
        }
        next = std::move(link.outbox.front());
        link.outbox.pop_front();
        more = !link.outbox.empty() || link.closeRequest;
      }
      // The message was moved out of the outbox, so it is written without the lock and a Send on
      // the main thread need not wait for it.
      const size_t payload = next.frame.size() - LWS_PRE;
      const int written = lws_write(wsi, next.frame.data() + LWS_PRE, payload,
                                    next.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT);
      if (written < static_cast<int>(payload)) return -1;  // the connection failed: it ends as lost
      if (more) lws_callback_on_writable(wsi);
      return 0;
    }

    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE: {
      const auto* bytes = static_cast<const uint8_t*>(in);
      link.peerClosed = true;
      if (len >= 2) {
        // The code comes high byte first: 3 and 232 make 3 * 256 + 232 = 1000. It is just stored
        // here and reported once the connection has closed.
        link.peerCode = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
        link.peerReason.assign(reinterpret_cast<const char*>(bytes) + 2, len - 2);
      } else {
        link.peerCode = WebSocketCloseCode::kNoStatus;
      }
      return 0;  // the library answers the close
    }

    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR: {
      // Our own reason comes before the library's text, which may also be null.
      std::string why = link.refusal;
      if (why.empty()) why = in ? std::string(static_cast<const char*>(in)) : "the connection failed";
      EmitEnd(link, "Cannot connect to " + link.url + ": " + why, WebSocketCloseCode::kAbnormal, "");
      return 0;
    }

    case LWS_CALLBACK_CLIENT_CLOSED:
      // A close from the server is looked at first, so its code is reported even if we had asked
      // to close as well. With neither flag set, no closing handshake took place.
      if (link.peerClosed) {
        EmitEnd(link, "", link.peerCode, link.peerReason);
      } else if (link.weClosed) {
        std::optional<std::pair<uint16_t, std::string>> request;
        {
          std::lock_guard guard(lock_);
          // Copied under the lock, as the main thread writes it, and the lock is released before
          // EmitEnd takes it again.
          request = link.closeRequest;
        }
        EmitEnd(link, "", request ? request->first : WebSocketCloseCode::kNormal, request ? request->second : "");
      } else {
        EmitEnd(link, "The connection was lost", WebSocketCloseCode::kAbnormal, "");
      }
      return 0;

    case LWS_CALLBACK_WSI_DESTROY: {
      // The last callback for a connection, so a path that ended without a report still gets one
      // here; after an earlier end this changes nothing. Clearing wsi makes commands that are
      // still waiting skip the connection.
      EmitEnd(link, "The connection was lost", WebSocketCloseCode::kAbnormal, "");
      link.wsi = nullptr;
      live_.erase(&link);  // may free the link
      return 0;
    }

    default: return 0;
  }
}

}  // namespace Engine
