#pragma once
// Helpers of the network tests: frame loops that wait for callbacks, a
// recorder for the service's callbacks, what a loopback server received, and a
// gate that holds a server's answer back for time-out tests.
//
// Engine time is stepped; a frame that waits for the loopback server's thread
// also sleeps a millisecond so that thread gets to answer. Loops are bounded
// by a number of frames, never by a duration.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/Texture2D.h"
#include "engine/scene/Time.h"
#include "engine/scene/World.h"
#include "net/Network.h"

namespace Velmora::Testing {

constexpr int kMaxFrames = 4000;

// Steps frames until `done()` holds; false if it still does not after kMaxFrames.
template <class Condition>
bool StepUntil(Condition done) {
  for (int frame = 0; frame < kMaxFrames; ++frame) {
    if (done()) return true;
    Engine::World::Get().Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Steps frames of engine time without waiting for anyone: for requests that a
// gated server never answers.
inline void StepSeconds(double seconds) {
  const double until = Engine::Time::time() + seconds;
  while (Engine::Time::time() < until) Engine::World::Get().Step();
}

// Records every callback of one request, with the engine time it came at.
struct Calls {
  std::vector<std::string> texts;  // success texts
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<std::shared_ptr<Engine::Texture2D>> textures;
  std::vector<std::string> errors;
  double time = -1;

  size_t count() const { return texts.size() + bytes.size() + textures.size() + errors.size(); }
  bool any() const { return count() > 0; }

  Network::TextCallback Text() {
    return [this](const std::string& text) {
      texts.push_back(text);
      time = Engine::Time::time();
    };
  }
  Network::BytesCallback Bytes() {
    return [this](const std::vector<uint8_t>& data) {
      bytes.push_back(data);
      time = Engine::Time::time();
    };
  }
  Network::TextureCallback Texture() {
    return [this](const std::shared_ptr<Engine::Texture2D>& texture) {
      textures.push_back(texture);
      time = Engine::Time::time();
    };
  }
  Network::TextCallback Fail() {
    return [this](const std::string& error) {
      errors.push_back(error);
      time = Engine::Time::time();
    };
  }
};

// What a loopback server was sent; handlers run on the server's threads.
struct Received {
  std::string method;
  std::string path;
  std::string contentType;
  std::string body;
  std::string fileName;         // multipart: the "file" section's file name
  std::string fileContentType;  // and its content type
  std::string fileContent;
  std::vector<std::string> fields;  // multipart: every section's name
  int remotePort = 0;
  std::string header;  // the value of X-Test, if sent
};

class ReceivedLog {
 public:
  void Add(const httplib::Request& request) {
    Received received;
    received.method = request.method;
    received.path = request.path;
    received.contentType = request.get_header_value("Content-Type");
    received.body = request.body;
    received.remotePort = request.remote_port;
    received.header = request.get_header_value("X-Test");
    for (const auto& [name, file] : request.files) {
      received.fields.push_back(name);
      if (name == "file") {
        received.fileName = file.filename;
        received.fileContentType = file.content_type;
        received.fileContent = file.content;
      }
    }
    std::lock_guard lock(mutex_);
    all_.push_back(std::move(received));
  }
  std::vector<Received> all() const {
    std::lock_guard lock(mutex_);
    return all_;
  }
  size_t size() const {
    std::lock_guard lock(mutex_);
    return all_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Received> all_;
};

// Holds handlers back until opened; opens itself when destroyed, so declare it
// after the server it gates (it then opens before the server stops).
class Gate {
 public:
  ~Gate() { Open(); }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  // Bounded, so a test that forgets to open the gate still ends.
  void Wait() {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace Velmora::Testing
