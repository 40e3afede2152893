/*
 * Decodes Ogg Vorbis bytes held in memory into interleaved floats. Open gives libvorbisfile a
 * State as its data source, and the callbacks move that State's cursor over the shared bytes. The
 * channel count and length found at opening then fix the layout Read writes and the range Seek
 * accepts. Read and Seek share one decoder position, so each Read goes on where the last call left
 * it.
 */
#include "engine/audio/VorbisReader.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine {

struct VorbisReader::State {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  size_t at = 0;
  OggVorbis_File file{};
  bool open = false;
  int section = 0;
};

namespace {

size_t ReadBytes(void* out, size_t size, size_t count, void* source) {
  auto& state = *static_cast<VorbisReader::State*>(source);
  const size_t wanted = size * count;
  const size_t left = state.bytes->size() - state.at;
  // A request past the end is cut to what is left; at the end it copies nothing and returns 0,
  // which the library takes as end of data.
  const size_t taken = std::min(wanted, left);
  std::memcpy(out, state.bytes->data() + state.at, taken);
  state.at += taken;
  return size ? taken / size : 0;
}

int SeekBytes(void* source, ogg_int64_t offset, int whence) {
  auto& state = *static_cast<VorbisReader::State*>(source);
  const auto size = static_cast<ogg_int64_t>(state.bytes->size());
  ogg_int64_t to = offset;
  if (whence == SEEK_CUR) to += static_cast<ogg_int64_t>(state.at);
  if (whence == SEEK_END) to += size;
  // The position just past the last byte is valid, since the library seeks to the end to measure
  // the data.
  if (to < 0 || to > size) return -1;
  state.at = static_cast<size_t>(to);
  return 0;
}

long TellBytes(void* source) { return static_cast<long>(static_cast<VorbisReader::State*>(source)->at); }

std::string VorbisError(int code) {
  switch (code) {
    case OV_EREAD: return "a read failed";
    case OV_ENOTVORBIS: return "not Ogg Vorbis data";
    case OV_EVERSION: return "an unsupported Vorbis version";
    case OV_EBADHEADER: return "a damaged Vorbis header";
    case OV_EFAULT: return "an internal decoder fault";
    case OV_HOLE: return "a gap in the data";
    case OV_EBADLINK: return "a damaged stream link";
    default: return "Vorbis error " + std::to_string(code);
  }
}

}  // namespace

std::unique_ptr<VorbisReader> VorbisReader::Open(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                 std::string& error) {
  if (!bytes || bytes->size() < 4 || std::memcmp(bytes->data(), "OggS", 4) != 0) {
    error = "not an Ogg file (no OggS page)";
    return nullptr;
  }
  std::unique_ptr<VorbisReader> reader(new VorbisReader());
  // On the heap because libvorbisfile keeps the State's address as its data source, so it must not
  // move while the file is open.
  reader->state_ = std::make_unique<State>();
  State& state = *reader->state_;
  state.bytes = std::move(bytes);
  // There is no close callback: the shared pointer in State owns the bytes.
  const ov_callbacks callbacks{ReadBytes, SeekBytes, nullptr, TellBytes};
  if (int code = ov_open_callbacks(&state, &state.file, nullptr, 0, callbacks); code != 0) {
    error = VorbisError(code);
    return nullptr;  // ov_open_callbacks leaves nothing to clear on failure
  }
  state.open = true;
  const vorbis_info* info = ov_info(&state.file, 0);
  const ogg_int64_t total = ov_pcm_total(&state.file, 0);
  // A negative total is an error code from the library, and only an exact 0 means an empty stream.
  // Returning here destroys the reader, whose destructor clears the opened file.
  if (!info || info->channels < 1 || info->rate < 1 || total <= 0) {
    error = total == 0 ? "the stream holds no samples" : "the stream has no usable Vorbis header";
    return nullptr;
  }
  reader->channels_ = info->channels;
  reader->frequency_ = static_cast<int>(info->rate);
  reader->frames_ = total;
  return reader;
}

VorbisReader::~VorbisReader() {
  // open stays false when ov_open_callbacks failed, so ov_clear runs only on a file that was
  // opened.
  if (state_ && state_->open) ov_clear(&state_->file);
}

int64_t VorbisReader::Read(float* out, int64_t maxFrames, std::string& error) {
  int64_t written = 0;
  while (written < maxFrames) {
    float** pcm = nullptr;
    // The library may return fewer frames than asked for, so the loop goes on until the buffer is
    // full or the data ends.
    const int want = static_cast<int>(std::min<int64_t>(maxFrames - written, 4096));
    const long got = ov_read_float(&state_->file, &pcm, want, &state_->section);
    if (got == 0) break;
    if (got < 0) {
      if (got == OV_HOLE) continue;  // a resync: the decoder goes on after the gap
      error = VorbisError(static_cast<int>(got));
      // Frames decoded before the damage are still returned, with error already set; -1 means
      // there were none.
      return written > 0 ? written : -1;
    }
    // A chained file may change its channel count; only the first layout is kept.
    const vorbis_info* info = ov_info(&state_->file, -1);
    const int channels = info ? info->channels : channels_;
    // Turns the decoder's one array per channel into interleaved values: with two channels,
    // written 100, i 2 and c 1 give index 205. Channels the current section lacks, and values that
    // are not finite, become 0.
    for (long i = 0; i < got; ++i)
      for (int c = 0; c < channels_; ++c)
        out[(written + i) * channels_ + c] = c < channels && std::isfinite(pcm[c][i]) ? std::clamp(pcm[c][i], -1.0f, 1.0f) : 0.0f;
    written += got;
  }
  return written;
}

bool VorbisReader::Seek(int64_t frame) {
  if (frame < 0 || frame > frames_) return false;
  return ov_pcm_seek(&state_->file, frame) == 0;
}

}  // namespace Engine
