#pragma once
// The engine's log: one line per call at three levels, written to every sink.
//
// The console sink is installed from the start; tests add a LogCapture to read
// what was logged. Messages with composite placeholders ("{0}", "{1,-5}",
// "{0:f2}") go through the *Format calls, which use the one formatter of
// engine/scene/Format.h; a malformed format is logged as its raw text with a
// warning instead of throwing, so data-driven formats can never break a frame.
// Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Format.h"

namespace Engine {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);  // "Info", "Warning", "Error"

struct LogLine {
  LogLevel level;
  std::string text;
};

// Receives every line logged while it is installed.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(const LogLine& line) = 0;
};

class Log {
 public:
  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);

  template <class... Args>
  static void InfoFormat(std::string_view format, const Args&... args) {
    WriteFormat(LogLevel::Info, format, {FormatArg(args)...});
  }
  template <class... Args>
  static void WarningFormat(std::string_view format, const Args&... args) {
    WriteFormat(LogLevel::Warning, format, {FormatArg(args)...});
  }
  template <class... Args>
  static void ErrorFormat(std::string_view format, const Args&... args) {
    WriteFormat(LogLevel::Error, format, {FormatArg(args)...});
  }
  static void WriteFormat(LogLevel level, std::string_view format,
                          std::initializer_list<FormatArg> args);

  // Sinks are not owned; remove one before it dies. A sink may add or remove
  // sinks, itself included, from Write; a removed sink gets no more lines.
  // Lines a sink logs from Write nest at most four levels deep, then are dropped.
  static void AddSink(LogSink* sink);
  static void RemoveSink(LogSink* sink);
  // The console sink: information to stdout as the bare text, warnings and
  // errors to stderr as "Warning: text" / "Error: text"; flushed per line.
  static void SetConsoleEnabled(bool enabled);
  static bool ConsoleEnabled();
};

// Collects lines while alive (installs itself on construction). For tests.
class LogCapture : public LogSink {
 public:
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void Write(const LogLine& line) override { lines_.push_back(line); }
  const std::vector<LogLine>& lines() const { return lines_; }
  // Lines at `level` whose text contains `fragment`.
  int Count(LogLevel level, std::string_view fragment = {}) const;
  bool Contains(std::string_view fragment) const;
  void Clear() { lines_.clear(); }
  std::string Text() const;  // all lines, "Level: text\n" each, for failure messages

 private:
  std::vector<LogLine> lines_;
};

}  // namespace Engine
