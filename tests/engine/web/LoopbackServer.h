#pragma once
// A real HTTP or HTTPS server on 127.0.0.1 (a free port), run on a thread of
// the test's own for the life of the object. Add routes through server()
// before Start().
#include <httplib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "tests/engine/web/TestCertificates.h"

namespace Engine::Testing {

class LoopbackServer {
 public:
  LoopbackServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") { Configure(); }
  // HTTPS with `identity` as the server's certificate and key.
  explicit LoopbackServer(const IssuedCertificate& identity)
      : server_(std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get())),
        scheme_("https") {
    Configure();
  }
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return *server_; }
  // Lets each connection carry up to `requests` requests (the default is one).
  // A connection left open and idle delays Stop by up to two seconds.
  void AllowKeepAlive(size_t requests) {
    server_->set_keep_alive_max_count(requests);
    server_->set_keep_alive_timeout(2);
  }

  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that is already accepting.
    for (int tries = 0; tries < 10000 && !server_->is_running(); ++tries) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  void Stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
  }

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/path" (or https:, or another host name for the same server).
  std::string Url(std::string_view path, std::string_view host = "127.0.0.1") const {
    return scheme_ + "://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
  }

 private:
  void Configure() {
    // One request per connection: a stopping server then never waits for an idle
    // keep-alive connection to time out.
    server_->set_keep_alive_max_count(1);
  }

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace Engine::Testing
