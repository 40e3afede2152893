/*
 * Serves a release folder over HTTP or HTTPS: a POST to the query path returns the manifest with
 * its signature header, and GET or HEAD below the download path returns files, whole or in byte
 * ranges. An acceptor thread queues sockets; a worker takes one, wraps it in a Transport and
 * passes its requests through ParseHead, Answer, Send and the log in turn. The folder is read anew
 * as requests come, so a new pack shows without a restart. The threads share the queue, the log
 * and a stop descriptor that ends their waits.
 */
#include "tools/DevServer.h"

#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <cstdio>
#include <ctime>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/AsciiCase.h"
#include "engine/platform/FileSystem.h"
#include "tools/Packer.h"
#include "update/ReleaseSignature.h"

namespace Velmora::Tools {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kDefaultQueryPath = "/version";
constexpr std::string_view kDefaultDownloadPath = "/files/";

// Decodes once, left to right: "%2e" becomes ".", while "%252e" becomes "%2e" and stays so. A "%"
// without two hex digits after it is kept as it is. Paths are checked after this step, so an
// encoded ".." is seen as one.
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
  // A URL that ends at its host has the path "/". Any path returned starts with "/", which
  // QueryUrl and DownloadUrl rely on when they join it to the server's address.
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

// Takes both paths from the URLs inside the manifest, so the server answers where a client of this
// release would ask. Without a manifest, or with a member that is missing, not a string or not an
// absolute URL, the matching default stays.
ReleaseState ReadRelease(const fs::path& folder) {
  ReleaseState state;
  state.manifest = Engine::ReadWholeFile(folder / kRemoteManifestFile);
  if (!state.manifest) return state;
  // The parse is told not to throw; broken JSON comes back as a value that is no object. The
  // manifest bytes are then still served, under the default paths.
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
  // A control character, such as the line break between two lines of text, would split the header
  // line this goes into, so such a file counts as holding no signature.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f) return std::nullopt;
  return text;
}

enum class PathVerdict { Ok, Refused, NoFile };

// "." and ".." segments and NULs are refused anywhere in the path; an empty
// segment names no file.
PathVerdict CheckSegments(std::string_view path, bool relative) {
  // NoFile does not end the scan, so "a//.." is still Refused. For a relative path an empty name
  // and a trailing "/" both give NoFile; an absolute "/" or "/a/" is Ok, while "//a" is NoFile.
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

// Compares whole path components, so "/r/files2" is not inside "/r/files" although the text begins
// alike. Both paths must be canonical already, since ".." and links are not resolved here. A
// folder counts as inside itself.
bool IsInside(const fs::path& path, const fs::path& folder) {
  auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// An IPv6 literal has colons of its own and needs brackets to keep them apart from the port.
std::string UrlHost(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}


// Control characters, DEL and "\" as \xNN: what a client sends cannot start a
// log line of its own or drive the terminal.
std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string printable;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Escaping the backslash too keeps the output unambiguous: a sent "\x0A" shows as "\x5Cx0A", a
    // real line feed as "\x0A".
    if (byte < 0x20 || byte == 0x7f || c == '\\') {
      printable += "\\x";
      printable += kHex[byte >> 4];
      printable += kHex[byte & 15];
    } else {
      printable += c;
    }
  }
  return printable;
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// --- The byte stream of one connection --------------------------------------------------------

// One accepted socket, plain or TLS. Every wait ends at its deadline or as soon as
// the server stops (`stopFd` becomes readable), whatever the client does.
class Transport {
 public:
  // Takes ownership of fd; the SSL_CTX stays the caller's. The socket must not block, because
  // reads and writes are tried first and waited for in Wait, where the deadline and the stop
  // count.
  Transport(int fd, SSL_CTX* tls, int stopFd) : fd_(fd), stopFd_(stopFd) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    if (tls) {
      ssl_ = SSL_new(tls);
      SSL_set_fd(ssl_, fd_);
    }
  }
  ~Transport() {
    // SSL_set_fd leaves the descriptor open when the SSL is freed, so the close below is needed
    // for TLS too.
    if (ssl_) SSL_free(ssl_);
    ::close(fd_);
  }
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  bool Handshake(Clock::time_point deadline) {
    if (!ssl_) return true;
    for (;;) {
      // The handshake can take several round trips; each call carries on where the last one
      // paused, once the socket is ready in the direction it asked for.
      const int done = SSL_accept(ssl_);
      if (done == 1) return true;
      if (!WaitFor(SSL_get_error(ssl_, done), deadline)) return false;
    }
  }

  // Appends what arrives next to `buffer`; false at the end of the stream, a
  // time-out, a stop or an error.
  bool ReadMore(std::string& buffer, Clock::time_point deadline) {
    char chunk[16 * 1024];
    for (;;) {
      if (ssl_) {
        size_t got = 0;
        // The read comes before the wait because OpenSSL may already hold decrypted bytes, which a
        // poll of the socket would not show.
        const int done = SSL_read_ex(ssl_, chunk, sizeof chunk, &got);
        if (done == 1) return buffer.append(chunk, got), true;
        if (!WaitFor(SSL_get_error(ssl_, done), deadline)) return false;
      } else {
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got > 0) return buffer.append(chunk, static_cast<size_t>(got)), true;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
        if (!Wait(POLLIN, deadline)) return false;
      }
    }
  }

