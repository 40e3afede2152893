/*
 * Reads a timed input script and replays it as posted input events. Parse checks each line and has
 * Steps expand its action into a list of steps, each holding the events of one frame. Poll, called
 * once per frame by Input::BeginFrame, starts the actions that are due and posts the step that
 * matches the frames passed since the start. Problems found while reading a line are thrown as
 * LineError and caught in Parse, which adds the file name and line number and gives up the whole
 * file.
 */
#include "engine/input/InputFile.h"

#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace Engine {

namespace {

using Json = nlohmann::json;
using Kind = InputEvent::Kind;

// A problem with a line: the message without the file and line.
struct LineError {
  std::string text;
};

// The checks run before the JSON getters because get<>() on a wrong type throws the library's own
// exception, which Parse does not catch. The message is built even when the check passes.
void Require(bool ok, const std::string& problem) {
  if (!ok) throw LineError{problem};
}

const Json& Member(const Json& object, const char* name, const std::string& where) {
  // operator[] on a const object must not be given a missing key, so presence is checked first. A
  // value that is not an object contains nothing and fails here as well.
  Require(object.contains(name), where + " needs \"" + name + "\"");
  return object[name];
}

float Number(const Json& value, const std::string& what) {
  Require(value.is_number(), what + " expects a number");
  const double n = value.get<double>();
  Require(std::isfinite(n), what + " expects a finite number");
  return static_cast<float>(n);
}

int Integer(const Json& value, const std::string& what, int min, int max) {
  Require(value.is_number_integer(), what + " expects a whole number");
  // Compared as 64 bits before narrowing, so a large number is refused instead of wrapping into
  // the range. Both bounds are inclusive.
  const int64_t n = value.get<int64_t>();
  Require(n >= min && n <= max, what + " must be " + std::to_string(min) + " to " + std::to_string(max));
  return static_cast<int>(n);
}

// Refuses misspelled members, which would otherwise pass unnoticed where a member is optional:
// "buton" in a click would silently press button 0.
void OnlyMembers(const Json& object, const std::string& where, std::initializer_list<const char*> allowed) {
  Require(object.is_object(), where + " expects an object");
  for (const auto& [name, value] : object.items()) {
    bool known = false;
    for (const char* a : allowed) known = known || name == a;
    Require(known, where + " has an unknown member \"" + name + "\"");
  }
}

Vector2 Point(const Json& object, const std::string& where) {
  return {Number(Member(object, "x", where), where + " \"x\""), Number(Member(object, "y", where), where + " \"y\"")};
}

Vector2 Pair(const Json& value, const std::string& what) {
  Require(value.is_array() && value.size() == 2, what + " expects [x, y]");
  return {Number(value[0], what), Number(value[1], what)};
}

template <size_t N>
std::array<float, N> Floats(const Json& value, const std::string& what) {
  Require(value.is_array() && value.size() == N, what + " expects " + std::to_string(N) + " numbers");
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = Number(value[i], what);
  return out;
}

InputEvent Event(Kind kind, Vector2 position = {}, int pointer = 0) {
  InputEvent e;
  e.kind = kind;
  e.position = position;
  e.pointer = pointer;
  return e;
}

InputEvent Mouse(Kind kind, int button) {
  InputEvent e;
  e.kind = kind;
  e.button = button;
  return e;
}

constexpr int kMaxId = 1 << 20;

// The outer list is one entry per frame, the inner one the events posted together in that frame,
// in order. Any problem with the value throws LineError, so an action is never returned half
// built.
std::vector<std::vector<InputEvent>> Steps(const std::string& action, const Json& v) {
  if (action == "touch") {
    OnlyMembers(v, "\"touch\"", {"id", "phase", "x", "y"});
    const int id = Integer(Member(v, "id", "\"touch\""), "\"touch\" \"id\"", 0, kMaxId);
    const Json& phase = Member(v, "phase", "\"touch\"");
    static const std::pair<const char*, Kind> kPhases[] = {{"began", Kind::TouchBegan},
                                                           {"moved", Kind::TouchMoved},
                                                           {"ended", Kind::TouchEnded},
                                                           {"cancelled", Kind::TouchCanceled}};
    // A phase that is not a string equals none of the names and ends in the error below.
    for (auto [name, kind] : kPhases)
      if (phase == name) return {{Event(kind, Point(v, "\"touch\""), id)}};
    throw LineError{"\"touch\" \"phase\" expects \"began\", \"moved\", \"ended\" or \"cancelled\""};
  }
  if (action == "tap") {
    OnlyMembers(v, "\"tap\"", {"id", "x", "y"});
    const int id = v.contains("id") ? Integer(v["id"], "\"tap\" \"id\"", 0, kMaxId) : 0;
    const Vector2 at = Point(v, "\"tap\"");
    // Two steps, so the end is posted one frame after the beginning, at the same position.
    return {{Event(Kind::TouchBegan, at, id)}, {Event(Kind::TouchEnded, at, id)}};
  }
  if (action == "click") {
    OnlyMembers(v, "\"click\"", {"x", "y", "button"});
    const int button = v.contains("button") ? Integer(v["button"], "\"click\" \"button\"", 0, 2) : 0;
    // The move comes before the press in the same step, so the pointer is already at the target
    // when the button goes down.
    return {{Event(Kind::MouseMoved, Point(v, "\"click\"")), Mouse(Kind::MouseDown, button)},
            {Mouse(Kind::MouseUp, button)}};
  }
  if (action == "mouse") {
    OnlyMembers(v, "\"mouse\"", {"x", "y", "button", "down"});
    std::vector<InputEvent> step{Event(Kind::MouseMoved, Point(v, "\"mouse\""))};
    // Checked even without "down", when the button has no effect.
    const int button = v.contains("button") ? Integer(v["button"], "\"mouse\" \"button\"", 0, 2) : 0;
    if (v.contains("down")) {
      Require(v["down"].is_boolean(), "\"mouse\" \"down\" expects true or false");
      step.push_back(Mouse(v["down"].get<bool>() ? Kind::MouseDown : Kind::MouseUp, button));
    }
    return {step};
  }
  if (action == "drag") {
    OnlyMembers(v, "\"drag\"", {"from", "to", "frames", "id"});
    const Vector2 from = Pair(Member(v, "from", "\"drag\""), "\"drag\" \"from\"");
    const Vector2 to = Pair(Member(v, "to", "\"drag\""), "\"drag\" \"to\"");
    const int frames = v.contains("frames") ? Integer(v["frames"], "\"drag\" \"frames\"", 1, 100000) : 10;
    const bool touch = v.contains("id");
    const int id = touch ? Integer(v["id"], "\"drag\" \"id\"", 0, kMaxId) : 0;
    std::vector<std::vector<InputEvent>> steps;
    if (touch)
      steps.push_back({Event(Kind::TouchBegan, from, id)});
    else
      steps.push_back({Event(Kind::MouseMoved, from), Mouse(Kind::MouseDown, 0)});
    // k starts at 1 because "from" was posted with the press, and the last k lands on "to". From y
    // 100 to 500 in 10 frames, k = 1 gives 140 and k = 10 gives 500. With the press and the
    // release that makes 12 steps, one per frame.
    for (int k = 1; k <= frames; ++k) {
      const Vector2 at = from + (to - from) * (static_cast<float>(k) / static_cast<float>(frames));
      steps.push_back({Event(touch ? Kind::TouchMoved : Kind::MouseMoved, at, id)});
    }
    steps.push_back({touch ? Event(Kind::TouchEnded, to, id) : Mouse(Kind::MouseUp, 0)});
    return steps;
  }
  if (action == "scroll") {
    OnlyMembers(v, "\"scroll\"", {"x", "y"});
    InputEvent e;
    e.kind = Kind::Scroll;
    e.scroll = {v.contains("x") ? Number(v["x"], "\"scroll\" \"x\"") : 0,
                v.contains("y") ? Number(v["y"], "\"scroll\" \"y\"") : 0};
    return {{e}};
  }
  if (action == "key") {
    std::string name, what = "tap";
    if (v.is_string()) {
      name = v.get<std::string>();
    } else {
      OnlyMembers(v, "\"key\"", {"name", "action"});
      const Json& n = Member(v, "name", "\"key\"");
      Require(n.is_string(), "\"key\" \"name\" expects a key code's name");
      name = n.get<std::string>();
      if (v.contains("action")) {
        Require(v["action"].is_string(), "\"key\" \"action\" expects \"tap\", \"down\" or \"up\"");
        what = v["action"].get<std::string>();
      }
    }
    // KeyCodeFromName accepts "None" as a name, but Input drops events for that key, so it is
    // refused here along with unknown names.
    auto key = KeyCodeFromName(name);
    Require(key && *key != KeyCode::None, "names no key code the engine knows: \"" + name + "\"");
    Require(what == "tap" || what == "down" || what == "up", "\"key\" \"action\" expects \"tap\", \"down\" or \"up\"");
    InputEvent down, up;
    down.kind = Kind::KeyDown;
    up.kind = Kind::KeyUp;
    down.key = up.key = *key;
    if (what == "down") return {{down}};
    if (what == "up") return {{up}};
    // Both events share one step: Input lets a key go down and up within a frame, so a tap needs
    // no second frame.
    return {{down, up}};
  }
  if (action == "text") {
    Require(v.is_string(), "\"text\" expects the typed text");
    InputEvent e;
    e.kind = Kind::TextTyped;
    e.text = v.get<std::string>();
    return {{e}};
  }
  if (action == "gyro") {
    OnlyMembers(v, "\"gyro\"", {"enabled", "attitude", "rotationRate"});
    std::vector<InputEvent> step;
    // Enabling is a separate event ahead of the sample, so both apply in the same frame. An empty
    // object gives one step without events, which does nothing.
    if (v.contains("enabled")) {
      Require(v["enabled"].is_boolean(), "\"gyro\" \"enabled\" expects true or false");
      InputEvent e;
      e.kind = Kind::GyroEnabled;
      e.enabled = v["enabled"].get<bool>();
      step.push_back(e);
    }
    // One sample carries both values, as Apply writes both together. A value left out goes along
    // as the InputEvent default.
    if (v.contains("attitude") || v.contains("rotationRate")) {
      InputEvent e;
      e.kind = Kind::GyroSample;
      if (v.contains("attitude")) {
        auto q = Floats<4>(v["attitude"], "\"gyro\" \"attitude\"");
        e.attitude = {q[0], q[1], q[2], q[3]};
      }
      if (v.contains("rotationRate")) {
        auto r = Floats<3>(v["rotationRate"], "\"gyro\" \"rotationRate\"");
        e.rotationRate = {r[0], r[1], r[2]};
      }
      step.push_back(e);
    }
    return {step};
  }
  throw LineError{"has an unknown action \"" + action + "\""};
}

}  // namespace

