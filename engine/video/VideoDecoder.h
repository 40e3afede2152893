#pragma once
// Decodes a video file (or any address FFmpeg opens) through libavformat and
// libavcodec: its picture as RGBA frames in time order, and its first sound
// track as 48 kHz float stereo (libswresample). The pictures and the sound
// are read from one demuxer into a queue of packets each, so either can run
// ahead of the other.
//
// The picture is decoded on the calling thread with one decoder thread, so
// a frame costs the caller its decoding time and nothing else runs behind
// its back. One caller at a time.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;
struct SwrContext;

namespace Engine {

class VideoDecoder {
 public:
  static constexpr int kAudioRate = 48000;

  // The decoder, or nullptr with `error` set when the address cannot be opened or holds no picture we can decode.
  static std::unique_ptr<VideoDecoder> Open(const std::string& url, std::string& error);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  double frameRate() const { return frameRate_; }
  // Frames of the picture: as the file states, else from its length and frame rate.
  int64_t frameCount() const { return frameCount_; }
  // Seconds, as the file states (0 when it does not).
  double length() const { return length_; }
  bool hasAudio() const { return audio_ != nullptr; }

  enum class Result { Frame, End, Error };
  // Decodes the next picture; `time` is its time in seconds from the start of the video.
  Result NextFrame(double& time, std::string& error);
  // Keeps the picture NextFrame decoded last as the one to show, so the next can be decoded.
  void Hold();
  // The picture held, as RGBA rows from the bottom row up (width x height x 4 bytes).
  void ConvertFrame(uint8_t* rgba);

  // Appends the sound decoded up to `seconds` from the start (48 kHz interleaved stereo) to `out`.
  // False with `error` set for damaged sound; at the end of the sound it appends nothing more.
  bool DecodeAudio(double seconds, std::vector<float>& out, std::string& error);
  // Seconds of sound delivered so far.
  double audioDelivered() const { return static_cast<double>(audioFrames_) / kAudioRate; }

  // Back to the start of the file, for a loop.
  bool Rewind(std::string& error);

 private:
  VideoDecoder() = default;
  enum class Queue { Video, Audio };
  AVPacket* NextPacket(Queue queue, std::string& error);

  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int videoStream_ = -1;
  int audioStream_ = -1;
  AVFrame* frame_ = nullptr;
  AVFrame* held_ = nullptr;
  AVFrame* audioFrame_ = nullptr;
  SwsContext* scaler_ = nullptr;
  SwrContext* resampler_ = nullptr;
  std::deque<AVPacket*> videoPackets_;
  std::deque<AVPacket*> audioPackets_;
  bool demuxEnded_ = false;
  bool videoFlushed_ = false;
  bool audioFlushed_ = false;
  bool audioEnded_ = false;
  int width_ = 0;
  int height_ = 0;
  double frameRate_ = 0;
  int64_t frameCount_ = 0;
  double length_ = 0;
  int64_t framesDecoded_ = 0;
  int64_t audioFrames_ = 0;
};

}  // namespace Engine