  bool Write(std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
      // A client that reads fast keeps the socket writable, so a long answer might not reach Wait
      // at all; the stop is therefore looked at on each round.
      if (Stopped()) return false;
      if (ssl_) {
        size_t sent = 0;
        // After a wait OpenSSL expects the same bytes again. The view moves only on success, so
        // the retry passes the same ones.
        const int done = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &sent);
        if (done == 1) {
          bytes.remove_prefix(sent);
        } else if (!WaitFor(SSL_get_error(ssl_, done), deadline)) {
          return false;
        }
      } else {
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
          bytes.remove_prefix(static_cast<size_t>(sent));
        } else if ((sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
                   !Wait(POLLOUT, deadline)) {
          return false;
        }
      }
    }
    return true;
  }

 private:
  // Turns OpenSSL's reason for pausing into the poll it needs: a read can ask for writability and
  // a write for readability. Any other code ends the connection. The error queue is then cleared,
  // because SSL_get_error consults it and this thread goes on to other connections.
  bool WaitFor(int sslError, Clock::time_point deadline) {
    if (sslError == SSL_ERROR_WANT_READ) return Wait(POLLIN, deadline);
    if (sslError == SSL_ERROR_WANT_WRITE) return Wait(POLLOUT, deadline);
    ERR_clear_error();
    return false;
  }
  bool Stopped() const {
    pollfd stop{stopFd_, POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
  }
  bool Wait(short events, Clock::time_point deadline) {
    // Rounding up keeps a last fraction of a millisecond from becoming 0 and failing early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fds[] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 60'000)));
    // An interrupted poll returns true, so the caller tries again and comes back with the time
    // that is left. The stop wins when both descriptors are ready. An error or hang-up on the
    // socket also counts as ready, and the next read or write reports it.
    if (ready < 0) return errno == EINTR;
    return fds[1].revents == 0 && fds[0].revents != 0;
  }

  int fd_;
  int stopFd_;
  SSL* ssl_ = nullptr;
};

// --- Requests and answers ---------------------------------------------------------------------

constexpr size_t kMaxHead = 16 * 1024;
constexpr size_t kMaxBody = 1 << 20;

struct Request {
  std::string method;
  std::string path;   // decoded, without the query
  std::string query;  // after "?", still encoded
  std::map<std::string, std::string> headers;  // names lower-cased; repeated ones joined by ", "
  std::string body;
  bool keepAlive = true;

  // The name must be given in lower case, as ParseHead stores it; nullptr means the header was not
  // sent.
  const std::string* Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? nullptr : &it->second;
  }
};

// [start, end) of a file.
struct ByteRange {
  // HTTP names the last byte itself, so "0-99" is stored as 0 and 100 and written back with end -
  // 1.
  uint64_t start, end;
};

// Either body holds the text, or file and parts say what to stream and body is not looked at. The
// stream sits in a shared_ptr because a Response holding it directly could not be copied.
struct Response {
  int status = 200;
  std::string contentType = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A file answer: these parts of `file`, one after the other, or as
  // multipart/byteranges parts when `boundary` is set.
  std::shared_ptr<std::ifstream> file;
  uint64_t fileSize = 0;
  std::vector<ByteRange> parts;
  std::string boundary;

  std::string PartHead(const ByteRange& part) const {
    return "\r\n--" + boundary + "\r\nContent-Type: " + contentType + "\r\nContent-Range: bytes " +
           std::to_string(part.start) + "-" + std::to_string(part.end - 1) + "/" + std::to_string(fileSize) +
           "\r\n\r\n";
  }
  std::string Tail() const { return "\r\n--" + boundary + "--\r\n"; }
  // This becomes Content-Length, so it has to match what Send writes byte for byte. For ranges
  // 0-99 and 200-249 of a 1000-byte application/octet-stream file with a 20-digit boundary, part
  // heads of 100 and 103 bytes, 150 bytes of data and a tail of 28 make 381.
  uint64_t BodyLength() const {
    if (!file) return body.size();
    uint64_t length = boundary.empty() ? 0 : Tail().size();
    for (const ByteRange& part : parts) length += part.end - part.start + (boundary.empty() ? 0 : PartHead(part).size());
    return length;
  }
};

