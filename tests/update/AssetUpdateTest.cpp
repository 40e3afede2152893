// The file downloader against real loopback servers: pairs saved, every way an
// attempt fails (slow servers and oversized describe files included), retries,
// unsafe names and URLs, partial files, progress, HTTPS.
#include "update/AssetUpdate.h"

#include <gmock/gmock.h>
#include <openssl/evp.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>

#include "core/AssetBundleLoader.h"
#include "core/utils/HashUtil.h"
#include "engine/platform/FileSystem.h"
#include "engine/scene/HostState.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/World.h"
#include "tests/engine/web/LoopbackServer.h"
#include "tests/engine/web/WebTest.h"

namespace Velmora::Support {
namespace {

namespace fs = std::filesystem;
using Engine::LogLevel;
using Engine::Testing::LoopbackServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string Pattern(size_t length, uint8_t seed) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 31 + (i >> 9) + seed) & 0xFF);
  return bytes;
}

std::string Sha256Hex(std::string_view bytes) {
  return Utils::HashUtil::SHA256Hash(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string Md5Hex(std::string_view bytes) {
  return Utils::HashUtil::MD5Hash(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// What the server does with one request for a path.
struct Reply {
  enum class Kind { Body, Status, Drop, Stall, Trickle };
  Kind kind = Kind::Body;
  std::string body;  // Drop, Stall, Trickle: announced in full; Drop, Stall: only the first half is sent
  int status = 200;
  size_t bytesPerTick = 0;  // Trickle
  std::string etag;         // sent as ETag when given
  bool honoursRange = true;  // Body: a Range whose If-Range matches `etag` gets 206 and the rest
};
// `reply` with an ETag, and for a Body, whether it ever answers a Range.
Reply Tagged(Reply reply, std::string etag, bool honoursRange = true) {
  reply.etag = std::move(etag);
  reply.honoursRange = honoursRange;
  return reply;
}
Reply Make(Reply::Kind kind, std::string body, int status = 200, size_t bytesPerTick = 0) {
  Reply reply;
  reply.kind = kind;
  reply.body = std::move(body);
  reply.status = status;
  reply.bytesPerTick = bytesPerTick;
  return reply;
}
Reply Body(std::string body) { return Make(Reply::Kind::Body, std::move(body)); }
Reply Status(int status) { return Make(Reply::Kind::Status, {}, status); }
Reply DropHalfway(std::string body) { return Make(Reply::Kind::Drop, std::move(body)); }
Reply StallHalfway(std::string body) { return Make(Reply::Kind::Stall, std::move(body)); }
Reply Trickle(std::string body, size_t bytesPerTick) {
  return Make(Reply::Kind::Trickle, std::move(body), 200, bytesPerTick);
}

// A loopback server answering each path from a list of replies (the last one
// repeats), counting the requests. Stalled answers wait until the server ends;
// trickled ones send `bytesPerTick` bytes for each Tick() of the test.
class FileServer {
 public:
  explicit FileServer(LoopbackServer& server) : server_(server) {
    server_.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Answer(request, response);
    });
  }
  ~FileServer() { Release(); }

  void Serve(const std::string& path, std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::deque<Reply>(replies.begin(), replies.end());
  }
  int Hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }
  std::vector<std::string> Order() {
    std::lock_guard lock(mutex_);
    return order_;
  }
  // The Range header of each request for `path` ("" for none), in order.
  std::vector<std::string> Ranges(const std::string& path) {
    std::lock_guard lock(mutex_);
    return ranges_[path];
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    releasedChanged_.notify_all();
  }
  void Tick() {
    {
      std::lock_guard lock(mutex_);
      ++ticks_;
    }
    releasedChanged_.notify_all();
  }

 private:
  void Answer(const httplib::Request& request, httplib::Response& response) {
    const std::string& path = request.path;
    Reply reply = Status(404);
    {
      std::lock_guard lock(mutex_);
      ++hits_[path];
      order_.push_back(path);
      ranges_[path].push_back(request.get_header_value("Range"));
      auto& queue = replies_[path];
      if (!queue.empty()) {
        reply = queue.front();
        if (queue.size() > 1) queue.pop_front();
      }
    }
    auto body = std::make_shared<std::string>(std::move(reply.body));
    const size_t half = body->size() / 2;
    if (!reply.etag.empty()) response.set_header("ETag", reply.etag);
    switch (reply.kind) {
      case Reply::Kind::Body:
        response.set_content(*body, "application/octet-stream");
        // httplib cuts the asked range out of any body: a whole answer must make it forget the range.
        if (!request.has_header("Range") || !reply.honoursRange || request.get_header_value("If-Range") != reply.etag)
          const_cast<httplib::Request&>(request).ranges.clear();
        break;
      case Reply::Kind::Status:
        response.status = reply.status;
        response.set_content("no file here", "text/plain");
        break;
      case Reply::Kind::Drop:
      case Reply::Kind::Stall:
        response.set_content_provider(
            body->size(), "application/octet-stream",
            [this, body, half, stall = reply.kind == Reply::Kind::Stall](size_t offset, size_t,
                                                                         httplib::DataSink& sink) {
              if (offset < half) return sink.write(body->data(), half);
              if (stall) {
                std::unique_lock lock(mutex_);
                releasedChanged_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
              }
              return false;  // closes the connection with the rest unsent
            });
        break;
      case Reply::Kind::Trickle:
        response.set_content_provider(
            body->size(), "application/octet-stream",
            [this, body, step = reply.bytesPerTick](size_t offset, size_t, httplib::DataSink& sink) {
              std::unique_lock lock(mutex_);
              releasedChanged_.wait_for(lock, std::chrono::seconds(30), [this] { return released_ || ticks_ > 0; });
              if (released_ || ticks_ == 0) return false;
              --ticks_;
              lock.unlock();
              return sink.write(body->data() + offset, std::min(step, body->size() - offset));
            });
        break;
    }
  }

  LoopbackServer& server_;
  std::mutex mutex_;
  std::condition_variable releasedChanged_;
  bool released_ = false;
  int ticks_ = 0;
  std::map<std::string, std::deque<Reply>> replies_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::vector<std::string>> ranges_;
  std::vector<std::string> order_;
};

class Downloader : public AssetUpdate {
 public:
  using AssetUpdate::maxFileCount;
  using AssetUpdate::stallTimeout;

  bool ended() const { return !downloaded.empty() || !failed.empty(); }
  std::vector<std::string> downloaded;
  std::vector<std::string> failed;

 protected:
  void OnDownloaded(const std::string& filename) override {
    AssetUpdate::OnDownloaded(filename);
    downloaded.push_back(filename);
  }
  void OnFail(const std::string& msg) override {
    AssetUpdate::OnFail(msg);
    failed.push_back(msg);
  }
};

class AssetUpdateTest : public Engine::Testing::WebTest {
 protected:
  AssetUpdateTest() : files(http) {
    http.Start();
    data = folder / "data";
    fs::create_directories(data);
    Engine::HostState::MakeFresh();
    Core::AssetBundleLoader::SetDownloadDir(data.string());
    downloader = &Engine::SceneObject::Create("Updater").AddBehaviour<Downloader>();
    downloader->stallTimeout = 0;  // frames here are quick in real time: only the stall test uses it
  }
  ~AssetUpdateTest() override {
    files.Release();
    // The network thread may have put a request on the wire as the test ended:
    // the server answers it before the replies it reads go.
    http.Stop();
    Engine::HostState::MakeFresh();
  }

  // Files of the data folder under real names (partial files left out), with their bytes.
  std::map<std::string, std::string> RealFiles() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
      const std::string name = fs::relative(entry.path(), data).string();
      if (entry.is_regular_file() && !name.ends_with(AssetUpdate::kPartialSuffix)) found[name] = Read(entry.path());
    }
    return found;
  }
  std::vector<std::string> PartialFiles() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
      if (entry.path().string().ends_with(AssetUpdate::kPartialSuffix)) found.push_back(entry.path().string());
    }
    return found;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    Engine::WriteFileAtomically(path, bytes);
  }
  static void ChangeSettings(const std::function<void(Engine::Settings&)>& change) {
    Engine::Settings settings = Engine::Settings::Current();
    change(settings);
    Engine::Settings::Install(settings);
  }
  // Trickled replies move by one tick at the end of every frame.
  void TickEveryFrame() {
    Engine::World::Get().AddFrameHook(Engine::FramePhase::AfterFrame, [this] { files.Tick(); });
  }

  // Starts the pair and steps frames until it ends; on every frame before the
  // end, no file under a real name may have appeared or changed.
  void Run(const std::string& path, const std::string& file, int32_t size = 0,
           const std::optional<std::string>& sign = std::nullopt, const PairDigests& digests = {}) {
    const auto before = RealFiles();
    downloader->DownloadAndSave(http.Url(path), file, size, sign, digests);
    bool changedEarly = false;
    ASSERT_TRUE(StepUntil([&] {
      if (downloader->ended()) return true;
      changedEarly = changedEarly || RealFiles() != before;
      return false;
    })) << "the pair never ended\n" << log.Text();
    EXPECT_FALSE(changedEarly) << "the data folder changed under a real name before the pair ended";
  }

  LoopbackServer http;
  FileServer files;
  fs::path data;
  Downloader* downloader = nullptr;

  const std::string describe = Pattern(100, 7);
  const std::string payload = Pattern(300 * 1024, 1);
};

