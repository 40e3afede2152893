#include "tools/DevServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/FileSystem.h"
#include "tools/Packer.h"
#include "update/ReleaseSignature.h"

namespace Velmora::Tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultQueryPath = "/version";
constexpr std::string_view kDefaultDownloadPath = "/files/";
constexpr size_t kChunk = 64 * 1024;

std::string PercentDecoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      decoded += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The path of an absolute URL as the server sees it (decoded, without query or
// fragment): "https://cdn.example.com/game/" -> "/game/"; nullopt when `url` is not one.
std::optional<std::string> UrlPath(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return std::nullopt;
  url.remove_prefix(scheme + 3);
  const size_t slash = url.find('/');
  if (slash == std::string_view::npos) return "/";
  std::string_view path = url.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));
  return PercentDecoded(path);
}

// What the release folder holds right now.
struct ReleaseState {
  std::optional<std::vector<uint8_t>> manifest;  // remote.json's bytes
  std::string queryPath{kDefaultQueryPath};
  std::string downloadPath{kDefaultDownloadPath};
};

ReleaseState ReadRelease(const fs::path& folder) {
  ReleaseState state;
  state.manifest = Engine::ReadWholeFile(folder / kRemoteManifestFile);
  if (!state.manifest) return state;
  const auto json = nlohmann::json::parse(state.manifest->begin(), state.manifest->end(), nullptr, false);
  if (!json.is_object()) return state;
  auto pathOf = [&](const char* member) -> std::optional<std::string> {
    auto it = json.find(member);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return UrlPath(it->get<std::string>());
  };
  if (auto path = pathOf("updateURL")) state.queryPath = *path;
  if (auto path = pathOf("downloadRoot")) state.downloadPath = *path;
  return state;
}

// The signature line of remote.json.sig, when it holds one fit for a header.
std::optional<std::string> ReadSignature(const fs::path& folder) {
  auto bytes = Engine::ReadWholeFile(folder / kSignatureFile);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f) return std::nullopt;
  return text;
}

enum class PathVerdict { Ok, Refused, NoFile };

// "." and ".." segments and NULs are refused anywhere in the path; an empty
// segment names no file.
PathVerdict CheckSegments(std::string_view path, bool relative) {
  if (path.find('\0') != std::string_view::npos) return PathVerdict::Refused;
  PathVerdict verdict = PathVerdict::Ok;
  size_t start = relative ? 0 : 1;  // an absolute path's leading "/" opens no segment
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return PathVerdict::Refused;
    if (segment.empty() && (relative || end < path.size())) verdict = PathVerdict::NoFile;
    start = end + 1;
  }
  return verdict;
}

bool IsInside(const fs::path& path, const fs::path& folder) {
  auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

void Answer(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text + "\n", "text/plain");
}