Response Text(int status, const std::string& text) {
  Response response;
  response.status = status;
  response.body = text + "\n";
  return response;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

// "a=1&b=x+y" -> {a: 1, b: "x y"}.
std::map<std::string, std::string> FormFields(std::string_view text) {
  std::map<std::string, std::string> fields;
  while (!text.empty()) {
    const size_t end = std::min(text.find('&'), text.size());
    std::string pair(text.substr(0, end));
    // Plus signs turn into spaces before decoding, so an encoded "%2B" still comes out as "+".
    std::replace(pair.begin(), pair.end(), '+', ' ');
    const size_t equals = pair.find('=');
    // A pair without "=" gets an empty value, and emplace keeps the first of repeated names:
    // "a=1&a=2" gives 1.
    if (!pair.empty())
      fields.emplace(PercentDecoded(pair.substr(0, equals)),
                     equals == std::string::npos ? std::string() : PercentDecoded(pair.substr(equals + 1)));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return fields;
}

// AnswerFile turns these into 200, 206 and 416. The list of ranges counts only with Parts, since
// the other verdicts can leave entries in it.
enum class RangeVerdict { Whole, Parts, Unsatisfiable };

// The ranges of a "Range" header against a file of `size` bytes, read as nginx
// reads them: "bytes=" (any letter case), then "A-B", "A-" or "-N" separated by
// commas, spaces allowed around them. Another unit: the whole file. A malformed
// list, or one whose every range starts at or past the end: unsatisfiable. Ranges
// that add up to more than the file (overlaps): the whole file.
RangeVerdict ParseRanges(std::string_view header, uint64_t size, std::vector<ByteRange>& ranges) {
  if (header.size() < 7 || Engine::AsciiLower(std::string(header.substr(0, 6))) != "bytes=") return RangeVerdict::Whole;
  const char* p = header.data() + 6;
  const char* const end = header.data() + header.size();
  auto at = [&](char c) { return p < end && *p == c; };
  auto digit = [&] { return p < end && *p >= '0' && *p <= '9'; };
  auto spaces = [&] {
    while (at(' ')) ++p;
  };
  auto number = [&](uint64_t& value) {
    value = 0;
    for (; digit(); ++p) {
      // Stops before the multiplication could overflow; such a number makes the list unsatisfiable
      // instead of wrapping to a small offset.
      if (value > (UINT64_MAX - 9) / 10) return false;
      value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    return true;
  };
  uint64_t total = 0;
  for (;;) {
    // suffix marks "-N", the last N bytes, and open marks "A-", from A to the end; with neither
    // set both ends were given.
    uint64_t start = 0, last = 0;
    bool suffix = false, open = false;
    spaces();
    if (!at('-')) {
      if (!digit() || !number(start)) return RangeVerdict::Unsatisfiable;
      spaces();
      if (!at('-')) return RangeVerdict::Unsatisfiable;
      ++p;
      spaces();
      open = p == end || at(',');
    } else {
      suffix = true;
      ++p;
    }
    if (!open) {
      if (!digit() || !number(last)) return RangeVerdict::Unsatisfiable;
      spaces();
      if (p != end && !at(',')) return RangeVerdict::Unsatisfiable;
    }
    uint64_t stop = size;  // one past the last byte
    // Of 1000 bytes, "-100" gives 900 to 1000, "-2000" gives 0 to 1000, "200-299" gives 200 to 300
    // and "900-5000" stops at 1000. last + 1 is formed only when last is below size, so it cannot
    // overflow.
    if (suffix) {
      start = last < size ? size - last : 0;
    } else if (!open && last < size) {
      stop = last + 1;
    }
    // In a file that has bytes, a range that starts past the end or runs backwards, as "5-3" does,
    // is skipped while the others still count.
    if (start < stop) {
      ranges.push_back({start, stop});
      total += stop - start;
    } else if (start == 0) {
      return RangeVerdict::Whole;  // "-0", or any range of an empty file
    }
    if (p == end) break;
    ++p;  // the ","
  }
  if (ranges.empty()) return RangeVerdict::Unsatisfiable;
  // Of 1000 bytes, "0-599,400-999" adds up to 1200 and gets the whole file; "0-99,50-149" overlaps
  // too but totals 200, so both parts are sent.
  if (total > size) return RangeVerdict::Whole;
  return RangeVerdict::Parts;
}

// The counter starts at a random value and is atomic because several workers may ask at once.
// UINT64_MAX has 20 digits, so the padded text is 20 characters long and fits with its NUL.
std::string NewBoundary() {
  static std::atomic<uint64_t> counter{std::random_device{}()};
  char text[24];
  std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(++counter));
  return text;
}

// The path is tested before the manifest; without a manifest the path to ask at is the default
// one. The body is the manifest byte for byte as on disk, not JSON dumped again, and a missing or
// unfit signature just leaves the header out.
Response AnswerQuery(const fs::path& release, const Request& request) {
  const ReleaseState state = ReadRelease(release);
  if (request.path != state.queryPath) return Text(404, "no version query at " + request.path);
  if (!state.manifest) return Text(404, "the release folder holds no remote.json");
  Response response;
  response.contentType = "application/json";
  response.body.assign(state.manifest->begin(), state.manifest->end());
  if (auto signature = ReadSignature(release))
    response.headers.emplace_back(std::string(App::kReleaseSignatureHeader), *signature);
  return response;
}

// The validators of a file, from its size and modification time: a strong ETag
// that changes with any rewrite, and Last-Modified as an HTTP date.
struct Validators {
  std::string etag;
  std::string lastModified;
};

// When stat fails both fields stay empty; AnswerFile then sends neither header and lets no
// If-Range match. The quotes belong to the tag, since If-Range is compared with it as text. For
// 1000 bytes the first number is 3e8.
Validators ValidatorsOf(const fs::path& file, uint64_t size) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {};
  char etag[64];
  std::snprintf(etag, sizeof etag, "\"%llx-%llx.%lx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(info.st_mtim.tv_sec), static_cast<long>(info.st_mtim.tv_nsec));
  std::tm utc{};
  gmtime_r(&info.st_mtim.tv_sec, &utc);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return {etag, date};
}

Response AnswerFile(const fs::path& release, const Request& request) {
  const ReleaseState state = ReadRelease(release);
  if (!request.path.starts_with(state.downloadPath)) return Text(404, "nothing at " + request.path);
  // The download path needs its closing "/": with "/files", a request for "/files/a" leaves the
  // name "/a", whose empty first segment makes it a 404.
  const std::string name = request.path.substr(state.downloadPath.size());
  if (CheckSegments(name, true) != PathVerdict::Ok) return Text(404, "no file at " + request.path);
  std::error_code ignored;
  // Canonical paths have their symbolic links followed, so a link in the folder that points
  // elsewhere fails IsInside. The root is resolved the same way, or a release folder reached
  // through a link would refuse its own files.
  const fs::path root = fs::weakly_canonical(release / kDownloadFolder, ignored);
  const fs::path file = fs::weakly_canonical(root / name, ignored);
  if (!IsInside(file, root)) return Text(403, "refused: " + request.path + " leads out of the download root");
  if (!fs::is_regular_file(file, ignored)) return Text(404, "no file at " + request.path);
  Response response;
  response.file = std::make_shared<std::ifstream>(file, std::ios::binary);
  response.fileSize = fs::file_size(file, ignored);
  if (!*response.file || ignored) return Text(404, "cannot read " + request.path);
  response.contentType = "application/octet-stream";
  response.headers.emplace_back("Accept-Ranges", "bytes");
  const Validators validators = ValidatorsOf(file, response.fileSize);
  if (!validators.etag.empty()) {
    response.headers.emplace_back("ETag", validators.etag);
    response.headers.emplace_back("Last-Modified", validators.lastModified);
  }

  std::vector<ByteRange> ranges;
  const std::string* range = request.Header("range");
  // If-Range: the ranges only while the file is the one the client holds a part of.
  const std::string* ifRange = request.Header("if-range");
  // Without If-Range the ranges are honoured as sent. With it, an old tag or date gets the whole
  // file with 200, so a client does not join new bytes to an old part.
  const bool sameFile = !ifRange || (!validators.etag.empty() && (*ifRange == validators.etag ||
                                                                  *ifRange == validators.lastModified));
  const RangeVerdict verdict =
      range && sameFile ? ParseRanges(*range, response.fileSize, ranges) : RangeVerdict::Whole;
  if (verdict == RangeVerdict::Unsatisfiable) {
    Response refused = Text(416, "no range of \"" + *range + "\" can be served from a file of " +
                                     std::to_string(response.fileSize) + " bytes");
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(response.fileSize));
    return refused;
  }
  if (verdict == RangeVerdict::Whole) {
    response.parts = {{0, response.fileSize}};
    return response;
  }
  response.status = 206;
  response.parts = ranges;
  // One range goes out as bare bytes with Content-Range in the head; with several, each part
  // carries its own. Skipped ranges do not count here, so "0-99,5000-" of 1000 bytes is a single
  // one.
  if (ranges.size() == 1) {
    response.headers.emplace_back("Content-Range", "bytes " + std::to_string(ranges[0].start) + "-" +
                                                       std::to_string(ranges[0].end - 1) + "/" +
                                                       std::to_string(response.fileSize));
  } else {
    response.boundary = NewBoundary();
  }
  return response;
}

// The method picks the handler, so a GET at the query path is looked up as a file. A NoFile
// verdict passes this check; AnswerFile tests the file name again by the stricter relative rule.
Response Answer(const fs::path& release, const Request& request) {
  if (CheckSegments(request.path, false) == PathVerdict::Refused)
    return Text(403, "refused: the path has a \".\" or \"..\" segment or a NUL");
  if (request.method == "POST") return AnswerQuery(release, request);
  if (request.method == "GET" || request.method == "HEAD") return AnswerFile(release, request);
  Response response = Text(405, "this server answers GET, HEAD and POST");
  response.headers.emplace_back("Allow", "GET, HEAD, POST");
  return response;
}

// The request line and headers (without the blank line); nullopt: 400.
std::optional<Request> ParseHead(std::string_view head) {
  Request request;
  size_t lineEnd = head.find("\r\n");
  const std::string_view line = head.substr(0, lineEnd);
  // The method ends at the first space and the version starts after the last, so a target with
  // spaces in it is kept whole. A single space means that a part is missing.
  const size_t firstSpace = line.find(' '), lastSpace = line.rfind(' ');
  if (firstSpace == std::string_view::npos || firstSpace == lastSpace) return std::nullopt;
  request.method = std::string(line.substr(0, firstSpace));
  std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  const std::string_view version = line.substr(lastSpace + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
  // A target with scheme and host is cut down to its path; one that ends at the host leaves
  // nothing and is refused. A target that starts with "/" may carry "://" in its query and is left
  // alone.
  if (const size_t scheme = target.find("://"); scheme != std::string_view::npos && !target.starts_with("/")) {
    target.remove_prefix(scheme + 3);
    target.remove_prefix(std::min(target.find('/'), target.size()));
  }
  if (!target.starts_with("/")) return std::nullopt;
  // Split before decoding, so an encoded "%3F" stays part of the path.
  const size_t question = target.find('?');
  request.path = PercentDecoded(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));

  while (lineEnd != std::string_view::npos && lineEnd + 2 < head.size()) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string_view field = head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                                         : lineEnd - start);
    const size_t colon = field.find(':');
    // A continuation line begins with a blank, so it fails here with or without a colon: folded
    // headers are a 400.
    if (colon == std::string_view::npos || colon == 0 || field.substr(0, colon).find_first_of(" \t") != std::string_view::npos)
      return std::nullopt;
    const std::string name = Engine::AsciiLower(std::string(field.substr(0, colon)));
    const std::string value = Trimmed(field.substr(colon + 1));
    auto [it, fresh] = request.headers.emplace(name, value);
    // Two equal Content-Length headers count as one; two different ones leave the end of the body
    // undecided and are a 400. Other repeats are joined in the order they came.
    if (!fresh) {
      if (name == "content-length" && it->second != value) return std::nullopt;
      if (name != "content-length") it->second += ", " + value;
    }
  }
  const std::string connection = Engine::AsciiLower(request.headers.count("connection") ? request.headers["connection"] : "");
  // HTTP/1.1 keeps the connection unless told to close it; HTTP/1.0 closes it unless told to keep
  // it.
  request.keepAlive = version == "HTTP/1.1" ? connection.find("close") == std::string::npos
                                            : connection.find("keep-alive") != std::string::npos;
  return request;
}

