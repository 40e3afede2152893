/*
 * Checks how log lines travel from the static Log calls to the registered sinks and the console. A
 * LogCapture collects lines from its construction to its destruction, so the scope and order of
 * declarations decide which lines it sees. Other sinks change the sink list or log again from
 * inside Write, which tests that one walk over the sinks copes with such changes. The console
 * setting belongs to Log and not to a test, so the fixture turns it off and puts the earlier value
 * back.
 */
#include "engine/scene/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Engine {
namespace {

// Keeps the console quiet while a test logs on purpose.
class LogTest : public testing::Test {
 protected:
  void SetUp() override {
    consoleWasEnabled_ = Log::ConsoleEnabled();
    Log::SetConsoleEnabled(false);
  }
  void TearDown() override { Log::SetConsoleEnabled(consoleWasEnabled_); }

 private:
  bool consoleWasEnabled_ = true;
};

TEST_F(LogTest, EveryLevelReachesTheCapture) {
  LogCapture capture;
  Log::Info("loaded main.bundle");
  Log::Warning("slow frame");
  Log::Error("bundle main.bundle is damaged");
  Log::Write(LogLevel::Warning, "cache is full");

  ASSERT_EQ(capture.lines().size(), 4u);
  EXPECT_EQ(capture.lines()[0].level, LogLevel::Info);
  EXPECT_EQ(capture.lines()[0].text, "loaded main.bundle");
  EXPECT_EQ(capture.Count(LogLevel::Warning), 2);
  // Count with a text matches part of a line: "slow frame" is a warning too, but only "cache is
  // full" contains "cache".
  EXPECT_EQ(capture.Count(LogLevel::Warning, "cache"), 1);
  EXPECT_EQ(capture.Count(LogLevel::Error, "main.bundle"), 1);
  EXPECT_EQ(capture.Count(LogLevel::Info, "damaged"), 0);
  EXPECT_TRUE(capture.Contains("slow"));
  EXPECT_EQ(capture.Text(),
            "Info: loaded main.bundle\nWarning: slow frame\n"
            "Error: bundle main.bundle is damaged\nWarning: cache is full\n");
}

TEST_F(LogTest, CaptureStopsWhenDestroyed) {
  LogCapture outer;
  {
    LogCapture inner;
    Log::Info("both");
    EXPECT_EQ(inner.Count(LogLevel::Info), 1);
  }
  Log::Info("outer only");
  EXPECT_EQ(outer.Count(LogLevel::Info), 2);
}

TEST_F(LogTest, FormatCallsFormatTheMessage) {
  LogCapture capture;
  // 12.25 is held exactly in binary, so F1 meets a true half and rounds away from zero to 12.3.
  Log::InfoFormat("{0} of {1} files, {2:F1} MB", 3, 4, 12.25);
  Log::ErrorFormat("status {0}", 404);
  EXPECT_EQ(capture.Count(LogLevel::Info, "3 of 4 files, 12.3 MB"), 1);
  EXPECT_EQ(capture.Count(LogLevel::Error, "status 404"), 1);
  EXPECT_EQ(capture.Count(LogLevel::Warning), 0);
}

TEST_F(LogTest, BadFormatLogsTheRawTextAndOneWarning) {
  struct Case {
    LogLevel level;
    const char* format;
    const char* problem;
  };
  const Case cases[] = {
      {LogLevel::Info, "tip: {0", "unclosed '{'"},
      {LogLevel::Error, "{1} failed", "names argument 1"},
      {LogLevel::Warning, "a } b", "closes no item"},
      {LogLevel::Info, "{0:D}", "'D' needs an integer"},
  };
  for (const Case& c : cases) {
    LogCapture capture;
    // The one argument is the double 2.5, so "{1}" points past the list and "{0:D}" fails for want
    // of an integer.
    Log::WriteFormat(c.level, c.format, {2.5});
    SCOPED_TRACE(capture.Text());
    // The lines are checked by position, since a case logged at Warning level gives two warnings
    // and a count by level could not tell the raw text from the complaint.
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0].level, c.level);
    EXPECT_EQ(capture.lines()[0].text, c.format);
    EXPECT_EQ(capture.lines()[1].level, LogLevel::Warning);
    EXPECT_NE(capture.lines()[1].text.find(c.problem), std::string::npos);
  }
}

