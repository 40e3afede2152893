// The answer to a request for several ranges, as servers send it (a
// multipart/byteranges body, one range, the whole file), taken in chunks cut
// at every place, into a real file; and answers that are not what was asked.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/FileSystem.h"
#include "update/BundleDelta.h"

namespace {

namespace fs = std::filesystem;
using Velmora::Support::ByteRun;
using Velmora::Support::RangeAnswer;

// A file that can't be read comes back as an empty string, so a comparison with the expected bytes
// fails as an ordinary test failure.
std::string ReadFile(const fs::path& path) {
  auto bytes = Engine::ReadRegularFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

constexpr uint64_t kFileSize = 4096;
// The runs leave gaps before, between and after them (0-9, 110-999, 1500-2999, 3096-4095), so a
// byte written outside its run lands where a zero is expected.
const std::vector<ByteRun> kAsked = {{10, 100}, {1000, 500}, {3000, 96}};

std::string FileBytes() {
  std::string bytes(kFileSize, '\0');
  // Only letters come out, so file data can be mistaken neither for a boundary line nor for the
  // zeros of an unwritten gap. i * 7 alone would repeat every 26 bytes; i / 13 shifts the pattern,
  // so byte 26 is 'c' where byte 0 is 'a', and data put 26 bytes off shows up.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return bytes;
}

// The end in Content-Range is inclusive, hence the - 1: the run {10, 100} is announced as "bytes
// 10-109/4096". The line break before the boundary belongs to the boundary line, not to the data
// of the part before it.
std::string Part(const std::string& boundary, const ByteRun& run, const std::string& contentRange = {}) {
  return "\r\n--" + boundary + "\r\nContent-Type: application/octet-stream\r\nContent-Range: " +
         (contentRange.empty() ? "bytes " + std::to_string(run.offset) + "-" +
                                     std::to_string(run.offset + run.length - 1) + "/" + std::to_string(kFileSize)
                               : contentRange) +
         "\r\n\r\n" + FileBytes().substr(run.offset, run.length);
}

// nginx's form of the answer to kAsked.
std::string Multipart(const std::string& boundary) {
  std::string body;
  for (const ByteRun& run : kAsked) body += Part(boundary, run);
  return body + "\r\n--" + boundary + "--\r\n";
}

class BundleDeltaTest : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's file.
  fs::path file = fs::temp_directory_path() / ("velmora-range-answer-" + std::to_string(::getpid()));
  void TearDown() override { fs::remove(file); }

  // A fresh answer writing into an empty file of kFileSize bytes.
  std::unique_ptr<RangeAnswer> Answer(int status, std::optional<std::string> contentType,
                                      std::optional<std::string> contentRange = std::nullopt) {
    fs::remove(file);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Growing the empty file fills it with zeros, so whatever the answer never writes reads back
    // as '\0'.
    EXPECT_EQ(::ftruncate(fd, kFileSize), 0);
    // The answer takes over fd and closes it when destroyed, so the fixture doesn't close it
    // itself.
    auto answer = std::make_unique<RangeAnswer>(kAsked, fd, kFileSize);
    // Status and headers settle how the body is to be read, so this comes before the first Feed.
    answer->Decide(status, contentType, contentRange);
    return answer;
  }
  // Feeds `body` in chunks of `chunk` bytes; false as soon as one is refused.
  static bool FeedAll(RangeAnswer& answer, const std::string& body, size_t chunk) {
    // The last piece may be shorter than `chunk`, since substr stops at the end of the body. An
    // empty body feeds nothing and counts as accepted.
    for (size_t at = 0; at < body.size(); at += chunk) {
      const std::string piece = body.substr(at, chunk);
      if (!answer.Feed({reinterpret_cast<const uint8_t*>(piece.data()), piece.size()})) return false;
    }
    return true;
  }
};

TEST_F(BundleDeltaTest, AMultipartAnswerPutsEveryPartInItsPlaceWhereverItsChunksAreCut) {
  const std::string body = Multipart("00000000000000000002");
  // Zeros everywhere but in the asked runs: the comparison below checks the gaps as well as the
  // parts.
  std::string expected(kFileSize, '\0');
  for (const ByteRun& run : kAsked) expected.replace(run.offset, run.length, FileBytes().substr(run.offset, run.length));
  // Sizes 1 to 80 are all tried, so cuts fall inside boundary lines, headers and data alike; from
  // there the size grows by 97 (177, 274 and so on) to keep the number of rounds small.
  for (size_t chunk = 1; chunk <= body.size(); chunk += chunk < 80 ? 1 : 97) {
    SCOPED_TRACE(chunk);
    auto answer = Answer(206, "multipart/byteranges; boundary=00000000000000000002");
    ASSERT_EQ(answer->kind(), RangeAnswer::Kind::Parts);
    ASSERT_TRUE(FeedAll(*answer, body, chunk));
    EXPECT_TRUE(answer->AllReceived());
    answer.reset();  // closes the file
    // Comparing inside ASSERT_TRUE keeps two 4096-byte strings out of the failure message.
    ASSERT_TRUE(ReadFile(file) == expected);
  }
  // The type and its parameter name in any case, the boundary quoted, a preamble before the first part.
  auto quoted = Answer(206, "Multipart/ByteRanges; Boundary=\"a b:c\"");
  EXPECT_TRUE(FeedAll(*quoted, "preamble" + Multipart("a b:c"), 5));
  EXPECT_TRUE(quoted->AllReceived());
}

TEST_F(BundleDeltaTest, OneRangeOrTheWholeFileIsTakenAsSuch) {
  // Bytes 1000-1499 are exactly kAsked[1], which is why only index 1 counts as received below. The
  // body is then bare data, with no boundary lines.
  auto one = Answer(206, "application/octet-stream", "bytes 1000-1499/4096");
  ASSERT_EQ(one->kind(), RangeAnswer::Kind::Parts);
  EXPECT_TRUE(FeedAll(*one, FileBytes().substr(1000, 500), 64));
  EXPECT_TRUE(one->Received(1));
  EXPECT_FALSE(one->AllReceived());
  EXPECT_FALSE(FeedAll(*one, "x", 1)) << "past the range's end";
  // The answer is destroyed, and its file closed, before the file is read back.
  one.reset();
  EXPECT_EQ(ReadFile(file).substr(1000, 500), FileBytes().substr(1000, 500));

  // A 200 has no Content-Range and its body starts at byte 0, so it also fills the gaps between
  // the asked runs.
  auto whole = Answer(200, "application/octet-stream");
  ASSERT_EQ(whole->kind(), RangeAnswer::Kind::Whole);
  EXPECT_TRUE(FeedAll(*whole, FileBytes(), 1000));
  EXPECT_TRUE(whole->WholeFile());
  EXPECT_FALSE(FeedAll(*whole, "x", 1)) << "past the file's end";
  whole.reset();
  EXPECT_TRUE(ReadFile(file) == FileBytes());
}

TEST_F(BundleDeltaTest, AnAnswerThatIsNotWhatWasAskedIsRefusedAndKeepsOnlyWholeParts) {
  const std::string b = "XYZ";
  const std::string mime = "multipart/byteranges; boundary=" + b;
  const std::string end = "\r\n--" + b + "--\r\n";
  struct Case {
    const char* name;
    int status;
    std::optional<std::string> contentType, contentRange;
    std::string body;
    std::vector<bool> received;  // per asked run, once refused (or at the end)
    bool refused = true;         // Feed said no on the way
  };
  // A part has to match an asked run exactly: {11, 99} lies inside {10, 100} and ends at the same
  // byte 109, yet is refused. The foreign boundary is the one case that isn't refused, because its
  // text passes for a preamble; it simply yields no part.
  const std::vector<Case> cases = {
      {"a part that was not asked", 206, mime, {}, Part(b, kAsked[0]) + Part(b, {11, 99}), {true, false, false}},
      {"a part twice", 206, mime, {}, Part(b, kAsked[0]) + Part(b, kAsked[0]), {true, false, false}},
      {"a part longer than its range", 206, mime, {}, Part(b, kAsked[0]) + "!" + Part(b, kAsked[1]) + end,
       {true, false, false}},
      {"a part without Content-Range", 206, mime, {}, "\r\n--" + b + "\r\nContent-Type: text/plain\r\n\r\nabc",
       {false, false, false}},
      {"no boundary line at all", 206, mime, {}, std::string(RangeAnswer::kMaxPartText + 1, '-'),
       {false, false, false}},
      {"another boundary: no part at all", 206, mime, {}, Part("XYW", kAsked[0]) + end, {false, false, false}, false},
      {"one range that was not asked", 206, "text/plain", "bytes 0-99/4096", std::string(100, 'x'),
       {false, false, false}},
      {"206 without Content-Range", 206, "text/plain", {}, "abc", {false, false, false}},
      {"an error status", 416, "text/html", "bytes */4096", "<html>", {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = Answer(c.status, c.contentType, c.contentRange);
    // Chunks of 3 bytes mean the refusal comes partway through the body, after earlier parts have
    // been taken in, and those must still count as received.
    EXPECT_EQ(!FeedAll(*answer, c.body, 3), c.refused);
    EXPECT_FALSE(answer->AllReceived());
    for (size_t i = 0; i < kAsked.size(); ++i) EXPECT_EQ(answer->Received(i), c.received[i]) << i;
  }
  // A cut answer keeps the parts that arrived whole.
  auto cut = Answer(206, mime);
  const std::string body = Multipart(b);
  // The cut falls 200 bytes into the 500 of the second run: the first part is complete, the second
  // has begun but must not count, and running out of data is no refusal.
  EXPECT_TRUE(FeedAll(*cut, body.substr(0, body.find(FileBytes().substr(1000, 500)) + 200), 3));
  EXPECT_TRUE(cut->Received(0));
  EXPECT_FALSE(cut->Received(1));
  EXPECT_FALSE(cut->AllReceived());
}

}  // namespace