std::string LogLine(const Request& request, const Response& response) {
  std::string line = Printable(request.method) + " " + Printable(request.path) + " " + std::to_string(response.status) +
                     " " + std::to_string(request.method == "HEAD" ? 0 : response.BodyLength()) + " bytes";
  if (request.method != "POST") return line;
  auto fields = FormFields(request.query);
  const std::string* type = request.Header("content-type");
  // merge leaves names already present alone, so a field in the query wins over the same one in
  // the body.
  if (type && Engine::AsciiLower(*type).starts_with("application/x-www-form-urlencoded"))
    fields.merge(FormFields(request.body));
  if (!fields.contains("ver")) return line;
  // With ver 1.2 and platform android the line ends in "(ver=1.2 platform=android)"; fields that
  // were not sent are passed over.
  line += " (";
  for (const char* field : {"ver", "ver_persistent", "tag", "platform"})
    if (auto it = fields.find(field); it != fields.end())
      line += std::string(line.back() == '(' ? "" : " ") + field + "=" + Printable(it->second);
  return line + ")";
}

// Writes the answer (only its head for a HEAD request); false when the connection cannot go on (a write failed, or
// the file came up short of the size it was measured at).
bool Send(Transport& transport, bool headOnly, const Response& response, bool keepAlive,
          std::chrono::milliseconds patience) {
  // Each write gets a new deadline, so patience limits one write, at most 64 KiB of file data, and
  // not the time a large file takes as a whole.
  const auto deadline = [patience] { return Clock::now() + patience; };
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
  head += "Content-Type: " +
          (response.boundary.empty() ? response.contentType : "multipart/byteranges; boundary=" + response.boundary) +
          "\r\n";
  // A HEAD answer announces the length a GET would have, though no body follows.
  head += "Content-Length: " + std::to_string(response.BodyLength()) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (!transport.Write(head, deadline())) return false;
  if (headOnly) return true;
  if (!response.file) return transport.Write(response.body, deadline());
  std::vector<char> buffer(64 * 1024);
  for (const ByteRange& part : response.parts) {
    if (!response.boundary.empty() && !transport.Write(response.PartHead(part), deadline())) return false;
    response.file->clear();
    response.file->seekg(static_cast<std::streamoff>(part.start));
    for (uint64_t at = part.start; at < part.end;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), part.end - at));
      response.file->read(buffer.data(), static_cast<std::streamsize>(want));
      const auto got = static_cast<size_t>(response.file->gcount());
      // The length is already promised in the head, so a file that became shorter cannot be
      // finished; false makes the caller close the connection, which is how the client learns of
      // it.
      if (got == 0 || !transport.Write(std::string_view(buffer.data(), got), deadline())) return false;
      at += got;
    }
  }
  return response.boundary.empty() || transport.Write(response.Tail(), deadline());
}