// ------------------------------------------------------------------- success

TEST_F(AssetUpdateTest, APairIsCheckedOnTheWayAndSavedDescribeFileFirst) {
  files.Serve("/r/sub/a.bin.des", {Body(describe)});
  files.Serve("/r/sub/a.bin", {Body(payload)});
  // Size and MD5 concern the data file only; the describe file's length differs from both.
  Run("/r/sub/a.bin", "sub/a.bin", static_cast<int32_t>(payload.size()), Md5Hex(payload),
      {Upper(Sha256Hex(payload)), Sha256Hex(describe)});

  EXPECT_THAT(downloader->downloaded, ElementsAre("sub/a.bin")) << log.Text();
  EXPECT_TRUE(downloader->failed.empty());
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{{"sub/a.bin", payload}, {"sub/a.bin.des", describe}}));
  EXPECT_TRUE(PartialFiles().empty());
  EXPECT_THAT(files.Order(), ElementsAre("/r/sub/a.bin.des", "/r/sub/a.bin"));
  EXPECT_EQ(downloader->DownloadSize(), static_cast<int32_t>(describe.size() + payload.size()));

  const std::string url = http.Url("/r/sub/a.bin");
  const std::string target = (data / "sub/a.bin").string();
  std::vector<std::string> lines;
  for (const auto& line : log.lines()) {
    if (line.text.starts_with("[AssetUpdate]")) lines.push_back(line.text);
  }
  EXPECT_THAT(lines, ElementsAre("[AssetUpdate] " + url + " -> " + data.string(),
                                 "[AssetUpdate] download:" + url + ".des", "[AssetUpdate] download:" + url,
                                 "[AssetUpdate] save:" + target + ".des size:100",
                                 Engine::Format("[AssetUpdate] save:{0} size:{1}", target, payload.size()),
                                 "[AssetUpdate] download complete: sub/a.bin"));
  EXPECT_EQ(log.Count(LogLevel::Warning), 0) << log.Text();
}

