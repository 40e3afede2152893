/*
 * Checks that a zip archive is unpacked step by step: the first MoveNext opens it and makes the
 * output folder, each later one handles one entry, and the one after the last entry returns false.
 * The fixture writes a small archive and sets the enumerator's file name, output folder and result
 * list, which must be in place before the first advance. Most tests call MoveNext themselves; the
 * last two pass the enumerator to a routine through Drive and let frames advance it. Index, the
 * output tree and the file list show how far it has come.
 */
#include "update/UnzipEnumerator.h"

#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"
#include "tests/update/ZipTestArchive.h"

namespace Velmora::Testing {
namespace {

using Engine::LogLevel;
using Utils::UnzipEnumerator;
using Utils::ZipError;

// Has no behaviour of its own; it is there because a routine needs a host to run on.
class Host : public Engine::Behaviour {};

class UnzipEnumeratorTest : public Engine::Testing::EngineTest, protected ZipFolder {
 protected:
  void SetUp() override {
    ZipTestArchive().File("1.txt", "one").File("2.txt", "two").File("3.txt", "three").Write(archive);
    unzip->filename = archive;
    unzip->output = out;
    unzip->outputFiles = &files;
  }

  std::shared_ptr<UnzipEnumerator> unzip = std::make_shared<UnzipEnumerator>();
  std::vector<std::string> files;
};

TEST_F(UnzipEnumeratorTest, OpensThenTakesOneEntryPerAdvanceThenEnds) {
  EXPECT_TRUE(unzip->MoveNext());  // opens, extracts nothing
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_EQ(Tree(out), std::set<std::string>{});
  EXPECT_EQ(unzip->Index(), 0);

  const std::vector<std::set<std::string>> after = {
      {"1.txt"}, {"1.txt", "2.txt"}, {"1.txt", "2.txt", "3.txt"}};
  for (int step = 1; step <= 3; ++step) {
    EXPECT_TRUE(unzip->MoveNext()) << step;
    EXPECT_EQ(Tree(out), after[step - 1]);
    EXPECT_EQ(unzip->Index(), step);
    EXPECT_FALSE(unzip->IsCompleted());
    EXPECT_EQ(unzip->Current(), nullptr);
  }

  EXPECT_FALSE(unzip->MoveNext());
  EXPECT_TRUE(unzip->IsCompleted());
  // The advance that finds the end is counted too: three entries and the end make 4.
  EXPECT_EQ(unzip->Index(), 4);
  EXPECT_EQ(unzip->Count(), 0);
  EXPECT_EQ(files, (std::vector<std::string>{"1.txt", "2.txt", "3.txt"}));
  EXPECT_EQ(Content(fs::path(out) / "3.txt"), "three");
}

TEST_F(UnzipEnumeratorTest, AnAdvanceAfterTheEndWalksTheArchiveAgain) {
  while (unzip->MoveNext()) {
  }
  // With the folder gone, the files found at the end can only come from the second walk.
  fs::remove_all(out);
  unzip->Reset();  // does nothing: the next advance reopens on its own

  EXPECT_TRUE(unzip->MoveNext());
  EXPECT_FALSE(unzip->IsCompleted());
  EXPECT_EQ(unzip->Index(), 4);  // not reset by opening
  while (unzip->MoveNext()) {
  }
  EXPECT_TRUE(unzip->IsCompleted());
  // The second walk adds three entries and its end to the 4 from before; opening adds nothing.
  EXPECT_EQ(unzip->Index(), 8);
  EXPECT_EQ(Tree(out), (std::set<std::string>{"1.txt", "2.txt", "3.txt"}));
  // The list isn't cleared on reopening, so each of the three names is in it twice.
  EXPECT_EQ(files.size(), 6u);
}

TEST_F(UnzipEnumeratorTest, SkippedEntriesAndFoldersAreStepsToo) {
  ZipTestArchive().File("", "x").File("../up.txt", "x").Folder("f/").File("f/in.txt", "in").Write(archive);
  int advances = 0;
  while (unzip->MoveNext()) ++advances;
  EXPECT_EQ(advances, 5);  // open + four entries
  EXPECT_EQ(unzip->Index(), 5);
  // The nameless entry, the one pointing outside the folder and the folder itself use up steps but
  // are not listed.
  EXPECT_EQ(files, std::vector<std::string>{"f/in.txt"});
}

TEST_F(UnzipEnumeratorTest, WithoutANameTheNextAdvanceTriesToOpenAgain) {
  unzip->output.clear();
  EXPECT_FALSE(unzip->MoveNext());
  EXPECT_FALSE(unzip->MoveNext());
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(log.lines().empty()) << log.Text();

  unzip->output = out;
  EXPECT_TRUE(unzip->MoveNext());
  EXPECT_EQ(unzip->Index(), 0);
}

TEST_F(UnzipEnumeratorTest, ADamagedArchiveOpensAndThrowsFromTheFirstStep) {
  // Opening succeeds on these bytes; the contents are only found to be bad when the first entry is
  // read.
  WriteBytes(archive, "PK\x03\x04 but nothing that follows makes sense");
  EXPECT_TRUE(unzip->MoveNext());
  EXPECT_THROW(unzip->MoveNext(), ZipError);
  EXPECT_EQ(unzip->Index(), 1);
  EXPECT_FALSE(unzip->IsCompleted());
}

TEST_F(UnzipEnumeratorTest, ARoutineTakesOneStepPerFrame) {
  Host& host = Engine::SceneObject::Create("Unzip").AddBehaviour<Host>();
  host.StartRoutine(UnzipEnumerator::Drive(unzip));
  EXPECT_EQ(unzip->Index(), 0);  // opened at once

  Step();
  EXPECT_EQ(Tree(out), std::set<std::string>{"1.txt"});
  Step(2);
  EXPECT_EQ(Tree(out), (std::set<std::string>{"1.txt", "2.txt", "3.txt"}));
  EXPECT_FALSE(unzip->IsCompleted());
  Step();
  EXPECT_TRUE(unzip->IsCompleted());
  // A direct MoveNext after the end would reopen the archive, so an Index still at 4 shows that
  // the routine no longer advances it.
  Step(3);
  EXPECT_EQ(unzip->Index(), 4);  // the routine has ended
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(UnzipEnumeratorTest, AFailingStepEndsTheRoutineWithAnError) {
  ZipTestArchive()
      .File("top.txt", "t")
      .File("sub/inner.txt", "i", Encryption::Traditional, "s3cret")  // and no password given
      .File("last.txt", "l")
      .Write(archive);
  Host& host = Engine::SceneObject::Create("Unzip").AddBehaviour<Host>();
  host.StartRoutine(UnzipEnumerator::Drive(unzip));
  // The second frame fails; the other three would reach last.txt if the routine were still alive.
  Step(5);
  EXPECT_EQ(log.Count(LogLevel::Error, "sub/inner.txt"), 1) << log.Text();
  EXPECT_EQ(unzip->Index(), 2);
  // The folder of the failing entry is made before its data is read, so "sub/" remains, without
  // the file.
  EXPECT_EQ(Tree(out), (std::set<std::string>{"top.txt", "sub/"}));
}

}  // namespace
}  // namespace Velmora::Testing