// Answers the requests of one connection until the client closes it, stops
// sending in time, breaks the protocol or the server stops.
void ServeConnection(Transport& transport, const DevServerOptions& options,
                     const std::function<void(const std::string&)>& note) {
  const fs::path& release = options.release;
  // The handshake and the first request share one deadline counted from here, so a slow handshake
  // leaves less time for the request.
  const auto opened = Clock::now();
  if (!transport.Handshake(opened + options.requestTime)) return;
  // Bytes received but not yet used. They outlive a round of the loop, since a client may send its
  // next request before it has the last answer.
  std::string pending;
  for (bool first = true;; first = false) {
    // A kept-alive connection must start its next request soon; each request must arrive whole in time.
    if (pending.empty() && !transport.ReadMore(pending, first ? opened + options.requestTime
                                                              : Clock::now() + options.idleTime))
      return;
    const auto deadline = (first ? opened : Clock::now()) + options.requestTime;
    size_t headEnd;
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
      // Tested while the blank line is still missing; this bounds what a head without an end can
      // make the server keep.
      if (pending.size() > kMaxHead) {
        Send(transport, false, Text(431, "the request head is over 16 KiB"), false, options.requestTime);
        return note("- (a request head over 16 KiB) 431");
      }
      if (!transport.ReadMore(pending, deadline)) return;
    }
    std::optional<Request> request = ParseHead(std::string_view(pending).substr(0, headEnd));
    if (!request) {
      Send(transport, false, Text(400, "not an HTTP/1.1 request"), false, options.requestTime);
      return note("- " + Printable(pending.substr(0, std::min(pending.find("\r\n"), size_t(200)))) + " 400");
    }
    // A refusal closes the connection: the body may be unread or its length unknown, and its bytes
    // would otherwise be parsed as the next request.
    std::optional<Response> refusal;
    size_t length = 0;
    if (request->Header("transfer-encoding")) {
      refusal = Text(411, "send the body with a Content-Length");
    } else if (const std::string* header = request->Header("content-length")) {
      // At most 18 digits, so stoull cannot overflow; the size limit is a separate test with its
      // own status.
      const bool digits = !header->empty() && header->size() < 19 &&
                          header->find_first_not_of("0123456789") == std::string::npos;
      const uint64_t value = digits ? std::stoull(*header) : 0;
      if (!digits) refusal = Text(400, "a Content-Length that is not a number");
      else if (value > kMaxBody) refusal = Text(413, "a body over 1 MiB");
      else length = static_cast<size_t>(value);
    }
    if (refusal) {
      Send(transport, request->method == "HEAD", *refusal, false, options.requestTime);
      return note(LogLine(*request, *refusal));
    }
    const std::string* expect = request->Header("expect");
    // A client that sent this header may hold the body back until it gets the go-ahead. When the
    // body is already here, or has length 0, none is sent.
    if (expect && Engine::AsciiLower(*expect) == "100-continue" && pending.size() < headEnd + 4 + length &&
        !transport.Write("HTTP/1.1 100 Continue\r\n\r\n", deadline))
      return;
    while (pending.size() < headEnd + 4 + length)
      if (!transport.ReadMore(pending, deadline)) return;
    // The 4 is the length of the blank line's "\r\n\r\n". With headEnd 120 and length 30 the body
    // is bytes 124 to 153, and anything from 154 on stays in pending for the next request.
    request->body = pending.substr(headEnd + 4, length);
    pending.erase(0, headEnd + 4 + length);

    const Response response = Answer(release, *request);
    const bool sent = Send(transport, request->method == "HEAD", response, request->keepAlive, options.requestTime);
    note(LogLine(*request, response));
    if (!sent || !request->keepAlive) return;
  }
}

}  // namespace

