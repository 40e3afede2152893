/*
 * Checks atomic writes, the sweep of leftover temporary files, and reading and writing of whole
 * files against a real folder on disk. The fixture gives each test a fresh temporary folder and
 * deletes it afterwards, so listing the folder's names shows whether a write left something
 * behind. Failures are real ones, caused by file size limits, folders in the way and a child
 * process that dies. The size limit and the SIGXFSZ handling belong to the whole process, so one
 * test restores them before it asserts and another changes them only in a forked child.
 */
#include "engine/platform/FileSystem.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/scene/Log.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;

// The placeholder lets a comparison fail with a readable message when the file cannot be read, and
// keeps that case apart from an empty file.
std::string ReadText(const fs::path& path) {
  auto bytes = ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
}

// Directory iteration has no defined order, so the names are sorted to be comparable with a fixed
// list. Folders and links are listed too, but subfolders are not entered.
std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class FileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-fs-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, so it needs writable memory, and
    // pattern holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = folder_ / "store.json";
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  fs::path file_;
};

TEST_F(FileSystemTest, AtomicWriteReplacesALongerFileExactly) {
  // The long content goes first: overwriting 4096 bytes in place with the 5 of "short" would leave
  // 4091 old ones at the end.
  WriteFileAtomically(file_, std::string(4096, 'x'));
  WriteFileAtomically(file_, "short");
  EXPECT_EQ(ReadText(file_), "short");

  // Zero bytes and the line-end bytes 10 and 13 show that content is neither cut at a NUL nor
  // translated as text.
  const std::vector<uint8_t> binary = {0, 1, 0, 255, 10, 13, 0};
  WriteFileAtomically(file_, binary);
  EXPECT_EQ(ReadWholeFile(file_), binary);

  WriteFileAtomically(file_, "");
  // An empty file reads as an empty vector; nullopt is kept for files that cannot be read.
  EXPECT_EQ(ReadWholeFile(file_), std::vector<uint8_t>{});
}

TEST_F(FileSystemTest, AtomicWriteLeavesNoTemporaryFiles) {
  for (int i = 0; i < 5; ++i) WriteFileAtomically(file_, "round " + std::to_string(i));
  WriteFileAtomically(folder_ / "other.bin", "x");
  EXPECT_EQ(FileNames(folder_), (std::vector<std::string>{"other.bin", "store.json"}));
}

TEST_F(FileSystemTest, AtomicWriteIntoAMissingFolderThrowsNamingThePath) {
  const fs::path target = folder_ / "missing" / "store.json";
  try {
    WriteFileAtomically(target, "content");
    FAIL() << "no exception";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory) << error.what();
  }
  // A failed write must not create the missing parent folder as a side effect.
  EXPECT_TRUE(FileNames(folder_).empty());
}

// Ways a write can fail after the target already holds good content.
enum class Failure { WriteCutShort, TargetCannotBeReplaced };

class FileSystemFailureTest : public FileSystemTest, public testing::WithParamInterface<Failure> {};