TEST_F(AssetUpdateTest, WithoutSizeOrDigestsAnyBodyIsTaken) {
  files.Serve("/a.bin.des", {Body("")});
  files.Serve("/a.bin", {Body(payload)});
  Run("/a.bin", "a.bin", -1);
  EXPECT_THAT(downloader->downloaded, ElementsAre("a.bin")) << log.Text();
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{{"a.bin", payload}, {"a.bin.des", ""}}));
}

TEST_F(AssetUpdateTest, ASavedPairReplacesAnOlderOneOfTheSameName) {
  Write(data / "a.bin", "old data");
  Write(data / "a.bin.des", "old describe");
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {Body(payload)});
  Run("/a.bin", "a.bin");
  EXPECT_THAT(downloader->downloaded, ElementsAre("a.bin")) << log.Text();
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{{"a.bin", payload}, {"a.bin.des", describe}}));
}

TEST_F(AssetUpdateTest, PartialFilesLeftOverAreRemovedAtTheStartOfAPair) {
  Write(data / "old.bin.velmora-partial", "cut off by a crash");
  Write(data / "deep/x.bin.des.velmora-partial", "cut off too");
  Write(data / "keep.bin", "a real file");
  files.Serve("/a.bin.des", {Status(404)});
  downloader->DownloadAndSave(http.Url("/a.bin"), "a.bin", 0, std::nullopt);
  EXPECT_FALSE(fs::exists(data / "old.bin.velmora-partial"));
  EXPECT_FALSE(fs::exists(data / "deep/x.bin.des.velmora-partial"));
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{{"keep.bin", "a real file"}}));
  EXPECT_EQ(log.Count(LogLevel::Info, "[AssetUpdate] removed partial file"), 2) << log.Text();
}

// -------------------------------------------------------------------- resume