// --- Connections -------------------------------------------------------------------------------

// The listening socket, the acceptor thread and the workers. A connection waits
// in a bounded queue for a worker; past `queued` waiting it is closed at once.
class DevServer::Connections {
 public:
  using Serve = std::function<void(Transport&)>;

  // Takes over the listener and the TLS context. The threads start in the body, not in the
  // initialiser list, because mutex_, wake_ and queue_ are declared after them and have to exist
  // first.
  Connections(int listener, SSL_CTX* tls, int workers, size_t queued, Serve serve,
              std::function<void(const std::string&)> note)
      : listener_(listener), stop_(::eventfd(0, EFD_CLOEXEC)), tls_(tls), queued_(queued), serve_(std::move(serve)),
        note_(std::move(note)) {
    acceptor_ = std::thread([this] { Accept(); });
    for (int i = 0; i < std::max(workers, 1); ++i) workers_.emplace_back([this] { Work(); });
  }
  ~Connections() {
    // The threads must be joined first; until then they may still poll stop_ or make an SSL from
    // tls_.
    Stop();
    ::close(stop_);
    if (tls_) SSL_CTX_free(tls_);
  }

  void Stop() {
    // A joined acceptor means Stop has run, so the destructor may call it again. It must not be
    // called from a worker, for instance through the log callback, as that thread would be joining
    // itself.
    if (!acceptor_.joinable()) return;
    {
      // Set under the lock, or a worker that has just tested the condition could fall asleep after
      // the notification and miss it.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    // Nothing reads the eventfd, so it stays readable and ends later waits as well as present
    // ones.
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);  // wakes every wait at once
    wake_.notify_all();
    acceptor_.join();
    // Connections still in the listen backlog are reset with it, so no client waits for an answer that never comes.
    ::close(listener_);
    // A worker leaves its connection, whose waits now fail, and takes no new one. With the threads
    // gone the queue can be emptied without the lock.
    for (auto& worker : workers_) worker.join();
    for (int fd : queue_) ::close(fd);
    queue_.clear();
  }

