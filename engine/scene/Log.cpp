#include "engine/scene/Log.h"

#include <algorithm>
#include <cstdio>

namespace Engine {
namespace {

struct LogState {
  std::vector<LogSink*> sinks;
  bool consoleEnabled = true;
  int depth = 0;  // a sink that logs from Write nests; past a few levels the line is dropped
};

LogState& State() {
  static LogState state;
  return state;
}

constexpr int kMaxNesting = 4;

void WriteConsole(const LogLine& line) {
  // Information to stdout, the rest to stderr; flushed per line so the two
  // streams interleave in the order they were written.
  std::FILE* stream = line.level == LogLevel::Info ? stdout : stderr;
  if (line.level != LogLevel::Info) {
    std::fputs(LogLevelName(line.level), stream);
    std::fputs(": ", stream);
  }
  std::fwrite(line.text.data(), 1, line.text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "Info";
    case LogLevel::Warning:
      return "Warning";
    case LogLevel::Error:
      return "Error";
  }
  return "Info";
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  LogState& state = State();
  if (state.depth >= kMaxNesting) return;
  ++state.depth;
  const LogLine line{level, std::string(text)};
  if (state.consoleEnabled) WriteConsole(line);
  // Sinks may add or remove sinks (themselves included) while they write: walk a
  // copy, and skip any that was removed since the copy was taken.
  const std::vector<LogSink*> snapshot = state.sinks;
  for (LogSink* sink : snapshot) {
    if (std::find(state.sinks.begin(), state.sinks.end(), sink) == state.sinks.end()) continue;
    sink->Write(line);
  }
  --state.depth;
}

void Log::WriteFormat(LogLevel level, std::string_view format, std::initializer_list<FormatArg> args) {
  std::string text;
  try {
    text = FormatComposite(format, std::span<const FormatArg>(args.begin(), args.size()));
  } catch (const FormatError& e) {
    Write(level, format);
    Write(LogLevel::Warning, std::string("Log format error: ") + e.what());
    return;
  }
  Write(level, text);
}

void Log::AddSink(LogSink* sink) {
  auto& sinks = State().sinks;
  if (sink && std::find(sinks.begin(), sinks.end(), sink) == sinks.end()) sinks.push_back(sink);
}

void Log::RemoveSink(LogSink* sink) {
  auto& sinks = State().sinks;
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void Log::SetConsoleEnabled(bool enabled) { State().consoleEnabled = enabled; }
bool Log::ConsoleEnabled() { return State().consoleEnabled; }

LogCapture::LogCapture() { Log::AddSink(this); }
LogCapture::~LogCapture() { Log::RemoveSink(this); }

int LogCapture::Count(LogLevel level, std::string_view fragment) const {
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& line) {
    return line.level == level && line.text.find(fragment) != std::string::npos;
  }));
}

bool LogCapture::Contains(std::string_view fragment) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& line) { return line.text.find(fragment) != std::string::npos; });
}

std::string LogCapture::Text() const {
  std::string text;
  for (const LogLine& line : lines_) {
    text += LogLevelName(line.level);
    text += ": ";
    text += line.text;
    text += '\n';
  }
  return text;
}

}  // namespace Engine