// A data file cut in the middle is continued from where it stopped, when the
// server agrees that it is still the same file; the digest of the whole decides.
struct ResumeCase {
  const char* name;
  std::string firstHalfOf;  // the body of the cut first answer (its first half arrives)
  Reply second;             // the answer to the next request
  std::vector<Reply> more;  // answers after that
  std::vector<std::string> ranges;  // the Range headers the server saw, in order
  const char* line;                 // a line the download logs once
  LogLevel level = LogLevel::Info;  // of that line
};

class AssetUpdateResumeTest : public AssetUpdateTest, public ::testing::WithParamInterface<ResumeCase> {};

const std::string kLarge = Pattern(2 << 20, 3);  // resumable: 1 MiB or more
const std::string kOther = Pattern(2 << 20, 9);  // an older file of the same name and length

TEST_P(AssetUpdateResumeTest, EndsWithTheServedFileVerified) {
  const ResumeCase& c = GetParam();
  std::vector<Reply> replies = {Tagged(DropHalfway(c.firstHalfOf), "\"v1\""), c.second};
  replies.insert(replies.end(), c.more.begin(), c.more.end());
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", replies);
  downloader->maxFileCount = 2;  // the cut is one failed attempt; a stale part costs none
  Run("/a.bin", "a.bin", static_cast<int32_t>(kLarge.size()), Md5Hex(kLarge), {Sha256Hex(kLarge), ""});

  EXPECT_THAT(downloader->downloaded, ElementsAre("a.bin")) << log.Text();
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{{"a.bin", kLarge}, {"a.bin.des", describe}}));
  EXPECT_TRUE(PartialFiles().empty());
  EXPECT_EQ(files.Ranges("/a.bin"), c.ranges);
  EXPECT_EQ(log.Count(c.level, c.line), 1) << log.Text();
}

const std::string kHalf = "bytes=" + std::to_string(kLarge.size() / 2) + "-";
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetUpdateResumeTest,
    ::testing::Values(
        ResumeCase{"Continued", kLarge, Tagged(Body(kLarge), "\"v1\""), {}, {"", kHalf}, "[AssetUpdate] resume:a.bin"},
        ResumeCase{"ServerIgnoresRange", kLarge, Tagged(Body(kLarge), "\"v1\"", false), {}, {"", kHalf},
                   "[AssetUpdate] a.bin is sent whole; starting it from zero"},
        ResumeCase{"FileChangedOnTheServer", kOther, Tagged(Body(kLarge), "\"v2\""), {}, {"", kHalf},
                   "[AssetUpdate] a.bin is sent whole; starting it from zero"},
        // The part on disk is of another file the server calls the same: the whole fails its digest, and
        // is fetched once more from zero.
        ResumeCase{"StalePartIsFetchedAgainFromZero", kOther, Tagged(Body(kLarge), "\"v1\""),
                   {Tagged(Body(kLarge), "\"v1\"")}, {"", kHalf, ""}, "[AssetUpdate] sign error in a.bin", LogLevel::Warning}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssetUpdateTest, AFileWhollyOnDiskBeforeTheRunEndedIsOnlyChecked) {
  Write(data / "a.bin.velmora-partial", kLarge);
  Write(data / "a.bin.velmora-validator.velmora-partial", "\"v1\"");
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {Status(500)});
  Run("/a.bin", "a.bin", static_cast<int32_t>(kLarge.size()), Md5Hex(kLarge), {Sha256Hex(kLarge), ""});
  EXPECT_THAT(downloader->downloaded, ElementsAre("a.bin")) << log.Text();
  EXPECT_EQ(files.Hits("/a.bin"), 0);
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{{"a.bin", kLarge}, {"a.bin.des", describe}}));
  EXPECT_TRUE(PartialFiles().empty());
}

TEST_F(AssetUpdateTest, ACutDownloadStaysForTheNextRunWithItsValidator) {
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {Tagged(DropHalfway(kLarge), "\"v1\"")});
  downloader->maxFileCount = 1;
  Run("/a.bin", "a.bin", static_cast<int32_t>(kLarge.size()));
  EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
  EXPECT_EQ(Read(data / "a.bin.velmora-partial"), kLarge.substr(0, kLarge.size() / 2));
  EXPECT_EQ(Read(data / "a.bin.velmora-validator.velmora-partial"), "\"v1\"");
  EXPECT_FALSE(fs::exists(data / "a.bin.des.velmora-partial"));
  EXPECT_TRUE(RealFiles().empty());

  // The next start keeps it for a listed file only; a left-over tail never stays.
  Write(data / "a.bin.velmora-tail.velmora-partial", "cut");
  Write(data / "b.bin.velmora-partial", "no validator");
  Write(data / "c.bin.velmora-partial", "not listed");
  Write(data / "c.bin.velmora-validator.velmora-partial", "\"v1\"");
  Write(data / "d.bin.velmora-validator.velmora-partial", "\"v1\"");  // its partial file is gone
  AssetUpdate::RemoveLeftovers(data, [](std::string_view name) { return name == "a.bin" || name == "d.bin"; });
  std::vector<std::string> left = PartialFiles();
  std::sort(left.begin(), left.end());
  EXPECT_THAT(left, ElementsAre((data / "a.bin.velmora-partial").string(),
                                (data / "a.bin.velmora-validator.velmora-partial").string()));
}