 private:
  void Accept() {
    for (;;) {
      pollfd fds[] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
      // An interrupted poll leaves both revents at their initial 0, so the loop just polls again.
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      if (!fds[0].revents) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        // Out of descriptors: let the workers close some rather than spin.
        if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      // An answer's head and body go out in separate writes; without this the
      // body waits for the client's delayed ACK on a kept-alive connection.
      int noDelay = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
      std::unique_lock lock(mutex_);
      // The lock is dropped before the close and the log call, so a slow log does not hold up
      // workers that want the next socket. With queued_ at 0 every connection would end here.
      if (queue_.size() >= queued_) {
        lock.unlock();
        ::close(fd);
        note_("velmora serve: every worker is busy and " + std::to_string(queued_) +
              " connections wait; one more was closed");
        continue;
      }
      queue_.push_back(fd);
      wake_.notify_one();
    }
  }

  void Work() {
    for (;;) {
      int fd;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Tested before the queue is touched, so connections still waiting are not begun; Stop
        // closes them.
        if (stopping_) return;
        fd = queue_.front();
        queue_.pop_front();
      }
      // Made outside the lock, as serving can take long. The Transport owns fd and closes it at
      // the end of this round.
      Transport transport(fd, tls_, stop_);
      serve_(transport);
    }
  }

  int listener_;
  int stop_;
  SSL_CTX* tls_;
  size_t queued_;
  Serve serve_;
  std::function<void(const std::string&)> note_;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Accepted sockets no worker has taken yet, oldest first; guarded by mutex_, like stopping_,
  // while the threads run.
  std::deque<int> queue_;
  bool stopping_ = false;
};

