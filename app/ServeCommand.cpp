/*
 * Serves a release folder from a development server until SIGINT or SIGTERM arrives. The main
 * thread blocks both signals, starts the server, prints its URLs and any release URLs that point
 * elsewhere, then sleeps in sigwait. A signal therefore ends the wait as an ordinary return value,
 * and the server is stopped in normal code rather than in a signal handler.
 */
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <iostream>

#include <nlohmann/json.hpp>

#include "app/CommandLine.h"
#include "app/Commands.h"
#include "engine/platform/FileSystem.h"
#include "tools/DevServer.h"
#include "tools/Packer.h"

namespace App {
namespace {

// Notes for URLs of the release that do not lead to this server: devices would go there instead.
void NoteForeignUrls(Velmora::Tools::DevServer& server, const std::filesystem::path& release) {
  const auto bytes = Engine::ReadWholeFile(release / Velmora::Tools::kRemoteManifestFile);
  // A manifest that is missing, unreadable or not a JSON object just yields no notes; serving goes
  // on.
  if (!bytes) return;
  const auto manifest = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (!manifest.is_object()) return;
  // Drops the last character of the URL, its closing slash. The comparison adds one back, so that
  // port 8080 does not match a URL on port 80801.
  const std::string origin = server.url().substr(0, server.url().size() - 1);
  for (const char* member : {"updateURL", "downloadRoot"}) {
    auto url = manifest.find(member);
    if (url == manifest.end() || !url->is_string()) continue;
    const std::string text = url->get<std::string>();
    if (!text.starts_with(origin + "/"))
      server.Note("velmora serve: note: remote.json's " + std::string(member) + " is " + text +
                  "; devices go there, not here (pack with URLs of this server to use it)");
  }
}

}  // namespace

int ServeCommand(const std::vector<std::string>& args) {
  CommandLine line(args);
  if (const auto exitCode = line.Check("serve", {"release", "port", "host", "cert", "key"}, {"release"})) return *exitCode;
  Velmora::Tools::DevServerOptions options;
  options.release = *line.Value("release");
  options.host = line.Value("host").value_or("127.0.0.1");
  options.certificate = line.Value("cert").value_or("");
  options.key = line.Value("key").value_or("");
  if (auto port = line.Value("port")) {
    // from_chars never throws: it reports overflow through `problem` and the stopping point
    // through `end`. For "80a" it stops at the "a", so end falls short of the text's end and the
    // port is refused.
    const auto [end, problem] = std::from_chars(port->data(), port->data() + port->size(), options.port);
    if (problem != std::errc() || end != port->data() + port->size() || options.port < 0 || options.port > 65535) {
      std::cerr << "velmora serve: --port must be a number from 0 to 65535 (0: any free port), not \"" << *port
                << "\"\n";
      return 2;
    }
  }

  // The server's threads inherit this mask, so SIGINT and SIGTERM reach only the sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Must come before Start, as threads take their mask when created. A signal arriving during
  // startup stays pending until sigwait picks it up.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::string error;
  auto server = Velmora::Tools::DevServer::Start(options, error);
  if (!server) {
    std::cerr << "velmora serve: " << error << std::endl;
    return 1;
  }
  server->Note("velmora serve: listening on " + server->url());
  server->Note("velmora serve: version query POST " + server->QueryUrl() + ", files under " + server->DownloadUrl() +
               " (from " + options.release.string() + ")");
  NoteForeignUrls(*server, options.release);
  server->Note("velmora serve: stop with Ctrl+C");

  int received = 0;
  // sigwait returns an error number on failure, so the loop waits again until a signal was really
  // received.
  while (sigwait(&stopSignals, &received) != 0) {
  }
  server->Note(std::string("velmora serve: ") + (received == SIGINT ? "SIGINT" : "SIGTERM") + ", stopping");
  server->Stop();
  return 0;
}

}  // namespace App
