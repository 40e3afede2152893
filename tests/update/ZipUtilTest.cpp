/*
 * Builds archives in a temporary folder, with libzip or with installed archivers, runs
 * ZipUtil::UnzipFile on them and compares the extracted tree, the list of written files, the
 * captured log and the exceptions with what is expected. Failures come in three forms: a plain
 * false for empty names and for archive files that cannot be opened, ZipError for bad content,
 * passwords or limits, and std::system_error when the disk gets in the way. Tests of damage write
 * a sound archive first and then patch its bytes, so that exactly one thing is wrong. Entries
 * extracted before a failure are expected to stay, while the failing entry must leave no trace.
 */
#include "update/ZipUtil.h"

#include <map>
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

// The ZipFolder base is built before `log` and destroyed after it, so the folder exists for as
// long as the capture does.
class ZipUtilTest : public ::testing::Test, protected ZipFolder {
 protected:
  LogCapture log;
};

TEST_F(ZipUtilTest, ExtractsFoldersNestedFilesAndEmptyFiles) {
  const std::string big = Noise(100'000, 7);  // many copy-buffer rounds
  // The same bytes go in twice, once with the default compression and once stored, so both ways of
  // reading an entry must give equal content.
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

  // A vector, so the order counts: files are reported in archive order, and the two folder entries
  // are not reported.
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

  // The old content has 25 bytes and the new one 3. Writing over it without truncating would leave
  // 22 old bytes behind and fail the comparison.
  WriteBytes(deep / "one.txt", "a much longer old content");
  EXPECT_TRUE(ZipUtil::UnzipFile(archive, deep.string()));
  EXPECT_EQ(Content(deep / "one.txt"), "new");
  EXPECT_EQ(Tree(deep), std::set<std::string>{"one.txt"});  // no temporary file left beside it
}

// One row of the password table. `name` becomes part of the test's name, so GoogleTest needs it
// unique and made of letters, digits or underscores.
struct PasswordCase {
  const char* name;
  Encryption encryption;
  const char* given;  // the password handed to UnzipFile
  bool extracts;
};

class ZipPasswordTest : public ZipUtilTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(ZipPasswordTest, DecryptsWithTheRightPasswordAndThrowsOtherwise) {
  const PasswordCase& c = GetParam();
  // The order matters: first.txt is unencrypted and comes first, so it is already extracted when
  // secret.txt fails. The archive's password is the same in every row; `given` is what varies.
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
  // Holds for both branches, because secret.txt existed beforehand: it is either replaced or left
  // as it was. A third name would be a leftover of the extraction.
  EXPECT_EQ(Tree(out), (std::set<std::string>{"first.txt", "secret.txt"}));
}

// Traditional encryption lets a reader test a password against very little data, so a wrong one
// can slip through that test and show up only as a checksum mismatch afterwards. The rows hold
// either way, since the exception's type is checked and not its text.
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
  // Followed literally from `out`, "../up.txt" and "a/../../up2.txt" both land in `root`.
  // Backslashes and "C:" have no special meaning in POSIX paths, yet such names must be refused
  // too.
  const std::vector<std::string> unsafe = {"../up.txt",  "a/../../up2.txt", absolute,    "..",
                                           "..\\win.txt", "a\\b.txt",       "C:/drive.txt", "../outside/"};
  ZipTestArchive entries;
  entries.File("", "nameless").File("before.txt", "1");
  for (const std::string& name : unsafe) {
    // Folder strips the last "/" and zip_dir_add puts it back, so the entry is stored as
    // "../outside/", which is the spelling the warning is compared with.
    if (name.back() == '/')
      entries.Folder(name);
    else
      entries.File(name, "bad");
  }
  entries.Folder("a/").File("a/after.txt", "2").Write(archive);

  std::vector<std::string> files;
  EXPECT_TRUE(ZipUtil::UnzipFile(archive, out, {}, &files));

  EXPECT_EQ(files, (std::vector<std::string>{"before.txt", "a/after.txt"}));
  // Walks `root` instead of `out`, so a file that escaped by one level would appear here, as would
  // the one with the absolute name.
  EXPECT_EQ(Tree(root), (std::set<std::string>{"test.zip", "out/", "out/before.txt", "out/a/", "out/a/after.txt"}));
  for (const std::string& name : unsafe)
    EXPECT_EQ(log.Count(LogLevel::Warning, "[UnzipEnumerator]skipped the entry '" + name + "'"), 1) << name;
  EXPECT_EQ(log.Count(LogLevel::Warning), int(unsafe.size())) << log.Text();  // the nameless entry is skipped quietly
}