// Runs `onWrite` from inside Write, while the log is walking its sinks.
class CallbackSink : public LogSink {
 public:
  CallbackSink() { Log::AddSink(this); }
  ~CallbackSink() override { Log::RemoveSink(this); }
  void Write(const LogLine&) override {
    ++lines;
    // The callback may be unset, and calling an empty std::function throws.
    if (onWrite) onWrite();
  }
  std::function<void()> onWrite;
  int lines = 0;
};

TEST_F(LogTest, SinkMayRemoveItselfWhileWriting) {
  LogCapture before;
  CallbackSink sink;
  // The sink is removed here and again by its destructor, so the second RemoveSink has to be
  // harmless.
  sink.onWrite = [&] { Log::RemoveSink(&sink); };
  // Registered behind the sink that drops out; a walk that lost its place when the list shrank
  // would skip this one.
  LogCapture after;
  Log::Info("one");
  Log::Info("two");
  EXPECT_EQ(sink.lines, 1);
  EXPECT_EQ(before.Count(LogLevel::Info), 2);
  EXPECT_EQ(after.Count(LogLevel::Info), 2);
}

TEST_F(LogTest, SinkDestroyedByAnotherWhileWritingIsSkipped) {
  CallbackSink killer;
  auto victim = std::make_unique<LogCapture>();  // after the killer, so it is still due this line
  // On the second line the pointer is already null and the reset does nothing, yet the killer
  // still counts both lines.
  killer.onWrite = [&] { victim.reset(); };
  LogCapture survivor;
  Log::Info("one");
  Log::Info("two");
  EXPECT_EQ(victim, nullptr);
  EXPECT_EQ(killer.lines, 2);
  EXPECT_EQ(survivor.Count(LogLevel::Info), 2);
}

TEST_F(LogTest, SinkAddedWhileWritingGetsTheNextLine) {
  LogCapture late;
  // A LogCapture registers itself when constructed, so it is taken out again to start
  // unregistered.
  Log::RemoveSink(&late);
  CallbackSink adder;
  // Runs for both lines, so the second call adds a sink that is already registered; "second" must
  // still arrive once.
  adder.onWrite = [&] { Log::AddSink(&late); };
  Log::Info("first");
  Log::Info("second");
  ASSERT_EQ(late.lines().size(), 1u);
  EXPECT_EQ(late.lines()[0].text, "second");
}

TEST_F(LogTest, SinkThatLogsFromWriteDoesNotRecurseForever) {
  struct EchoSink : LogSink {
    int calls = 0;
    void Write(const LogLine& line) override {
      ++calls;
      Log::Info("echo " + line.text);
    }
  };
  LogCapture capture;
  EchoSink echo;
  Log::AddSink(&echo);
  Log::Info("start");
  Log::RemoveSink(&echo);
  // The bounds are loose on purpose of the check: at least one echo must get through, and the
  // nesting must end, but the exact depth is left to the log.
  EXPECT_GE(capture.Count(LogLevel::Info, "echo start"), 1);
  EXPECT_LT(echo.calls, 10);
}

TEST_F(LogTest, ConsoleWritesInformationToStdoutAndTheRestToStderr) {
  Log::SetConsoleEnabled(true);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Log::Info("ready");
  Log::Warning("slow");
  Log::Error("broken");
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  // On the console an information line has no level in front, unlike in LogCapture::Text, which
  // gives "Info: ".
  EXPECT_EQ(out, "ready\n");
  EXPECT_EQ(err, "Warning: slow\nError: broken\n");
}

}  // namespace
}  // namespace Engine