Result<std::shared_ptr<InputFile>, std::string> InputFile::Load(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are; Parse copes with carriage returns itself. An empty
  // file is no error and gives a script without actions.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string("input file " + path.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str(), path.string());
}

Result<std::shared_ptr<InputFile>, std::string> InputFile::Parse(std::string_view text, const std::string& name) {
  auto file = std::make_shared<InputFile>();
  size_t lineNumber = 0;
  while (!text.empty()) {
    // Skipped lines count too, so the number in an error matches what an editor shows.
    ++lineNumber;
    const size_t end = text.find('\n');
    // Without a newline `end` is npos and substr takes the rest, so the last line needs no line
    // break.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Including \r makes the blank lines of a file with CRLF endings count as blank.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line.substr(first).starts_with("//")) continue;
    try {
      // With exceptions off, a syntax error comes back as a discarded value, which the next check
      // turns into a LineError.
      const Json object = Json::parse(line, nullptr, /*allow_exceptions=*/false);
      Require(!object.is_discarded(), "is not JSON");
      Require(object.is_object(), "is not a JSON object");
      Action action;
      const char* verb = nullptr;
      for (const auto& [member, value] : object.items()) {
        if (member == "frame") {
          Require(value.is_number_integer() && value.get<int64_t>() >= 1, "\"frame\" expects a whole number from 1");
          action.frame = value.get<int64_t>();
        } else if (member == "time") {
          Require(value.is_number() && value.get<double>() >= 0 && std::isfinite(value.get<double>()),
                  "\"time\" expects seconds, 0 or more");
          action.time = value.get<double>();
        } else {
          // Every member other than "frame" and "time" counts as an action, so a misspelled "tiem"
          // is reported as an unknown or a second action.
          Require(!verb, "has more than one action");
          verb = member.c_str();
          action.steps = Steps(member, value);
        }
      }
      // Relies on the defaults of Action: frame 0 and time -1 mean not given. The checks above
      // admit only frames from 1 and times from 0, so {"time": 0} counts as given.
      Require((action.frame > 0) != (action.time >= 0), "needs exactly one of \"frame\" and \"time\"");
      Require(verb != nullptr, "has no action");
      file->actions_.push_back(std::move(action));
    } catch (const LineError& error) {
      return std::string("input file " + name + " line " + std::to_string(lineNumber) + ": " + error.text);
    }
  }
  return file;
}