// An empty name is refused before the output folder is made, unlike an archive that cannot be
// opened, where `out` already exists by the time the error is logged.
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
    // Cleared in each round, so the single line expected below belongs to the current path.
    log.Clear();
    EXPECT_FALSE(ZipUtil::UnzipFile(path, out)) << path;
    ASSERT_EQ(log.lines().size(), 1u) << log.Text();
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    // rfind with position 0 tests for a prefix. The reason that follows the colon is left open, as
    // its wording comes from elsewhere.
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
  // Changing a byte in place keeps the lengths and offsets valid, so the archive still opens and
  // the error appears only when bad.txt is read. Storing the entry is what makes its text findable
  // in the archive.
  bytes[at] = 'X';  // the stored data no longer matches its checksum
  WriteBytes(archive, bytes);

  std::vector<std::string> files;
  try {
    (void)ZipUtil::UnzipFile(archive, out, {}, &files);
    // Reached only if UnzipFile returns normally. An exception of another type passes the handler
    // below and GoogleTest reports it as a failure.
    ADD_FAILURE() << "no error";
  } catch (const ZipError& error) {
    EXPECT_NE(std::string(error.what()).find("entry 'bad.txt'"), std::string::npos) << error.what();
  }
  EXPECT_EQ(files, std::vector<std::string>{"good.txt"});
  // The checksum can be compared only after the last byte has been read, so the content must not
  // be visible under its final name before then.
  EXPECT_EQ(Tree(out), std::set<std::string>{"good.txt"});  // no partial bad.txt, no temporary file
}

// The file opens but is no archive, which gives an exception and not the false of a file that
// cannot be opened. A file of zero bytes counts as such a case too.
TEST_F(ZipUtilTest, BytesThatAreNoArchiveThrow) {
  for (const std::string& bytes : {std::string(), std::string("this is not a zip archive at all"), Noise(5000, 3)}) {
    WriteBytes(archive, bytes);
    EXPECT_THROW((void)ZipUtil::UnzipFile(archive, out), ZipError);
  }
  // Tree gives an empty set for a missing folder as well, so this shows that nothing was
  // extracted, not that `out` was made.
  EXPECT_EQ(Tree(out), std::set<std::string>{});
}

TEST_F(ZipUtilTest, FilesWithoutFolderEntriesGetTheirFolders) {
  ZipTestArchive().File("top.txt", "t").File("sub/deep/inner.txt", "i").File("sub/last.txt", "l").Write(archive);
  std::vector<std::string> files;
  EXPECT_TRUE(ZipUtil::UnzipFile(archive, out, {}, &files));
  EXPECT_EQ(files, (std::vector<std::string>{"top.txt", "sub/deep/inner.txt", "sub/last.txt"}));
  EXPECT_EQ(Tree(out), (std::set<std::string>{"top.txt", "sub/", "sub/deep/", "sub/deep/inner.txt", "sub/last.txt"}));
  EXPECT_EQ(Content(fs::path(out) / "sub/deep/inner.txt"), "i");
}

// top.txt is extracted as a file and is then needed as the parent folder of inner.txt. That error
// ends the run: last.txt is not written, and top.txt keeps its content.
TEST_F(ZipUtilTest, AFileWhereAFolderMustBeThrowsAFileSystemError) {
  ZipTestArchive().File("top.txt", "t").File("top.txt/inner.txt", "i").File("last.txt", "l").Write(archive);
  EXPECT_THROW((void)ZipUtil::UnzipFile(archive, out), std::system_error);
  EXPECT_EQ(Tree(out), std::set<std::string>{"top.txt"});
  EXPECT_EQ(Content(fs::path(out) / "top.txt"), "t");
}