namespace {

// A listening socket on host:port (0: any free port), and the port it got; -1 when none.
int Listen(const std::string& host, int port, int& bound) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int listener = -1;
  // A host name can have several addresses, IPv4 and IPv6; the first one that can be bound and
  // listened on is used.
  for (addrinfo* address = found; address && listener < 0; address = address->ai_next) {
    listener = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (listener < 0) continue;
    // SO_REUSEADDR only: SO_REUSEPORT would let two servers share a port unnoticed.
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listener, address->ai_addr, address->ai_addrlen) != 0 || ::listen(listener, 128) != 0) {
      ::close(listener);
      listener = -1;
    }
  }
  ::freeaddrinfo(found);
  if (listener < 0) return -1;
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &size);
  // The port is read back from the socket because 0 lets the system choose. It is in network byte
  // order and sits in a different struct for IPv6.
  bound = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  return listener;
}

}  // namespace

// Checks the folder and the certificate pair before opening the socket. Until Connections takes
// the TLS context over, each failure path after its creation has to free it.
std::unique_ptr<DevServer> DevServer::Start(DevServerOptions options, std::string& error) {
  if (!fs::is_directory(options.release)) {
    error = "the release folder \"" + options.release.string() + "\" does not exist or is not a folder";
    return nullptr;
  }
  if (options.certificate.empty() != options.key.empty()) {
    error = "HTTPS needs both a certificate (--cert) and its key (--key)";
    return nullptr;
  }
  SSL_CTX* tls = nullptr;
  const bool secure = !options.certificate.empty();
  if (secure) {
    for (const fs::path& file : {options.certificate, options.key})
      if (!fs::is_regular_file(file)) {
        error = "the file \"" + file.string() + "\" does not exist";
        return nullptr;
      }
    tls = SSL_CTX_new(TLS_server_method());
    if (!tls || SSL_CTX_use_certificate_chain_file(tls, options.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls, options.key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(tls) != 1) {
      ERR_clear_error();
      SSL_CTX_free(tls);
      error = "cannot serve HTTPS with the certificate \"" + options.certificate.string() + "\" and the key \"" +
              options.key.string() + "\" (not PEM, or the key does not belong to the certificate)";
      return nullptr;
    }
  }
  // Copied out because options is moved into the server below, while the URL still needs the host.
  const std::string host = options.host;
  const int port = options.port;
  int bound = 0;
  const int listener = port < 0 || port > 65535 ? -1 : Listen(host, port, bound);
  if (listener < 0) {
    if (tls) SSL_CTX_free(tls);
    error = port < 0 || port > 65535
                ? "the port " + std::to_string(port) + " is not from 0 to 65535"
                : "cannot listen on " + host + " port " + std::to_string(port) +
                      " (in use, or not an address of this machine)";
    return nullptr;
  }
  // A client that goes away mid-answer must end that answer, not the process (TLS writes use write()).
  ::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<DevServer> server(new DevServer);
  server->options_ = std::move(options);
  server->port_ = bound;
  server->url_ = std::string(secure ? "https" : "http") + "://" + UrlHost(host) + ":" + std::to_string(bound) + "/";
  DevServer* self = server.get();
  auto note = [self](const std::string& line) { self->Note(line); };
  // The callbacks run on other threads and refer to the server's own options, not to the local
  // ones that were moved from. These stay put because the server lives on the heap. port_ and url_
  // are set before this, since requests can arrive as soon as Connections exists.
  const DevServerOptions& kept = server->options_;
  server->connections_ = std::make_unique<Connections>(
      listener, tls, kept.workers, kept.queued,
      [&kept, note](Transport& transport) { ServeConnection(transport, kept, note); }, note);
  if (!ReadRelease(kept.release).manifest)
    server->Note("note: " + (kept.release / kRemoteManifestFile).string() +
                 " does not exist yet; the version query answers 404 until a pack writes it");
  return server;
}

// The threads have to be gone before options_ and logMutex_ are destroyed, since the callbacks use
// both.
DevServer::~DevServer() { Stop(); }

void DevServer::Stop() {
  if (connections_) connections_->Stop();
}

std::string DevServer::QueryUrl() const {
  // url_ ends in "/" and the path begins with one, so the last character is dropped. The path is
  // read from the release on each call and can change with a new pack.
  return url_.substr(0, url_.size() - 1) + ReadRelease(options_.release).queryPath;
}

std::string DevServer::DownloadUrl() const {
  return url_.substr(0, url_.size() - 1) + ReadRelease(options_.release).downloadPath;
}

void DevServer::Note(const std::string& line) {
  // Workers and the acceptor may log at the same time; the lock keeps their lines apart. The log
  // callback runs inside it, so it must not lead back to Note, which would lock the same mutex
  // twice.
  std::lock_guard lock(logMutex_);
  if (options_.log) {
    options_.log(line);
  } else {
    std::cout << line << std::endl;
  }
}

}  // namespace Velmora::Tools