// ------------------------------------------------------------------ failures

struct FailureCase {
  const char* name;
  Reply reply;  // for the data file
  int32_t size;
  std::optional<std::string> sign;
  std::string sha256;
  std::string warning;  // in each of the three warnings
};

class AssetUpdateFailureTest : public AssetUpdateTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AssetUpdateFailureTest, EveryAttemptFailsWithAWarningAndNothingIsSaved) {
  const FailureCase& failure = GetParam();
  Write(data / "other.bin", "already here");
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {failure.reply});
  Run("/a.bin", "a.bin", failure.size, failure.sign, {failure.sha256, ""});

  EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
  EXPECT_TRUE(downloader->downloaded.empty());
  EXPECT_EQ(files.Hits("/a.bin.des"), 1);
  EXPECT_EQ(files.Hits("/a.bin"), 3);
  EXPECT_EQ(log.Count(LogLevel::Warning, failure.warning), 3) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Info, "[AssetUpdate] DownloadFail"), 1);
  // The verified describe file goes with the pair: the folder is as it was.
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{{"other.bin", "already here"}}));
  EXPECT_TRUE(PartialFiles().empty());
}

const std::string kData = Pattern(2000, 3);

INSTANTIATE_TEST_SUITE_P(
    Attempts, AssetUpdateFailureTest,
    ::testing::Values(
        FailureCase{"NotFound", Status(404), 0, std::nullopt, "", "[AssetUpdate] error:HTTP/1.1 404 Not Found"},
        FailureCase{"ServerError", Status(500), 0, std::nullopt, "", "[AssetUpdate] error:HTTP/1.1 500"},
        FailureCase{"LongerThanSize", Body(kData), 1000, std::nullopt, "", "[AssetUpdate] size error 2000/1000"},
        FailureCase{"ShorterThanSize", Body(kData.substr(0, 999)), 1000, std::nullopt, "",
                    "[AssetUpdate] size error 999/1000"},
        FailureCase{"WrongSha256", Body(kData), 0, std::nullopt, Sha256Hex("other bytes"),
                    "[AssetUpdate] sha256 error " + Sha256Hex(kData) + "/" + Sha256Hex("other bytes") + " in a.bin"},
        FailureCase{"UpperCaseSign", Body(kData), 0, Upper(Md5Hex(kData)), "", "[AssetUpdate] sign error in a.bin"},
        FailureCase{"EmptySign", Body(kData), 0, "", "", "[AssetUpdate] sign error in a.bin"},
        FailureCase{"DroppedMidBody", DropHalfway(kData), 0, std::nullopt, "", "[AssetUpdate] error:"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssetUpdateTest, ABodyLongerThanTheSizeIsCutOffAtOnce) {
  // The server would send half of 16 MiB and then hold the connection open for ever.
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {StallHalfway(Pattern(16 << 20, 5))});
  Run("/a.bin", "a.bin", 1000);
  EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "[AssetUpdate] size error "), 3) << log.Text();
  EXPECT_TRUE(PartialFiles().empty());
}

TEST_F(AssetUpdateTest, WhenTheDescribeFileCannotBePutInPlaceTheDataFileIsNotEither) {
  fs::create_directories(data / "a.bin.des" / "in the way");  // a folder where the describe file goes
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {Body(payload)});
  Run("/a.bin", "a.bin");
  EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
  EXPECT_EQ(log.Count(LogLevel::Error, "[AssetUpdate] cannot save " + (data / "a.bin.des").string()), 1)
      << log.Text();
  EXPECT_FALSE(fs::exists(data / "a.bin"));
  EXPECT_TRUE(PartialFiles().empty());
}

