// Web sockets: round-trip latency and small-message throughput of the
// engine's sockets, side by side with a client of libwebsockets alone, against
// the same loopback echo server (tests/engine/web/websocket_server.py on
// python3-websockets) in the same run.
//
// Round trip: the time from Send of a 100-byte message to its echo's
// onMessage. Ours runs the world on the real clock at 60 and at 1000 frames a
// second and sends at the start of a frame, right after the pump, so the echo
// waits for the next frame's pump: the worst phase within a frame. What a
// socket adds beyond the network is its median less the bare client's, and
// must be at most one frame (the program exits 1 otherwise). The bare client
// services its own context in a loop and answers on the spot.
//
// Throughput: kBurst messages of 16 bytes queued at once, until the last echo
// arrived; ours with frames as fast as they go and at 1000 fps, the bare
// client writing one message per writeable callback, as libwebsockets asks.
// The best of RUNS (default 3) counts.
//
//   WebSocketBench [--runs N]   (other flags are ignored, so scripts/bench.sh can pass its own)
//
// Measure in a Release build.

#include <libwebsockets.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Time.h"
#include "engine/scene/World.h"
#include "engine/web/WebSocket.h"
#include "tests/engine/web/WebSocketPeer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kRoundTripBytes = 100;
constexpr size_t kSmallBytes = 16;
constexpr int kBurst = 20000;

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

struct Spread {
  double median = 0, p99 = 0;
};
Spread SpreadOf(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]};
}

// ------------------------------------------------------ libwebsockets alone

// One connection to the echo server, serviced on this thread: `rounds`
// messages one after another (round trips), or `burst` messages at once.
struct BareClient {
  enum class Mode { RoundTrip, Burst };
  BareClient(Mode mode, size_t size, int count) : mode(mode), size(size), count(count) {}

  Mode mode;
  size_t size;
  int count;
  int sent = 0, received = 0;
  bool failed = false;
  Clock::time_point sentAt, start, end;
  std::vector<double> roundTrips;
  std::vector<unsigned char> frame;

  bool done() const { return failed || received >= count; }

  int Write(lws* wsi) {
    frame.assign(LWS_PRE + size, 'x');
    sentAt = Clock::now();
    ++sent;
    return lws_write(wsi, frame.data() + LWS_PRE, size, LWS_WRITE_BINARY) < static_cast<int>(size) ? -1 : 0;
  }