// Actions run independently: each counts its steps from its own start, so they may overlap and
// need not be sorted by time. Those posting in the same frame do so in file order. The step is
// taken from the frame number, so a frame without a Poll loses its events.
void InputFile::Poll(int64_t frame, double time) {
  for (size_t i = done_; i < actions_.size(); ++i) {
    Action& action = actions_[i];
    if (action.startedAt == 0) {
      // Testing with >= still starts an action whose exact frame was passed. The small margin
      // absorbs rounding in the engine time: 2.4999999999 counts as 2.5.
      const bool due = action.frame > 0 ? frame >= action.frame : time + 1e-9 >= action.time;
      if (!due) continue;
      action.startedAt = frame;
    }
    const auto step = static_cast<size_t>(frame - action.startedAt);
    if (step < action.steps.size())
      for (const InputEvent& event : action.steps[step]) Input::Post(event);
  }
  // Moves past finished actions at the front only, so a late action listed first keeps later ones
  // in the scan, where they post nothing once out of steps. A 12-step drag started in frame 30 is
  // finished in frame 41, as 41 - 30 + 1 = 12.
  while (done_ < actions_.size() && actions_[done_].startedAt != 0 &&
         static_cast<size_t>(frame - actions_[done_].startedAt) + 1 >= actions_[done_].steps.size())
    ++done_;
}

// True once everything is posted, though Input may still hold a release back for the next frame. A
// script without actions is finished from the start.
bool InputFile::finished() const { return done_ == actions_.size(); }

}  // namespace Engine
