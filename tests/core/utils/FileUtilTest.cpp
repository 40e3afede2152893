/*
 * Exercises saving and reading against a real file system, with a fixture that gives each test its
 * own temporary folder and removes it afterwards. The save tests inspect the disk with the
 * fixture's own helpers, and the read tests start from raw bytes written by a helper, so matching
 * mistakes in saving and reading can't cancel out. A parameterised suite at the end feeds
 * ReadString the same short text in several encodings, then broken input, and expects UTF-8 back.
 */
#include "core/utils/FileUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

namespace Velmora::Utils {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

class FileUtilTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string, and root
    // can only be taken from it after the call.
    std::string pattern = (fs::temp_directory_path() / "velmora-fileutil-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }

  std::string PathOf(std::string_view relative) const { return (root / relative).string(); }
  std::string Content(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    // A missing file also gives an empty string here, so a test that expects empty content has to
    // check for existence separately.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Write(const std::string& path, std::string_view bytes) const {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the test goes on.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::set<std::string> Names(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  }

  fs::path root;
};

TEST_F(FileUtilTest, SaveCreatesTheMissingFoldersBeforeTheLastSlash) {
  const auto path = PathOf("a/b/c.bin");
  FileUtil::Save(path, Bytes("abc"));
  EXPECT_TRUE(fs::is_directory(root / "a/b"));
  EXPECT_EQ("abc", Content(path));

  FileUtil::Save(PathOf("a/b/d.bin"), Bytes("d"));  // an existing folder is fine
  EXPECT_EQ("d", Content(PathOf("a/b/d.bin")));
}

TEST_F(FileUtilTest, SaveWithoutSlashWritesIntoTheWorkingFolder) {
  const auto previous = fs::current_path();
  fs::current_path(root);
  FileUtil::Save("x.bin", Bytes("x"));
  FileUtil::Save("sub/y.bin", Bytes("y"));  // relative names get their folders too
  // The working folder belongs to the whole process, so it is put back before the checks, which
  // use absolute paths, and before TearDown deletes root.
  fs::current_path(previous);
  EXPECT_EQ("x", Content(PathOf("x.bin")));
  EXPECT_EQ("y", Content(PathOf("sub/y.bin")));
}

TEST_F(FileUtilTest, SaveOverALongerFileLeavesExactlyTheNewBytes) {
  const auto path = PathOf("data.bin");
  FileUtil::Save(path, Bytes("a much longer old content"));
  FileUtil::Save(path, Bytes("new"));
  EXPECT_EQ("new", Content(path));
  FileUtil::Save(path, {});
  EXPECT_EQ("", Content(path));
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(FileUtilTest, SaveLeavesNoTemporaryFilesBehind) {
  // The sizes are 0, 1000 and 2000 bytes, so one first save and two overwrites have to clean up
  // after themselves.
  for (int i = 0; i < 3; ++i) FileUtil::Save(PathOf("f/one.bin"), Bytes(std::string(i * 1000, 'z')));
  EXPECT_EQ(std::set<std::string>{"one.bin"}, Names(root / "f"));
}

TEST_F(FileUtilTest, SaveThrowsFileSystemErrorsAndLeavesNoTemporaryFile) {
  Write(PathOf("plain"), "file");
  EXPECT_THROW(FileUtil::Save(PathOf("plain/inner/x.bin"), Bytes("x")), fs::filesystem_error);

  fs::create_directory(root / "folder");
  // Here the target itself is a folder. The check names system_error, the base class of
  // filesystem_error, so either type passes.
  EXPECT_THROW(FileUtil::Save(PathOf("folder"), Bytes("x")), std::system_error);
  EXPECT_TRUE(fs::is_directory(root / "folder"));
  EXPECT_EQ((std::set<std::string>{"folder", "plain"}), Names(root));
  EXPECT_EQ("file", Content(PathOf("plain")));
}

TEST_F(FileUtilTest, SaveStringWritesUtf8WithoutAMark) {
  const auto path = PathOf("t.txt");
  FileUtil::SaveString(path, "h\xC3\xA9llo \xE2\x82\xAC");
  EXPECT_EQ("h\xC3\xA9llo \xE2\x82\xAC", Content(path));
  EXPECT_EQ("h\xC3\xA9llo \xE2\x82\xAC", FileUtil::ReadString(path));
}

TEST_F(FileUtilTest, ReadStringTellsAMissingFileFromAnEmptyOne) {
  Write(PathOf("empty.txt"), "");
  EXPECT_EQ(std::optional<std::string>(""), FileUtil::ReadString(PathOf("empty.txt")));
  EXPECT_EQ(std::nullopt, FileUtil::ReadString(PathOf("missing.txt")));
  EXPECT_EQ(std::nullopt, FileUtil::ReadString(PathOf("empty.txt/below")));
  EXPECT_EQ(std::nullopt, FileUtil::ReadString(root.string()));  // a folder is no file
  // A blocking open of a pipe for reading waits for a writer, and there is none, so the test would
  // hang rather than fail if ReadString opened it that way.
  ASSERT_EQ(::mkfifo(PathOf("pipe").c_str(), 0600), 0);
  EXPECT_EQ(std::nullopt, FileUtil::ReadString(PathOf("pipe")));  // nor a pipe, which is not even opened
}

// "Aé€😀" in each encoding the byte-order mark can name.
struct MarkCase {
  const char* name;
  std::string bytes;
  std::string text;
};

// One character of each UTF-8 length, 1 + 2 + 3 + 4 = 10 bytes. The last lies beyond U+FFFF, so
// UTF-16 needs a surrogate pair for it.
const std::string kText = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
// One U+FFFD per byte of the overlong form, the surrogate and the cut-off sequence.
const std::string kReplacement7 = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";

class FileUtilMark : public FileUtilTest, public testing::WithParamInterface<MarkCase> {};

TEST_P(FileUtilMark, ReadStringDecodesByTheMarkAndDropsIt) {
  const auto path = PathOf("marked.txt");
  Write(path, GetParam().bytes);
  EXPECT_EQ(GetParam().text, FileUtil::ReadString(path));
}

using namespace std::string_literals;
// The s suffix keeps the zero bytes, where a plain char pointer would end the string. Literals are
// split because a hex escape swallows all hex digits that follow, such as the letter A after a
// mark. The UTF-32LE mark begins with the two bytes of the UTF-16LE mark, so a decoder must rule
// out the longer one first. Broken UTF-8 gives one U+FFFD per bad byte here, while the three stray
// UTF-32 bytes give a single one.
INSTANTIATE_TEST_SUITE_P(
    Encodings, FileUtilMark,
    testing::Values(
        MarkCase{"NoMark", kText, kText},
        MarkCase{"Utf8", "\xEF\xBB\xBF" + kText, kText},
        MarkCase{"Utf8MarkOnly", "\xEF\xBB\xBF", ""},
        MarkCase{"Utf16LE", "\xFF\xFE" "A\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE"s, kText},
        MarkCase{"Utf16BE", "\xFE\xFF" "\0A\0\xE9\x20\xAC\xD8\x3D\xDE\x00"s, kText},
        MarkCase{"Utf32LE", "\xFF\xFE\0\0" "A\0\0\0\xE9\0\0\0\xAC\x20\0\0\x00\xF6\x01\0"s, kText},
        MarkCase{"Utf32BE", "\0\0\xFE\xFF" "\0\0\0A\0\0\0\xE9\0\0\x20\xAC\0\x01\xF6\x00"s, kText},
        // Broken units become U+FFFD: a lone high surrogate, a lone low one, an odd last byte.
        MarkCase{"Utf16Broken", "\xFF\xFE" "\x3D\xD8" "A\0" "\x00\xDE" "B"s,
                 "\xEF\xBF\xBD" "A" "\xEF\xBF\xBD" "\xEF\xBF\xBD"},
        // Past U+10FFFF, a surrogate, and three stray bytes.
        MarkCase{"Utf32Broken", "\0\0\xFE\xFF" "\0\x11\0\0" "\0\0\xD8\0" "\0\0\0B" "\0\0\0"s,
                 "\xEF\xBF\xBD\xEF\xBF\xBD" "B" "\xEF\xBF\xBD"},
        // A stray continuation byte, a Latin-1 byte, an overlong "/", an encoded
        // surrogate and a cut-off sequence at the end, with and without the mark.
        MarkCase{"Utf8Broken", "\x80" "A" "\xE9" "B" "\xC0\xAF" "\xED\xA0\x80" "\xE2\x82"s,
                 "\xEF\xBF\xBD" "A" "\xEF\xBF\xBD" "B" + kReplacement7},
        MarkCase{"Utf8MarkBroken", "\xEF\xBB\xBF" "A\xFF"s, "A\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<MarkCase>& info) { return info.param.name; });

}  // namespace
}  // namespace Velmora::Utils
