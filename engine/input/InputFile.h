#pragma once
// A timed input file: what a person would do at the screen, written down for
// headless runs (`velmora run --input FILE`) and tests. The file is JSON lines;
// each line is one object with when it happens and one action, blank lines and
// lines starting with "//" are skipped:
//
//   {"frame": 30, "click": {"x": 640, "y": 360}}
//   {"time": 2.5, "drag": {"from": [100, 300], "to": [100, 500], "frames": 10}}
//   {"frame": 90, "key": "Escape"}
//
// When: "frame" (the first frame is 1) or "time" (the first frame whose engine
// time is at or past it, in seconds), exactly one of them. Actions:
//   "touch": {"id", "phase": "began" | "moved" | "ended" | "cancelled", "x", "y"}
//   "tap":   {"id" (default 0), "x", "y"}        a touch that begins, then ends
//   "click": {"x", "y", "button" (default 0)}    the mouse moves there, presses, releases
//   "mouse": {"x", "y", "button", "down"}        the mouse moves; with "down" it
//                                                also presses (true) or releases (false)
//   "drag":  {"from": [x, y], "to": [x, y], "frames" (default 10), "id"}
//            a press at "from" (the mouse's, or touch "id"'s when given), moves
//            reaching "to" in "frames" equal steps, one a frame, then the release
//   "scroll": {"x", "y"}                          wheel lines, y up
//   "key":   "Space" or {"name", "action": "tap" | "down" | "up"}   (tap: down and up)
//   "text":  "hello"                             typed text, for the focused input field
//   "gyro":  {"enabled", "attitude": [x, y, z, w], "rotationRate": [x, y, z]}, each optional
// Positions are screen pixels from the lower-left corner. An action that spans
// frames (tap, click, drag) takes its next step in each following frame; the
// input state splits a press and its release into separate frames by itself.
//
// A line that is not such an object, a key name the engine does not know, or a
// value out of range refuses the whole file with one error naming the file and
// the line.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Input.h"
#include "engine/scene/Result.h"

namespace Engine {

class InputFile : public InputSource {
 public:
  static Result<std::shared_ptr<InputFile>, std::string> Load(const std::filesystem::path& path);
  // `name` stands for the file in the error.
  static Result<std::shared_ptr<InputFile>, std::string> Parse(std::string_view text, const std::string& name);

  void Poll(int64_t frame, double time) override;
  // Every action has taken all its steps.
  bool finished() const;

 private:
  struct Action {
    int64_t frame = 0;  // due in this frame, when > 0
    double time = -1;   // due at this engine time, when >= 0
    std::vector<std::vector<InputEvent>> steps;  // one per frame from the first
    int64_t startedAt = 0;  // the frame of the first step; 0 until due
  };
  std::vector<Action> actions_;
  size_t done_ = 0;  // actions before this index have taken every step
};

}  // namespace Engine
