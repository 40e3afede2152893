#pragma once
// Reads Ogg Vorbis audio from bytes in memory through libvorbisfile.
//
// A reader decodes forward in blocks and can seek to any frame; it shares the
// encoded bytes, so a streamed clip keeps one copy of them however many
// readers (voices) play it. A reader is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

class VorbisReader {
 public:
  // The reader, or nullptr with `error` set when the bytes are not Ogg Vorbis.
  static std::unique_ptr<VorbisReader> Open(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string& error);
  ~VorbisReader();
  VorbisReader(const VorbisReader&) = delete;
  VorbisReader& operator=(const VorbisReader&) = delete;

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  int64_t frames() const { return frames_; }  // per channel, of the first logical stream

  // Decodes up to `maxFrames` frames, interleaved, into `out`; the frames
  // written, 0 at the end, -1 with `error` set for damaged data.
  int64_t Read(float* out, int64_t maxFrames, std::string& error);
  // The next Read starts at `frame`. False for a frame out of range or a stream that cannot seek.
  bool Seek(int64_t frame);

  struct State;  // the decoder and its position in the bytes

 private:
  VorbisReader() = default;
  std::unique_ptr<State> state_;
  int channels_ = 0;
  int frequency_ = 0;
  int64_t frames_ = 0;
};

}  // namespace Engine