TEST_F(AssetUpdateTest, AStalledServerIsGivenUpAfterTheStallTimeout) {
  downloader->stallTimeout = 20;  // 160 frames: far more than a loopback answer needs, even on a loaded machine
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {StallHalfway(payload)});
  const double start = Engine::Time::timeAsDouble();
  Run("/a.bin", "a.bin");
  EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
  EXPECT_EQ(files.Hits("/a.bin"), 3);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[AssetUpdate] error:No data for 20 s"), 3) << log.Text();
  EXPECT_GE(Engine::Time::timeAsDouble() - start, 3 * 20.0);  // engine time, stepped
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{}));
  EXPECT_TRUE(PartialFiles().empty());
}

TEST_F(AssetUpdateTest, ATransferFarBelowTheMinimumRateIsGivenUp) {
  downloader->stallTimeout = 20;
  ChangeSettings([](Engine::Settings& settings) { settings.downloadMinBytesPerSecond = 100; });
  TickEveryFrame();  // one byte a frame, 8 a second: far below 100, yet never a stall without a byte
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {Trickle(payload, 1)});
  const double start = Engine::Time::timeAsDouble();
  Run("/a.bin", "a.bin");
  EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
  EXPECT_EQ(files.Hits("/a.bin"), 3);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[AssetUpdate] error:Too slow: "), 3) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Warning, "in the last 20 s, below 100 bytes/s"), 3) << log.Text();
  EXPECT_GE(Engine::Time::timeAsDouble() - start, 3 * 20.0);  // each attempt had its whole window
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{}));
  EXPECT_TRUE(PartialFiles().empty());
}

TEST_F(AssetUpdateTest, ASlowTransferAboveTheMinimumRateRunsLongerThanTheWindow) {
  downloader->stallTimeout = 20;
  ChangeSettings([](Engine::Settings& settings) { settings.downloadMinBytesPerSecond = 100; });
  TickEveryFrame();  // 1 KiB a frame: the 300 KiB take 300 frames, 37.5 s
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {Trickle(payload, 1024)});
  const double start = Engine::Time::timeAsDouble();
  Run("/a.bin", "a.bin", static_cast<int32_t>(payload.size()));
  EXPECT_THAT(downloader->downloaded, ElementsAre("a.bin")) << log.Text();
  EXPECT_GT(Engine::Time::timeAsDouble() - start, 20.0);
  EXPECT_EQ(files.Hits("/a.bin"), 1);
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{{"a.bin", payload}, {"a.bin.des", describe}}));
}

TEST_F(AssetUpdateTest, ADescribeFileLongerThanItsCapIsCutOffAtOnce) {
  ChangeSettings([](Engine::Settings& settings) { settings.describeFileMaxBytes = 4096; });
  // The server would send half of 16 MiB and then hold the connection open for ever.
  files.Serve("/a.bin.des", {StallHalfway(Pattern(16 << 20, 5))});
  files.Serve("/a.bin", {Body(payload)});
  Run("/a.bin", "a.bin", static_cast<int32_t>(payload.size()));
  EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "[AssetUpdate] size error a.bin.des: more than 4096 bytes"), 3)
      << log.Text();
  EXPECT_EQ(files.Hits("/a.bin"), 0);
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{}));
  EXPECT_TRUE(PartialFiles().empty());
}

TEST_F(AssetUpdateTest, ADescribeFileOfExactlyItsCapIsTaken) {
  ChangeSettings([this](Engine::Settings& settings) { settings.describeFileMaxBytes = int(describe.size()); });
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {Body(payload)});
  Run("/a.bin", "a.bin");
  EXPECT_THAT(downloader->downloaded, ElementsAre("a.bin")) << log.Text();
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{{"a.bin", payload}, {"a.bin.des", describe}}));
}

TEST_F(AssetUpdateTest, TheDescribeFileAndTheDataFileShareTheAttempts) {
  // One failure on the describe file, then two on the data file: four requests, and the third failure ends it.
  files.Serve("/a.bin.des", {Status(500), Body(describe)});
  files.Serve("/a.bin", {Status(500)});
  Run("/a.bin", "a.bin");
  EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
  EXPECT_EQ(files.Hits("/a.bin.des"), 2);
  EXPECT_EQ(files.Hits("/a.bin"), 2);
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{}));
}

