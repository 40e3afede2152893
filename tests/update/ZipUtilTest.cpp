#include "update/ZipUtil.h"

#include <system_error>

#include "engine/scene/Log.h"
#include "tests/update/ZipTestArchive.h"
#include "update/UnzipEnumerator.h"

namespace Velmora::Testing {
namespace {

using Engine::LogCapture;
using Engine::LogLevel;
using Utils::ZipError;
using Utils::ZipUtil;

class ZipUtilTest : public ::testing::Test, protected ZipFolder {
 protected:
  LogCapture log;
};

TEST_F(ZipUtilTest, ExtractsFoldersNestedFilesAndEmptyFiles) {
  const std::string big = Noise(100'000, 7);  // many copy-buffer rounds
  ZipTestArchive()
      .Folder("a/")
      .File("a/b.txt", "bee")
      .Folder("a/c/")
      .File("a/c/big.bin", big)
      .File("empty.txt", "")
      .File("a/c/plain.bin", big, Encryption::None, {}, /*stored=*/true)
      .Write(archive);

  std::vector<std::string> files;
  EXPECT_TRUE(ZipUtil::UnzipFile(archive, out, {}, &files));

  EXPECT_EQ(files, (std::vector<std::string>{"a/b.txt", "a/c/big.bin", "empty.txt", "a/c/plain.bin"}));
  EXPECT_EQ(Tree(out), (std::set<std::string>{"a/", "a/b.txt", "a/c/", "a/c/big.bin", "a/c/plain.bin", "empty.txt"}));
  EXPECT_EQ(Content(fs::path(out) / "a/b.txt"), "bee");
  EXPECT_EQ(Content(fs::path(out) / "a/c/big.bin"), big);
  EXPECT_EQ(Content(fs::path(out) / "a/c/plain.bin"), big);
  EXPECT_EQ(Content(fs::path(out) / "empty.txt"), "");
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(ZipUtilTest, CreatesTheOutputFolderWithItsParentsAndReplacesExistingFiles) {
  ZipTestArchive().File("one.txt", "new").Write(archive);
  const fs::path deep = root / "x/y/z";
  EXPECT_TRUE(ZipUtil::UnzipFile(archive, deep.string()));
  EXPECT_EQ(Content(deep / "one.txt"), "new");

  WriteBytes(deep / "one.txt", "a much longer old content");
  EXPECT_TRUE(ZipUtil::UnzipFile(archive, deep.string()));
  EXPECT_EQ(Content(deep / "one.txt"), "new");
  EXPECT_EQ(Tree(deep), std::set<std::string>{"one.txt"});  // no temporary file left beside it
}

struct PasswordCase {
  const char* name;
  Encryption encryption;
  const char* given;  // the password handed to UnzipFile
  bool extracts;
};

class ZipPasswordTest : public ZipUtilTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(ZipPasswordTest, DecryptsWithTheRightPasswordAndThrowsOtherwise) {
  const PasswordCase& c = GetParam();
  ZipTestArchive().File("first.txt", "plain").File("secret.txt", "the secret", c.encryption, "s3cret").Write(archive);
  fs::create_directories(out);
  WriteBytes(fs::path(out) / "secret.txt", "good old data");

  std::vector<std::string> files;
  if (c.extracts) {
    EXPECT_TRUE(ZipUtil::UnzipFile(archive, out, c.given, &files));
    EXPECT_EQ(Content(fs::path(out) / "secret.txt"), "the secret");
  } else {
    EXPECT_THROW((void)ZipUtil::UnzipFile(archive, out, c.given, &files), ZipError);
    EXPECT_EQ(Content(fs::path(out) / "secret.txt"), "good old data");  // never replaced by a failed entry
    EXPECT_EQ(Content(fs::path(out) / "first.txt"), "plain");           // written before the failure: stays
    EXPECT_EQ(files, std::vector<std::string>{"first.txt"});
  }
  EXPECT_EQ(Tree(out), (std::set<std::string>{"first.txt", "secret.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, ZipPasswordTest,
    ::testing::Values(PasswordCase{"Traditional", Encryption::Traditional, "s3cret", true},
                      PasswordCase{"Aes128", Encryption::Aes128, "s3cret", true},
                      PasswordCase{"Aes256", Encryption::Aes256, "s3cret", true},
                      PasswordCase{"PlainEntriesIgnoreAPassword", Encryption::None, "unused", true},
                      PasswordCase{"TraditionalWrong", Encryption::Traditional, "wrong", false},
                      PasswordCase{"Aes256Wrong", Encryption::Aes256, "wrong", false},
                      PasswordCase{"Aes256Missing", Encryption::Aes256, "", false},
                      PasswordCase{"TraditionalMissing", Encryption::Traditional, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZipUtilTest, SkipsUnsafeEntryNamesWithAWarningAndWritesNothingOutsideTheOutput) {
  const std::string absolute = (root / "absolute.txt").string();  // inside the test folder, never at "/"
  const std::vector<std::string> unsafe = {"../up.txt",  "a/../../up2.txt", absolute,    "..",
                                           "..\\win.txt", "a\\b.txt",       "C:/drive.txt", "../outside/"};
  ZipTestArchive entries;
  entries.File("", "nameless").File("before.txt", "1");
  for (const std::string& name : unsafe) {
    if (name.back() == '/')
      entries.Folder(name);
    else
      entries.File(name, "bad");
  }
  entries.Folder("a/").File("a/after.txt", "2").Write(archive);

  std::vector<std::string> files;
  EXPECT_TRUE(ZipUtil::UnzipFile(archive, out, {}, &files));

  EXPECT_EQ(files, (std::vector<std::string>{"before.txt", "a/after.txt"}));
  EXPECT_EQ(Tree(root), (std::set<std::string>{"test.zip", "out/", "out/before.txt", "out/a/", "out/a/after.txt"}));
  for (const std::string& name : unsafe)
    EXPECT_EQ(log.Count(LogLevel::Warning, "[UnzipEnumerator]skipped the entry '" + name + "'"), 1) << name;
  EXPECT_EQ(log.Count(LogLevel::Warning), int(unsafe.size())) << log.Text();  // the nameless entry is skipped quietly
}

TEST_F(ZipUtilTest, MissingNamesReturnFalseAtOnceCreatingNothing) {
  ZipTestArchive().File("one.txt", "1").Write(archive);
  EXPECT_FALSE(ZipUtil::UnzipFile(archive, ""));
  EXPECT_FALSE(ZipUtil::UnzipFile("", out));
  EXPECT_EQ(Tree(root), std::set<std::string>{"test.zip"});
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(ZipUtilTest, AnArchiveFileThatCannotBeOpenedIsLoggedAndGivesFalse) {
  const std::string missing = (root / "missing.zip").string();
  const std::string folder = (root / "folder.zip").string();
  fs::create_directories(folder);
  for (const std::string& path : {missing, folder}) {
    log.Clear();
    EXPECT_FALSE(ZipUtil::UnzipFile(path, out)) << path;
    ASSERT_EQ(log.lines().size(), 1u) << log.Text();
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_EQ(log.lines()[0].text.rfind("[UnzipEnumerator]cannot open the archive " + path + ": ", 0), 0u)
        << log.lines()[0].text;
  }
  EXPECT_TRUE(fs::is_directory(out));  // made before the archive is opened
  EXPECT_EQ(Tree(out), std::set<std::string>{});
}

TEST_F(ZipUtilTest, ADamagedArchiveThrowsAndKeepsTheFilesWrittenBefore) {
  ZipTestArchive()
      .File("good.txt", "fine")
      .File("bad.txt", "DAMAGE-ME-PLEASE", Encryption::None, {}, /*stored=*/true)
      .Write(archive);
  std::string bytes = Content(archive);
  const size_t at = bytes.find("DAMAGE-ME-PLEASE");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';  // the stored data no longer matches its checksum
  WriteBytes(archive, bytes);

  std::vector<std::string> files;
  try {
    (void)ZipUtil::UnzipFile(archive, out, {}, &files);
    ADD_FAILURE() << "no error";
  } catch (const ZipError& error) {
    EXPECT_NE(std::string(error.what()).find("entry 'bad.txt'"), std::string::npos) << error.what();
  }
  EXPECT_EQ(files, std::vector<std::string>{"good.txt"});
  EXPECT_EQ(Tree(out), std::set<std::string>{"good.txt"});  // no partial bad.txt, no temporary file
}

TEST_F(ZipUtilTest, BytesThatAreNoArchiveThrow) {
  for (const std::string& bytes : {std::string(), std::string("this is not a zip archive at all"), Noise(5000, 3)}) {
    WriteBytes(archive, bytes);
    EXPECT_THROW((void)ZipUtil::UnzipFile(archive, out), ZipError);
  }
  EXPECT_EQ(Tree(out), std::set<std::string>{});
}

TEST_F(ZipUtilTest, AFileWhoseFolderIsMissingThrowsAFileSystemError) {
  ZipTestArchive().File("top.txt", "t").File("sub/inner.txt", "i").File("last.txt", "l").Write(archive);
  try {
    (void)ZipUtil::UnzipFile(archive, out);
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(error.what()).find("sub/inner.txt"), std::string::npos) << error.what();
  }
  EXPECT_EQ(Tree(out), std::set<std::string>{"top.txt"});
}

}  // namespace
}  // namespace Velmora::Testing