TEST_P(FileSystemFailureTest, FailedWriteLeavesTheOldFileUntouched) {
  const std::string old = "the good old content";
  fs::path target = file_;
  if (GetParam() == Failure::TargetCannotBeReplaced) {
    // rename() refuses to replace a folder that is not empty.
    target = folder_ / "folder";
    fs::create_directory(target);
    std::ofstream(target / "inside.txt") << old;
  } else {
    WriteFileAtomically(target, old);
  }

  // A file size limit makes the write stop part-way, as a full disk would.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default SIGXFSZ ends the process. With the signal ignored, the write call fails with an
  // error instead, which WriteFileAtomically can turn into an exception.
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  if (GetParam() == Failure::WriteCutShort) {
    rlimit limited = saved;
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
    // again. The 64 KiB written below exceed the 1024 bytes allowed.
    limited.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  std::string message;
  try {
    WriteFileAtomically(target, std::string(64 * 1024, 'n'));
  } catch (const std::system_error& error) {
    message = error.what();
  }
  // Limit and handler are restored before any assertion, since a failing ASSERT returns at once
  // and would leave them in force for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  ASSERT_FALSE(message.empty()) << "no exception";
  EXPECT_NE(message.find(target.string()), std::string::npos) << message;
  if (GetParam() == Failure::TargetCannotBeReplaced) {
    EXPECT_EQ(ReadText(target / "inside.txt"), old);
    // The lone entry also proves that the temporary file is removed when the final replacement
    // fails, not only when the write does.
    EXPECT_EQ(FileNames(folder_), std::vector<std::string>{"folder"});
  } else {
    EXPECT_EQ(ReadText(target), old);
    EXPECT_EQ(FileNames(folder_), std::vector<std::string>{"store.json"});
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, FileSystemFailureTest,
                         testing::Values(Failure::WriteCutShort, Failure::TargetCannotBeReplaced),
                         [](const testing::TestParamInfo<Failure>& info) {
                           return info.param == Failure::WriteCutShort ? "WriteCutShort"
                                                                       : "TargetCannotBeReplaced";
                         });

// A process that dies in the middle of a write (here by SIGXFSZ at a file size
// limit, as abrupt as kill -9) leaves its temporary file; the sweep knows it.
TEST_F(FileSystemTest, TheTemporaryFileOfAWriteThatDiedIsSweptAndNothingElse) {
  WriteFileAtomically(file_, "the good old content");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A core size of 0 keeps the dying child from leaving a core file.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The child never needs the old limit back, so soft and hard limit are both lowered.
    rlimit limited{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limited);
    // An inherited "ignore" would make the write fail and clean up after itself; the default
    // action kills the child in the middle of it.
    signal(SIGXFSZ, SIG_DFL);
    WriteFileAtomically(file_, std::string(64 * 1024, 'n'));
    // Reaching this would be a normal exit, which the WIFSIGNALED check in the parent reports.
    // _exit also skips the exit handlers copied from the test program.
    _exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  std::vector<std::string> left = FileNames(folder_);
  ASSERT_EQ(left.size(), 2u);
  const std::string leftover = left[0] == "store.json" ? left[1] : left[0];
  EXPECT_TRUE(IsTemporaryFileName(leftover)) << leftover;

  // Names a user or another program might have, and folders: all kept.
  const std::vector<std::string> kept = {"notes.velmora-tmp-", "notes.velmora-tmp-12a", ".velmora-tmp-5",
                                         "store.json.tmp123", "thesis.txt", "store.json.velmora-partial"};
  // These names come close to the pattern: it needs a name before the marker and nothing but
  // digits after it. So "notes.velmora-tmp-12a" and ".velmora-tmp-5" both stay.
  for (const auto& name : kept) std::ofstream(folder_ / name) << "mine";
  // A matching name is not enough, the entry must also be a regular file: this folder and the link
  // below are kept.
  fs::create_directories(folder_ / "saved.velmora-tmp-1");
  fs::create_directories(folder_ / "deep" / "er");
  // This one does match and lies two levels down, so its removal shows that the sweep enters
  // subfolders.
  std::ofstream(folder_ / "deep" / "er" / "cache.png.velmora-tmp-77") << "cut off";
  fs::create_symlink(folder_ / "thesis.txt", folder_ / "link.velmora-tmp-3");

  LogCapture log;
  RemoveTemporaryFiles(folder_);
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {"deep", "link.velmora-tmp-3", "saved.velmora-tmp-1", "store.json"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FileNames(folder_), expected);
  EXPECT_TRUE(fs::is_empty(folder_ / "deep" / "er"));
  EXPECT_EQ(ReadText(file_), "the good old content");
  EXPECT_EQ(ReadText(folder_ / "thesis.txt"), "mine");
  // One message for the dead child's file and one for cache.png.velmora-tmp-77.
  EXPECT_EQ(log.Count(LogLevel::Info, "left by an interrupted write"), 2) << log.Text();
}

TEST_F(FileSystemTest, TheSweepOfOneFileTakesOnlyItsOwnTemporaryFiles) {
  for (const char* name : {"store.json.velmora-tmp-1", "store.json.velmora-tmp-99", "other.json.velmora-tmp-2",
                           "store.json.velmora-tmp-x"}) {
    std::ofstream(folder_ / name) << "x";
  }
  fs::create_directories(folder_ / "sub");
  std::ofstream(folder_ / "sub" / "store.json.velmora-tmp-3") << "x";
  // Unlike RemoveTemporaryFiles, this takes only names made of the given file's own name, the
  // marker and digits, and does not enter subfolders.
  RemoveTemporaryFilesOf(file_);
  EXPECT_EQ(FileNames(folder_), (std::vector<std::string>{"other.json.velmora-tmp-2", "store.json.velmora-tmp-x", "sub"}));
  EXPECT_EQ(FileNames(folder_ / "sub"), std::vector<std::string>{"store.json.velmora-tmp-3"});
  RemoveTemporaryFiles(folder_ / "missing");  // no folder: nothing to do, no error
}

TEST_F(FileSystemTest, ReadingAMissingFileGivesNothing) {
  EXPECT_EQ(ReadWholeFile(folder_ / "absent"), std::nullopt);
}

// Only regular files are read; anything else is refused at once (a folder once
// asked for an allocation of its "size", a pipe would wait for a writer, a
// device could be read for ever), with a reason that names the path.
TEST_F(FileSystemTest, OnlyRegularFilesAreReadAndEveryRefusalNamesThePath) {
  using Reason = FileReadError::Reason;
  WriteFileAtomically(file_, "content");
  fs::create_directory(folder_ / "sub");
  fs::create_symlink(file_, folder_ / "link");
  // Nobody opens the other end, so a read that waited for a writer would hang the test here.
  ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::optional<Reason> refused;  // nullopt: read
    const char* says;
  };
  for (const Case& c : {
           Case{folder_ / "link", std::nullopt, ""},
           Case{"/proc/self/status", std::nullopt, ""},  // reports a size of 0
           Case{folder_ / "absent", Reason::Missing, "does not exist"},
           Case{file_ / "below", Reason::Missing, "does not exist"},
           Case{folder_ / "sub", Reason::NotRegular, "is a folder, not a file"},
           Case{folder_ / "pipe", Reason::NotRegular, "is not a regular file"},
           Case{"/dev/zero", Reason::NotRegular, "is not a regular file"},
       }) {
    SCOPED_TRACE(c.path.string());
    auto read = ReadRegularFile(c.path);
    ASSERT_EQ(read.ok(), !c.refused);
    if (!c.refused) {
      // For /proc/self/status this shows that reading goes on to the end of the data and does not
      // trust the reported size of 0.
      EXPECT_FALSE(read->empty());
      continue;
    }
    EXPECT_EQ(read.error().reason, *c.refused);
    EXPECT_EQ(read.error().message, c.path.string() + " " + c.says);
    EXPECT_EQ(ReadWholeFile(c.path), std::nullopt);
  }
  EXPECT_EQ(ReadText(folder_ / "link"), "content");
}

TEST_F(FileSystemTest, WriteAllWritesEveryByteOrSaysWhyNot) {
  const fs::path file = folder_ / "all.bin";
  std::string bytes(1 << 20, 'v');
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(WriteAll(fd, bytes));
  ::close(fd);
  EXPECT_EQ(ReadText(file), bytes);

  fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);  // a descriptor that cannot write
  ASSERT_GE(fd, 0);
  // Clearing errno first ensures that the EBADF below comes from this call.
  errno = 0;
  EXPECT_FALSE(WriteAll(fd, std::string_view("more")));
  EXPECT_EQ(errno, EBADF);
  ::close(fd);
  EXPECT_EQ(ReadText(file), bytes);

  FlushFolder(folder_);
  FlushFolder(folder_ / "missing");  // best effort: nothing to report, nothing thrown
}

}  // namespace
}  // namespace Engine