TEST_F(AssetUpdateTest, AFailedAttemptIsRepeatedAtOnceAndTheNextMaySucceed) {
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {DropHalfway(payload), Body(payload)});
  Run("/a.bin", "a.bin", static_cast<int32_t>(payload.size()));
  EXPECT_THAT(downloader->downloaded, ElementsAre("a.bin")) << log.Text();
  EXPECT_EQ(files.Hits("/a.bin"), 2);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[AssetUpdate] error:"), 1);
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{{"a.bin", payload}, {"a.bin.des", describe}}));
  // Only verified files count: the dropped half is not in the total.
  EXPECT_EQ(downloader->DownloadSize(), static_cast<int32_t>(describe.size() + payload.size()));
}

TEST_F(AssetUpdateTest, ADescribeFileWithTheWrongDigestEndsThePairBeforeTheDataFile) {
  Write(data / "a.bin.des", "the describe file already here");
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {Body(payload)});
  Run("/a.bin", "a.bin", 0, std::nullopt, {"", Sha256Hex("something else")});
  EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
  EXPECT_EQ(files.Hits("/a.bin.des"), 3);
  EXPECT_EQ(files.Hits("/a.bin"), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[AssetUpdate] sha256 error " + Sha256Hex(describe) + "/" +
                                             Sha256Hex("something else") + " in a.bin.des"),
            3)
      << log.Text();
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{{"a.bin.des", "the describe file already here"}}));
}

TEST_F(AssetUpdateTest, AMalformedDigestEndsThePairWithoutARequest) {
  Run("/a.bin", "a.bin", 0, std::nullopt, {"abc", ""});
  EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
  EXPECT_TRUE(files.Order().empty());
  EXPECT_EQ(log.Count(LogLevel::Error, "is not 64 hex digits"), 1) << log.Text();
}

TEST_F(AssetUpdateTest, OnlyHttpAndHttpsUrlsAreFetched) {
  // A pair that a file: URL or a plain path would reach.
  const fs::path local = folder / "local" / "a.bin";
  Write(local, payload);
  Write(local.string() + ".des", describe);
  const std::vector<std::string> refused = {"file://" + local.string(), local.string(),
                                            fs::relative(local).string(),
                                            "ftp://127.0.0.1:" + std::to_string(http.port()) + "/a.bin"};
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    downloader->failed.clear();
    downloader->DownloadAndSave(url, "a.bin", 0, std::nullopt);
    Step(3);
    EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
    EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{}));
  }
  EXPECT_EQ(log.Count(LogLevel::Error, "is not an http: or https: URL"), static_cast<int>(refused.size()))
      << log.Text();
  EXPECT_TRUE(files.Order().empty());

  // The scheme is matched without letter case.
  files.Serve("/a.bin.des", {Body(describe)});
  files.Serve("/a.bin", {Body(payload)});
  downloader->failed.clear();
  downloader->DownloadAndSave("HTTP" + http.Url("/a.bin").substr(4), "a.bin", 0, std::nullopt);
  ASSERT_TRUE(StepUntil([&] { return downloader->ended(); }));
  EXPECT_THAT(downloader->downloaded, ElementsAre("a.bin")) << log.Text();
}

TEST_F(AssetUpdateTest, ABlankUrlFailsAtOnceAndSendsNothing) {
  downloader->DownloadAndSave("   ", "a.bin", 0, std::nullopt);
  EXPECT_THAT(downloader->failed, ElementsAre("UrlEmpty"));
  EXPECT_TRUE(log.Contains("[AssetUpdate] UrlEmpty"));
  EXPECT_FALSE(log.Contains(" -> "));
  Step(3);
  EXPECT_TRUE(files.Order().empty());
}

struct UnsafeNameCase {
  const char* name;
  std::string file;
  const char* reason;
};

class AssetUpdateUnsafeNameTest : public AssetUpdateTest, public ::testing::WithParamInterface<UnsafeNameCase> {};

TEST_P(AssetUpdateUnsafeNameTest, NeverBecomesAPath) {
  files.Serve("/x", {Body(payload)});
  files.Serve("/x.des", {Body(describe)});
  downloader->DownloadAndSave(http.Url("/x"), GetParam().file, 0, std::nullopt);
  Step(3);
  EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
  EXPECT_EQ(log.Count(LogLevel::Error, GetParam().reason), 1) << log.Text();
  EXPECT_TRUE(files.Order().empty());
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{}));
  EXPECT_FALSE(fs::exists(folder / "x.bin"));  // where "../x.bin" would have gone
}