// Archives made by the archivers people use, with and without passwords.
struct ArchiverCase {
  const char* name;
  const char* command;  // packs the current folder
  // For the rows that extract, this must match the password spelled out in `command`.
  const char* given;    // the password handed to UnzipFile
  bool extracts;
};

class ZipArchiverTest : public ZipUtilTest, public ::testing::WithParamInterface<ArchiverCase> {};

TEST_P(ZipArchiverTest, ExtractsWhatTheArchiverPacked) {
  const ArchiverCase& c = GetParam();
  // The words compress, so the archivers deflate them; the tiny files they may store.
  const std::map<std::string, std::string> packed = {
      {"top.txt", "top"}, {"a/b/words.txt", Words(60'000, 1)}, {"a/empty.txt", ""}};
  Pack(packed, c.command);

  std::vector<std::string> files;
  if (c.extracts) {
    EXPECT_TRUE(ZipUtil::UnzipFile(archive, out, c.given, &files));
    for (const auto& [name, content] : packed) EXPECT_EQ(Content(fs::path(out) / name), content) << name;
    // Compared as sets, because the archiver decides the order of the entries.
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()),
              (std::set<std::string>{"top.txt", "a/b/words.txt", "a/empty.txt"}));
    EXPECT_TRUE(log.lines().empty()) << log.Text();
  } else {
    EXPECT_THROW((void)ZipUtil::UnzipFile(archive, out, c.given, &files), ZipError);
    // Only this file is checked, since the archiver's order decides whether others were extracted
    // before the failure.
    EXPECT_FALSE(fs::exists(fs::path(out) / "a/b/words.txt"));
  }
}

// Needs `zip` and `7z` on the PATH: Pack asserts that the command succeeds, so a missing archiver
// fails the test. With -D, zip writes no folder entries, and its -P uses the traditional
// encryption.
INSTANTIATE_TEST_SUITE_P(
    Archivers, ZipArchiverTest,
    ::testing::Values(ArchiverCase{"ZipWithoutFolderEntries", "zip -q -r -D", "", true},
                      ArchiverCase{"ZipPassword", "zip -q -r -D -P s3cret", "s3cret", true},
                      ArchiverCase{"ZipWrongPassword", "zip -q -r -D -P s3cret", "wrong", false},
                      ArchiverCase{"SevenZip", "7z a -tzip", "", true},
                      ArchiverCase{"SevenZipAes256", "7z a -tzip -mem=AES256 -ps3cret", "s3cret", true},
                      ArchiverCase{"SevenZipAes128", "7z a -tzip -mem=AES128 -ps3cret", "s3cret", true},
                      ArchiverCase{"SevenZipAesWrongPassword", "7z a -tzip -mem=AES256 -ps3cret", "wrong", false},
                      ArchiverCase{"SevenZipAesMissingPassword", "7z a -tzip -mem=AES256 -ps3cret", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZipUtilTest, AnAesEntryWhoseAuthenticationCodeDoesNotMatchFails) {
  Pack({{"words.txt", Words(60'000, 2)}}, "7z a -tzip -mem=AES256 -ps3cret");
  std::string bytes = Content(archive);
  // The signature of a central directory header. With a single entry, the first one found directly
  // follows that entry's data, which for AES ends with the authentication code.
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // Flipping a bit changes the byte whatever its value was. The password is right, so the code is
  // what fails.
  bytes[central - 1] ^= 1;  // the last byte of the entry, in its authentication code
  WriteBytes(archive, bytes);

  try {
    (void)ZipUtil::UnzipFile(archive, out, "s3cret");
    ADD_FAILURE() << "no error";
  } catch (const ZipError& error) {
    EXPECT_NE(std::string(error.what()).find("authentication code"), std::string::npos) << error.what();
  }
  EXPECT_EQ(Tree(out), std::set<std::string>{});
}

TEST_F(ZipUtilTest, AnArchiveThatExpandsFarBeyondItsSizeIsRefusedBeforeWritingAnything) {
  // 4 MiB of zeros deflate to some 4 KiB. keep.txt is missing afterwards too, so the limit is
  // checked for the whole archive before the first entry is written.
  Pack({{"keep.txt", "k"}, {"zeros.bin", std::string(4 << 20, '\0')}}, "zip -q -r -D");  // packs a thousandfold
  try {
    (void)ZipUtil::UnzipFile(archive, out);
    ADD_FAILURE() << "no error";
  } catch (const ZipError& error) {
    EXPECT_NE(std::string(error.what()).find("(maxRatio)"), std::string::npos) << error.what();
  }
  EXPECT_EQ(Tree(out), std::set<std::string>{});

  Utils::UnzipLimits trusted;
  // Deflate cannot do better than about 1032 to 1, so a limit of 5000 lets the same archive
  // through.
  trusted.maxRatio = 5000;
  EXPECT_TRUE(ZipUtil::UnzipFile(archive, out, {}, nullptr, trusted));
  EXPECT_EQ(fs::file_size(fs::path(out) / "zeros.bin"), 4u << 20);
}

TEST_F(ZipUtilTest, AnArchiveOverTheSizeLimitIsRefusedBeforeWritingAnything) {
  // Each file is below the limit, and their sum of 3000 + 3000 = 6000 is what counts. Noise hardly
  // compresses, which keeps the ratio limit out of play.
  ZipTestArchive().File("one.bin", Noise(3000, 1)).File("two.bin", Noise(3000, 2)).Write(archive);
  Utils::UnzipLimits limits;
  limits.maxSize = 5999;
  try {
    (void)ZipUtil::UnzipFile(archive, out, {}, nullptr, limits);
    ADD_FAILURE() << "no error";
  } catch (const ZipError& error) {
    EXPECT_NE(std::string(error.what()).find("declare 6000 bytes, over the limit of 5999 bytes (maxSize)"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(Tree(out), std::set<std::string>{});

  // The limit is inclusive: 6000 declared bytes pass at 6000 and fail at 5999.
  limits.maxSize = 6000;
  EXPECT_TRUE(ZipUtil::UnzipFile(archive, out, {}, nullptr, limits));
  EXPECT_EQ(Tree(out), (std::set<std::string>{"one.bin", "two.bin"}));
}

TEST_F(ZipUtilTest, AnEntryThatHoldsMoreThanItsHeaderDeclaresStopsAtTheDeclaredSize) {
  // The megabyte of zeros packs into about 1 KB, so with 1000 bytes declared the ratio looks like
  // 1 to 1. Only counting the bytes while extracting can reveal the rest.
  ZipTestArchive().File("first.txt", "1").File("zeros.bin", std::string(1 << 20, '\0')).Write(archive);
  // Both headers of zeros.bin claim 1000 bytes, which the limits allow.
  std::string bytes = Content(archive);
  // Writes 1000 as a little-endian 32-bit number: 1000 is 0x03E8, giving the bytes E8 03 00 00.
  auto setSize = [&bytes](size_t header, size_t sizeField) {
    for (int i = 0; i < 4; ++i) bytes[header + sizeField + i] = char(i == 0 ? 1000 & 0xff : i == 1 ? 1000 >> 8 : 0);
  };
  // The name occurs first in the local header and again in the central directory. It follows a
  // fixed part of 30 bytes in the former and 46 in the latter, so stepping back by that much
  // reaches each header's start. The uncompressed size lies at offset 22 and 24 respectively.
  const size_t local = bytes.find("zeros.bin");
  const size_t central = bytes.find("zeros.bin", local + 1);
  ASSERT_NE(central, std::string::npos);
  setSize(local - 30, 22);
  setSize(central - 46, 24);
  WriteBytes(archive, bytes);

  try {
    (void)ZipUtil::UnzipFile(archive, out);
    ADD_FAILURE() << "no error";
  } catch (const ZipError& error) {
    EXPECT_NE(std::string(error.what()).find("entry 'zeros.bin': it holds more than the 1000 bytes its header declares"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(Tree(out), std::set<std::string>{"first.txt"});
}

}  // namespace
}  // namespace Velmora::Testing