std::string UrlHost(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

std::unique_ptr<DevServer> DevServer::Start(DevServerOptions options, std::string& error) {
  if (!fs::is_directory(options.release)) {
    error = "the release folder \"" + options.release.string() + "\" does not exist or is not a folder";
    return nullptr;
  }
  if (options.certificate.empty() != options.key.empty()) {
    error = "HTTPS needs both a certificate (--cert) and its key (--key)";
    return nullptr;
  }
  std::unique_ptr<DevServer> server(new DevServer);
  const bool secure = !options.certificate.empty();
  if (secure) {
    for (const fs::path& file : {options.certificate, options.key})
      if (!fs::is_regular_file(file)) {
        error = "the file \"" + file.string() + "\" does not exist";
        return nullptr;
      }
    auto tls = std::make_unique<httplib::SSLServer>(options.certificate.c_str(), options.key.c_str());
    if (!tls->is_valid()) {
      error = "cannot serve HTTPS with the certificate \"" + options.certificate.string() + "\" and the key \"" +
              options.key.string() + "\" (not PEM, or the key does not belong to the certificate)";
      return nullptr;
    }
    server->server_ = std::move(tls);
  } else {
    server->server_ = std::make_unique<httplib::Server>();
  }
  server->options_ = std::move(options);
  httplib::Server& http = *server->server_;
  // SO_REUSEADDR only: the library's default SO_REUSEPORT would let two servers share a port unnoticed.
  http.set_socket_options([](socket_t socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  http.set_keep_alive_timeout(1);  // an idle connection holds up Stop for at most a second
  http.set_payload_max_length(1 << 20);  // a version query is a short form
  server->Route();

  const std::string& host = server->options_.host;
  const int port = server->options_.port;
  if (port < 0 || port > 65535) {
    error = "the port " + std::to_string(port) + " is not from 0 to 65535";
    return nullptr;
  }
  server->port_ = port == 0 ? http.bind_to_any_port(host) : (http.bind_to_port(host, port) ? port : -1);
  if (server->port_ <= 0) {
    error = "cannot listen on " + host + " port " + std::to_string(port) + " (in use, or not an address of this machine)";
    return nullptr;
  }
  server->url_ = std::string(secure ? "https" : "http") + "://" + UrlHost(host) + ":" + std::to_string(server->port_) + "/";
  server->listener_ = std::thread([&http] { http.listen_after_bind(); });
  // stop() reaches only a server that is already accepting.
  for (int wait = 0; wait < 10000 && !http.is_running(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!ReadRelease(server->options_.release).manifest)
    server->Note("note: " + (server->options_.release / kRemoteManifestFile).string() +
                  " does not exist yet; the version query answers 404 until a pack writes it");
  return server;
}

DevServer::~DevServer() { Stop(); }

void DevServer::Stop() {
  if (!listener_.joinable()) return;
  server_->stop();
  listener_.join();
}

std::string DevServer::QueryUrl() const {
  return url_.substr(0, url_.size() - 1) + ReadRelease(options_.release).queryPath;
}

std::string DevServer::DownloadUrl() const {
  return url_.substr(0, url_.size() - 1) + ReadRelease(options_.release).downloadPath;
}

void DevServer::Note(const std::string& line) {
  std::lock_guard lock(logMutex_);
  if (options_.log) {
    options_.log(line);
  } else {
    std::cout << line << std::endl;
  }
}

void DevServer::Route() {
  httplib::Server& http = *server_;
  const fs::path release = options_.release;

  http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    if (CheckSegments(request.path, false) != PathVerdict::Refused) return httplib::Server::HandlerResponse::Unhandled;
    Answer(response, 403, "refused: the path has a \".\" or \"..\" segment or a NUL");
    return httplib::Server::HandlerResponse::Handled;
  });

  http.Post(".*", [release](const httplib::Request& request, httplib::Response& response) {
    const ReleaseState state = ReadRelease(release);
    if (request.path != state.queryPath) return Answer(response, 404, "no version query at " + request.path);
    if (!state.manifest) return Answer(response, 404, "the release folder holds no remote.json");
    response.status = 200;
    response.set_content(reinterpret_cast<const char*>(state.manifest->data()), state.manifest->size(),
                         "application/json");
    if (auto signature = ReadSignature(release)) response.set_header(std::string(App::kReleaseSignatureHeader), *signature);
  });

  http.Get(".*", [release](const httplib::Request& request, httplib::Response& response) {
    const ReleaseState state = ReadRelease(release);
    if (!request.path.starts_with(state.downloadPath)) return Answer(response, 404, "nothing at " + request.path);
    const std::string name = request.path.substr(state.downloadPath.size());
    if (CheckSegments(name, true) != PathVerdict::Ok) return Answer(response, 404, "no file at " + request.path);
    std::error_code ignored;
    const fs::path root = fs::weakly_canonical(release / kDownloadFolder, ignored);
    const fs::path file = fs::weakly_canonical(root / name, ignored);
    if (!IsInside(file, root)) return Answer(response, 403, "refused: " + request.path + " leads out of the download root");
    if (!fs::is_regular_file(file, ignored)) return Answer(response, 404, "no file at " + request.path);
    auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
    const auto size = fs::file_size(file, ignored);
    if (!*stream || ignored) return Answer(response, 404, "cannot read " + request.path);
    response.status = 200;
    response.set_content_provider(static_cast<size_t>(size), "application/octet-stream",
                                  [stream](size_t offset, size_t length, httplib::DataSink& sink) {
                                    std::vector<char> buffer(std::min(length, kChunk));
                                    stream->seekg(static_cast<std::streamoff>(offset));
                                    stream->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                                    const std::streamsize got = stream->gcount();
                                    // A file cut short since it was measured ends the answer early.
                                    return got > 0 && sink.write(buffer.data(), static_cast<size_t>(got));
                                  });
  });

  http.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    const size_t bytes = request.method == "HEAD" ? 0 : response.body.empty() ? response.content_length_ : response.body.size();
    std::string line = request.method + " " + request.path + " " + std::to_string(response.status) + " " +
                       std::to_string(bytes) + " bytes";
    if (request.method == "POST" && request.has_param("ver")) {
      line += " (";
      for (const char* field : {"ver", "ver_persistent", "tag", "platform"})
        if (request.has_param(field)) line += std::string(line.back() == '(' ? "" : " ") + field + "=" + request.get_param_value(field);
      line += ")";
    }
    Note(line);
  });
}

}  // namespace Velmora::Tools