INSTANTIATE_TEST_SUITE_P(
    Names, AssetUpdateUnsafeNameTest,
    ::testing::Values(UnsafeNameCase{"Empty", "", "is empty"},
                      UnsafeNameCase{"Absolute", "/tmp/x.bin", "is an absolute path"},
                      UnsafeNameCase{"Parent", "../x.bin", "has a \"..\" segment"},
                      UnsafeNameCase{"ParentInside", "a/../../x.bin", "has a \"..\" segment"},
                      UnsafeNameCase{"ParentAtTheEnd", "a/..", "has a \"..\" segment"},
                      UnsafeNameCase{"Backslash", "..\\x.bin", "holds a backslash"},
                      UnsafeNameCase{"EmptySegment", "a//x.bin", "empty or \".\" segment"},
                      UnsafeNameCase{"TrailingSlash", "a/", "empty or \".\" segment"},
                      UnsafeNameCase{"DotSegment", "./x.bin", "empty or \".\" segment"},
                      UnsafeNameCase{"NulByte", std::string("x.bin\0.txt", 10), "control character"},
                      UnsafeNameCase{"LineBreak", "x\n.bin", "control character"},
                      UnsafeNameCase{"PartialSuffix", "x.bin.velmora-partial", "partial download"},
                      UnsafeNameCase{"ValidatorSuffix", "x.bin.velmora-validator", "partial download"},
                      UnsafeNameCase{"TailSuffix", "x.bin.velmora-tail", "partial download"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ progress

TEST_F(AssetUpdateTest, WhileARequestIsInFlightItsBytesCountAndTheSpeedIsAveraged) {
  // A describe file large enough that counting it into the speed would show.
  const std::string bigDescribe = Pattern(40000, 9);
  files.Serve("/a.bin.des", {Body(bigDescribe)});
  files.Serve("/a.bin", {StallHalfway(payload)});
  downloader->DownloadAndSave(http.Url("/a.bin"), "a.bin", 0, std::nullopt);
  const auto half = static_cast<int32_t>(payload.size() / 2);  // 153600 bytes, then nothing
  ASSERT_TRUE(StepUntil([&] { return downloader->DownloadSize() == static_cast<int32_t>(bigDescribe.size()) + half; }))
      << downloader->DownloadSize() << "\n" << log.Text();

  // At least one frame has passed since the request was sent.
  const int32_t first = downloader->DownloadSpeed();
  EXPECT_GT(first, 0);
  EXPECT_LE(first, half / kFrame);

  // One frame of 10000 s of engine time: the request's bytes over the engine time
  // since it was sent (a few seconds more than 10000) are 15 bytes a second.
  static_cast<Engine::SteppingClock&>(Engine::World::Get().clock()).SetDelta(10000);
  StepFrame();
  const int32_t measured = 15;
  EXPECT_EQ(downloader->DownloadSpeed(), (measured + first) / 2);  // averaged with the last reading
  int32_t settled = 0;
  for (int reading = 0; reading < 32; ++reading) settled = downloader->DownloadSpeed();
  EXPECT_EQ(settled, measured);  // readings in the same instant close in on the measurement
}

// --------------------------------------------------------------------- HTTPS

class AssetUpdateHttpsTest : public AssetUpdateTest {
 protected:
  AssetUpdateHttpsTest() {
    https.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      response.set_content(request.path.ends_with(".des") ? describe : payload, "application/octet-stream");
    });
    https.Start();
  }
  Engine::Testing::TestCertificateAuthority authority;
  LoopbackServer https{authority.IssueServer("IP:127.0.0.1")};
};

TEST_F(AssetUpdateHttpsTest, APairFromATrustedServerIsSaved) {
  Engine::WriteFileAtomically(folder / "ca.pem", authority.root().Pem());
  UseCaBundle(folder / "ca.pem");
  downloader->DownloadAndSave(https.Url("/a.bin"), "a.bin", static_cast<int32_t>(payload.size()), std::nullopt);
  ASSERT_TRUE(StepUntil([&] { return downloader->ended(); }));
  EXPECT_THAT(downloader->downloaded, ElementsAre("a.bin")) << log.Text();
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{{"a.bin", payload}, {"a.bin.des", describe}}));
}

TEST_F(AssetUpdateHttpsTest, AServerNobodyTrustsIsAFailedAttempt) {
  downloader->DownloadAndSave(https.Url("/a.bin"), "a.bin", 0, std::nullopt);
  ASSERT_TRUE(StepUntil([&] { return downloader->ended(); }));
  EXPECT_THAT(downloader->failed, ElementsAre("DownloadFail"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "[AssetUpdate] error:"), 3) << log.Text();
  EXPECT_EQ(RealFiles(), (std::map<std::string, std::string>{}));
}

}  // namespace
}  // namespace Velmora::Support