  static int Callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
    auto* self = static_cast<BareClient*>(lws_get_opaque_user_data(wsi));
    if (!self) return 0;
    switch (reason) {
      case LWS_CALLBACK_CLIENT_ESTABLISHED:
        self->start = Clock::now();
        lws_callback_on_writable(wsi);
        return 0;
      case LWS_CALLBACK_CLIENT_WRITEABLE:
        if (self->mode == Mode::RoundTrip && self->sent > self->received) return 0;
        if (self->sent >= self->count) return 0;
        if (self->Write(wsi) != 0) return -1;
        if (self->mode == Mode::Burst) lws_callback_on_writable(wsi);
        return 0;
      case LWS_CALLBACK_CLIENT_RECEIVE:
        if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi) != 0) return 0;
        ++self->received;
        if (self->mode == Mode::RoundTrip) {
          self->roundTrips.push_back(Ms(Clock::now() - self->sentAt));
          lws_callback_on_writable(wsi);
        }
        if (self->received >= self->count) self->end = Clock::now();
        return 0;
      case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
      case LWS_CALLBACK_CLIENT_CLOSED: self->failed = self->received < self->count; return 0;
      default: return 0;
    }
  }

  bool Run(int port) {
    static const lws_protocols protocols[] = {{"bare", &BareClient::Callback, 0, 0, 0, nullptr, 0},
                                              {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols;
    info.gid = -1;
    info.uid = -1;
    lws_context* context = lws_create_context(&info);
    if (!context) return false;
    lws_client_connect_info connect{};
    connect.context = context;
    connect.address = "127.0.0.1";
    connect.port = port;
    connect.path = "/echo";
    connect.host = "127.0.0.1";
    connect.origin = "127.0.0.1";
    connect.ietf_version_or_minus_one = -1;
    connect.local_protocol_name = "bare";
    connect.opaque_user_data = this;
    lws* wsi = lws_client_connect_via_info(&connect);
    while (wsi && !done()) lws_service(context, 0);
    lws_context_destroy(context);
    return wsi && !failed;
  }
};

// ------------------------------------------------------------------- ours

struct Ours {
  std::shared_ptr<Engine::WebSocket> socket;
  int received = 0;
  Clock::time_point sentAt;
  int64_t sentInFrame = 0;
  std::vector<double> roundTrips;
  std::vector<double> framesLate;  // frames from the one that sent to the one that delivered
  double framePeriodMs = 0;        // as the real clock held it
  bool failed = false;

  // Opens the echo socket in a fresh world on `clock`; false when it did not open.
  bool Open(const std::string& url, std::unique_ptr<Engine::Clock> clock) {
    Engine::World::Reset(std::move(clock));
    socket = Engine::WebSocket::Create(url);
    socket->timeout = 0;  // engine time may run far ahead of the wall clock here
    socket->onMessage = [this](Engine::WebSocket&, const Engine::WebSocketMessage&) {
      ++received;
      roundTrips.push_back(Ms(Clock::now() - sentAt));
      framesLate.push_back(static_cast<double>(Engine::Time::frameCount() - sentInFrame));
    };
    socket->onClosed = [this](Engine::WebSocket&, uint16_t, const std::string&) { failed = true; };
    socket->Open();
    for (int frame = 0; frame < 100000 && socket->state() == Engine::WebSocketState::Connecting; ++frame)
      Engine::World::Get().Step();
    return socket->state() == Engine::WebSocketState::Open;
  }

  std::vector<double> RoundTrips(const std::string& url, int frameRate, int rounds) {
    if (!Open(url, std::make_unique<Engine::RealClock>(frameRate))) return {};
    const std::vector<uint8_t> message(kRoundTripBytes, 'x');
    // At the start of each frame, after the pump: the echo waits for the next one.
    int sent = 0;
    Engine::World::Get().AddFrameHook(Engine::FramePhase::BeforeUpdate, [&] {
      if (sent < rounds && sent == received) {
        sentAt = Clock::now();
        sentInFrame = Engine::Time::frameCount();
        socket->Send(std::span<const uint8_t>(message));
        ++sent;
      }
    });
    const auto start = Clock::now();
    int frames = 0;
    for (; frames < rounds * 4 && received < rounds && !failed; ++frames) Engine::World::Get().Step();
    framePeriodMs = Ms(Clock::now() - start) / std::max(frames, 1);
    auto samples = roundTrips;
    socket.reset();
    Engine::World::Reset();
    return static_cast<int>(samples.size()) == rounds ? samples : std::vector<double>{};
  }

  // Seconds from queueing kBurst messages to the last echo; < 0 on failure.
  double Burst(const std::string& url, int frameRate) {
    std::unique_ptr<Engine::Clock> clock;
    if (frameRate > 0) {
      clock = std::make_unique<Engine::RealClock>(frameRate);
    } else {
      clock = std::make_unique<Engine::SteppingClock>(1.0 / 60.0);
    }
    if (!Open(url, std::move(clock))) return -1;
    const std::vector<uint8_t> message(kSmallBytes, 'x');
    const auto start = Clock::now();
    for (int i = 0; i < kBurst; ++i) socket->Send(std::span<const uint8_t>(message));
    for (int64_t frame = 0; frame < 10000000 && received < kBurst && !failed; ++frame) Engine::World::Get().Step();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool ok = received == kBurst;
    socket.reset();
    Engine::World::Reset();
    return ok ? seconds : -1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));

  Engine::Testing::WebSocketPeer peer;
  if (!peer.ok()) {
    std::fprintf(stderr, "the python3-websockets echo server did not start\n");
    return 1;
  }
  const std::string url = peer.Url("/echo");
  lws_set_log_level(0, nullptr);

  // Round trips.
  BareClient bare(BareClient::Mode::RoundTrip, kRoundTripBytes, 1000);
  if (!bare.Run(peer.port)) {
    std::fprintf(stderr, "the bare libwebsockets client failed\n");
    return 1;
  }
  const Spread network = SpreadOf(bare.roundTrips);
  std::printf("round trip of a %zu-byte message (median, p99)\n", kRoundTripBytes);
  std::printf("  %-32s %8.3f ms %8.3f ms\n", "libwebsockets alone", network.median, network.p99);
  bool within = true;
  for (const int frameRate : {60, 1000}) {
    Ours ours;
    const Spread spread = SpreadOf(ours.RoundTrips(url, frameRate, frameRate == 60 ? 120 : 1000));
    if (spread.median == 0) {
      std::fprintf(stderr, "our socket failed at %d fps\n", frameRate);
      return 1;
    }
    // One frame is the period the clock actually held (the sleep's overshoot is the pacing's, not the socket's).
    const double frame = ours.framePeriodMs;
    const double added = spread.median - network.median;
    const Spread late = SpreadOf(ours.framesLate);
    const bool ok = added <= frame && late.median <= 1;
    within = within && ok;
    const std::string name = "ours @" + std::to_string(frameRate) + "fps";
    std::printf("  %-32s %8.3f ms %8.3f ms   added %.3f ms = %.2f frame of %.3f ms (delivered %g frame later, p99 %g) %s\n",
                name.c_str(), spread.median, spread.p99, added, added / frame, frame, late.median, late.p99,
                ok ? "<= 1 frame" : "OVER ONE FRAME");
  }

  // Throughput.
  double bareBest = 0, fastBest = 0, pacedBest = 0;
  for (int round = 0; round < runs; ++round) {
    BareClient burst(BareClient::Mode::Burst, kSmallBytes, kBurst);
    if (burst.Run(peer.port)) bareBest = std::max(bareBest, kBurst / std::chrono::duration<double>(burst.end - burst.start).count());
    if (const double seconds = Ours().Burst(url, 0); seconds > 0) fastBest = std::max(fastBest, kBurst / seconds);
    if (const double seconds = Ours().Burst(url, 1000); seconds > 0) pacedBest = std::max(pacedBest, kBurst / seconds);
  }
  std::printf("throughput of %d messages of %zu bytes echoed (best of %d)\n", kBurst, kSmallBytes, runs);
  std::printf("  %-32s %10.0f messages/s\n", "libwebsockets alone", bareBest);
  std::printf("  %-32s %10.0f messages/s (%.2f x)\n", "ours, frames as fast as they go", fastBest,
              bareBest > 0 ? fastBest / bareBest : 0);
  std::printf("  %-32s %10.0f messages/s (%.2f x)\n", "ours @1000fps", pacedBest,
              bareBest > 0 ? pacedBest / bareBest : 0);
  if (bareBest == 0 || fastBest == 0 || pacedBest == 0) {
    std::fprintf(stderr, "a throughput run failed\n");
    return 1;
  }
  return within ? 0 : 1;
}
