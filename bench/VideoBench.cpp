// Speed of video decoding into a texture (run from a Release build).
//
//   VideoBench --decode PATH   plays PATH through a VideoPlayer as fast as the
//                              machine goes: the engine steps one picture's time
//                              a frame, each frame decodes its picture (one
//                              decoder thread), converts it to RGBA and writes
//                              the texture. Prints "pictures seconds realtime"
//                              where realtime is the video's length over the
//                              time taken (the aim: 2 or more for 720p H.264).
// bench/video_vs_ffmpeg.sh times it next to `ffmpeg -f null -` on the same clip.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/render/Texture2D.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/scene/World.h"
#include "engine/video/VideoPlayer.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--decode") != 0) {
    std::fprintf(stderr, "usage: VideoBench --decode PATH\n");
    return 2;
  }
  using namespace Engine;
  World::Reset(std::make_unique<SteppingClock>(1.0 / 30));
  RegisterEngineTypes();
  VideoPlayer& player = SceneObject::Create("Screen").AddBehaviour<VideoPlayer>();
  player.url = argv[2];
  bool ended = false;
  player.ended.AddListener([&] { ended = true; });
  const auto start = std::chrono::steady_clock::now();
  player.Prepare();
  if (!player.isPrepared()) return 1;
  static_cast<SteppingClock&>(World::Get().clock()).SetDelta(1.0 / player.frameRate());
  const double length = player.length();
  player.Play();
  int64_t pictures = 0;
  int64_t lastFrame = -1;
  while (!ended && player.isPrepared()) {
    World::Get().Step();
    if (player.frame() != lastFrame) ++pictures;
    lastFrame = player.frame();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%lld %.4f %.2f\n", static_cast<long long>(pictures), seconds, length / seconds);
  World::Reset();
  return 0;
}
