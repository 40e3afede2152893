/*
 * Mixes the playing voices into one stereo buffer. Mix runs MixVoice for each playing voice; that
 * asks Fetch for the source frames it needs, resamples them, adds them to the output and moves the
 * position on. The public methods change or read voices by id. They and Mix share one lock, which
 * is not recursive, so the private helpers expect it to be held and must not call the public
 * methods.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioStream.h"
#include "engine/audio/VorbisReader.h"

namespace Engine {

// A voice has a clip or a stream, not both. `reader` is set only for a streamed clip that has been
// played; a decoded clip is read straight from its data.
struct AudioMixer::Voice {
  VoiceId id = 0;
  std::shared_ptr<AudioClip> clip;
  std::shared_ptr<AudioStream> stream;
  VoiceSettings settings;
  VoiceState state = VoiceState::Stopped;
  double position = 0;  // in source frames

  // A streamed clip: this voice's decoder and the frames it decoded last,
  // interleaved in the clip's channels, from blockStart.
  std::unique_ptr<VorbisReader> reader;
  std::vector<float> block;
  int64_t blockStart = 0;
  int64_t readerAt = 0;  // the frame the reader decodes next
};

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() = default;

// The caller must hold lock_, and the pointer is good only until the lock is released, as
// RemoveVoice may free the voice afterwards.
AudioMixer::Voice* AudioMixer::Find(VoiceId voice) const {
  for (const auto& v : voices_)
    if (v->id == voice) return v.get();
  return nullptr;
}

// Ids count up from 1, which lets AudioSource use 0 for having no voice.
AudioMixer::VoiceId AudioMixer::AddVoice() {
  std::lock_guard guard(lock_);
  auto voice = std::make_unique<Voice>();
  voice->id = nextId_++;
  voices_.push_back(std::move(voice));
  return voices_.back()->id;
}

void AudioMixer::RemoveVoice(VoiceId voice) {
  std::unique_ptr<Voice> gone;  // freed outside the lock: a decoder's end takes a moment
  {
    std::lock_guard guard(lock_);
    auto it = std::find_if(voices_.begin(), voices_.end(), [&](const auto& v) { return v->id == voice; });
    if (it == voices_.end()) return;
    gone = std::move(*it);
    voices_.erase(it);
  }
}

void AudioMixer::SetClip(VoiceId id, std::shared_ptr<AudioClip> clip) {
  // Declared before the guard so that it is destroyed after it: the old decoder is freed once the
  // lock is released, and the mix does not wait for it.
  std::unique_ptr<VorbisReader> oldReader;
  std::lock_guard guard(lock_);
  if (Voice* voice = Find(id)) {
    voice->clip = std::move(clip);
    voice->stream = nullptr;
    voice->state = VoiceState::Stopped;
    voice->position = 0;
    oldReader = std::move(voice->reader);
    voice->block.clear();
  }
}

void AudioMixer::SetStream(VoiceId id, std::shared_ptr<AudioStream> stream) {
  std::lock_guard guard(lock_);
  if (Voice* voice = Find(id)) {
    // Play and MixVoice take a voice with a clip for a clip voice, so the clip has to go when a
    // stream comes in.
    voice->clip = nullptr;
    voice->reader = nullptr;
    voice->stream = std::move(stream);
    voice->state = VoiceState::Stopped;
    voice->position = 0;
  }
}

void AudioMixer::SetSettings(VoiceId id, const VoiceSettings& settings) {
  std::lock_guard guard(lock_);
  if (Voice* voice = Find(id)) voice->settings = settings;
}

bool AudioMixer::Play(VoiceId id, std::string& error) {
  std::unique_ptr<VorbisReader> reader;
  std::shared_ptr<const std::vector<uint8_t>> encoded;
  {
    std::lock_guard guard(lock_);
    Voice* voice = Find(id);
    if (!voice || (!voice->clip && !voice->stream)) {
      error = "nothing to play";
      return false;
    }
    if (voice->clip) encoded = voice->clip->encoded();
    // Decoded clips, streams and clips whose decoder is already open need only a rewind. For an
    // open decoder, Fetch seeks back by itself when frame 0 lies before its block.
    if (!encoded || voice->reader) {
      voice->state = VoiceState::Playing;
      voice->position = 0;
      return true;
    }
  }
  // A streamed clip's decoder is opened here, on the main thread, not in the mix.
  reader = VorbisReader::Open(encoded, error);
  if (!reader) return false;
  std::lock_guard guard(lock_);
  Voice* voice = Find(id);
  // The lock was free while the decoder opened, so the voice may be gone or have another clip by
  // now. The decoder is kept only if it still belongs to the clip's data.
  if (!voice || !voice->clip || voice->clip->encoded() != encoded) return false;
  voice->reader = std::move(reader);
  voice->readerAt = 0;
  voice->block.clear();
  voice->blockStart = 0;
  voice->state = VoiceState::Playing;
  voice->position = 0;
  return true;
}

void AudioMixer::Pause(VoiceId id) {
  std::lock_guard guard(lock_);
  // Only a playing voice can be paused, so Pause followed by UnPause never starts a stopped one.
  if (Voice* voice = Find(id); voice && voice->state == VoiceState::Playing) voice->state = VoiceState::Paused;
}

void AudioMixer::UnPause(VoiceId id) {
  std::lock_guard guard(lock_);
  if (Voice* voice = Find(id); voice && voice->state == VoiceState::Paused) voice->state = VoiceState::Playing;
}

void AudioMixer::Stop(VoiceId id) {
  std::lock_guard guard(lock_);
  if (Voice* voice = Find(id)) {
    voice->state = VoiceState::Stopped;
    voice->position = 0;
  }
}

AudioMixer::VoiceState AudioMixer::State(VoiceId id) const {
  std::lock_guard guard(lock_);
  const Voice* voice = Find(id);
  return voice ? voice->state : VoiceState::Stopped;
}

double AudioMixer::Position(VoiceId id) const {
  std::lock_guard guard(lock_);
  const Voice* voice = Find(id);
  return voice ? voice->position : 0;
}

void AudioMixer::SetPosition(VoiceId id, double frame) {
  std::lock_guard guard(lock_);
  Voice* voice = Find(id);
  if (!voice || !std::isfinite(frame)) return;
  // A clip of 48000 frames allows positions up to 47999, an empty one only 0. The bound for
  // streams is below 2^53, where a double still holds each whole frame exactly.
  double last = voice->clip ? std::max(0.0, voice->clip->samples() - 1.0) : 9e15;
  voice->position = std::clamp(frame, 0.0, last);
}

std::vector<std::pair<AudioMixer::VoiceId, std::string>> AudioMixer::TakeFailures() {
  std::lock_guard guard(lock_);
  // The list is emptied as it is taken, so each failure is handed out once.
  return std::exchange(failures_, {});
}

int AudioMixer::playingVoices() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(std::count_if(voices_.begin(), voices_.end(),
                                        [](const auto& v) { return v->state == VoiceState::Playing; }));
}

void AudioMixer::Mix(std::span<float> out) {
  const int frames = static_cast<int>(out.size() / kChannels);
  // Voices add to the buffer, so it must start at zero; with nothing playing it stays silent.
  std::fill(out.begin(), out.end(), 0.0f);
  std::lock_guard guard(lock_);
  for (const auto& voice : voices_)
    if (voice->state == VoiceState::Playing) MixVoice(*voice, out.data(), frames);
  // Clamped after the last voice, not between voices, or the result would depend on their order.
  for (float& value : out) value = std::clamp(value, -1.0f, 1.0f);
}

// Source frames [from, from + count) as stereo into `stereo`: a clip wraps when
// it loops and is silent past its end; a stream reads what was pushed.
bool AudioMixer::Fetch(Voice& voice, int64_t from, int count, float* stereo) {
  if (voice.stream) {
    voice.stream->Read(from, count, stereo);
    return true;
  }
  const AudioClip& clip = *voice.clip;
  const int channels = clip.channels();
  const int64_t length = clip.samples();
  const bool loop = voice.settings.loop;
  if (!voice.reader) {
    const std::vector<float>& data = clip.data();
    for (int k = 0; k < count; ++k) {
      int64_t at = from + k;
      // In a looping clip of 1000 frames, frame 1003 reads frame 3.
      if (loop) at %= length;
      if (at >= length || data.empty()) {
        stereo[2 * k] = stereo[2 * k + 1] = 0.0f;
        continue;
      }
      const float* frame = data.data() + at * channels;
      stereo[2 * k] = frame[0];
      stereo[2 * k + 1] = channels > 1 ? frame[1] : frame[0];
    }
    return true;
  }
  // Streamed: decode forward into the block, seeking when the wanted frames lie behind it.
  for (int k = 0; k < count;) {
    int64_t at = from + k;
    if (loop) at %= length;
    if (at >= length) {
      stereo[2 * k] = stereo[2 * k + 1] = 0.0f;
      ++k;
      continue;
    }
    const int64_t blockFrames = static_cast<int64_t>(voice.block.size()) / channels;
    // A frame just past the block is no reason to seek, as the decoder stands there already. A
    // loop's wrap to frame 0 or a jump by SetPosition usually lands here; the emptied block is
    // then filled on the next pass.
    if (at < voice.blockStart || at > voice.blockStart + blockFrames) {
      if (!voice.reader->Seek(at)) {
        failures_.emplace_back(voice.id, "the clip '" + clip.name + "' cannot seek to frame " + std::to_string(at));
        return false;
      }
      voice.block.clear();
      voice.blockStart = voice.readerAt = at;
      continue;
    }
    if (at == voice.blockStart + blockFrames) {
      // Keep the last frame (interpolation reaches back one), decode the next piece after it.
      if (blockFrames > 1) {
        // After a first block of frames 0 to 2047, frame 2047 stays, blockStart becomes 2047 and
        // the next piece follows from 2048. The next mix may start on the last frame this one
        // fetched, and without the kept frame it would have to seek.
        voice.block.erase(voice.block.begin(), voice.block.end() - channels);
        voice.blockStart += blockFrames - 1;
      }
      const int64_t piece = 2048;
      const size_t before = voice.block.size();
      voice.block.resize(before + static_cast<size_t>(piece * channels));
      std::string error;
      const int64_t got = voice.reader->Read(voice.block.data() + before, piece, error);
      if (got < 0) {
        failures_.emplace_back(voice.id, "the clip '" + clip.name + "' cannot be decoded: " + error);
        return false;
      }
      // The block is cut to what was really decoded, since its size tells where the decoder
      // stands.
      voice.block.resize(before + static_cast<size_t>(got * channels));
      voice.readerAt += got;
      if (got == 0) {  // the data ended before the length its header gave: silence for now
        for (; k < count; ++k) stereo[2 * k] = stereo[2 * k + 1] = 0.0f;
        break;
      }
      continue;
    }
    const float* frame = voice.block.data() + (at - voice.blockStart) * channels;
    stereo[2 * k] = frame[0];
    stereo[2 * k + 1] = channels > 1 ? frame[1] : frame[0];
    ++k;
  }
  return true;
}

// Resamples by stepping through the source. For a 44100 Hz clip at pitch 1, step is 0.91875; 480
// output frames from position 0 need source frames 0 to 441 and leave the position at 441.
void AudioMixer::MixVoice(Voice& voice, float* out, int frames) {
  const VoiceSettings& settings = voice.settings;
  const double rate = voice.clip ? voice.clip->frequency() : kSampleRate;
  const double step = std::clamp(static_cast<double>(settings.pitch), 0.0, 3.0) * rate / kSampleRate;
  // At pitch 0 the voice adds nothing and keeps its position, but still counts as playing.
  if (step <= 0) return;
  const int64_t length = voice.clip ? voice.clip->samples() : 0;
  const double start = voice.position;
  const int64_t first = static_cast<int64_t>(std::floor(start));
  // The extra frame is the right-hand neighbour that interpolation reads for the last output
  // frame.
  const int64_t last = static_cast<int64_t>(std::floor(start + (frames - 1) * step)) + 1;
  const int count = static_cast<int>(last - first + 1);
  scratch_.resize(static_cast<size_t>(count) * 2);
  if (!Fetch(voice, first, count, scratch_.data())) {
    voice.state = VoiceState::Stopped;
    voice.position = 0;
    return;
  }
  const float gain = settings.mute ? 0.0f : std::clamp(settings.volume, 0.0f, 1.0f);
  // Fetch has already run, so a silent voice keeps its decoder or stream in step and can become
  // audible at the right place.
  if (gain > 0) {
    const double base = start - static_cast<double>(first);
    for (int k = 0; k < frames; ++k) {
      const double p = base + k * step;
      const int j = static_cast<int>(p);
      const float f = static_cast<float>(p - j);
      const float* a = scratch_.data() + 2 * j;
      // A quarter of the way from 0.2 to 0.6 gives 0.2 + 0.4 * 0.25 = 0.3, before the gain.
      out[2 * k] += gain * (a[0] + (a[2] - a[0]) * f);
      out[2 * k + 1] += gain * (a[1] + (a[3] - a[1]) * f);
    }
  }
  double next = start + frames * step;
  if (voice.stream) {
    // The frame under the new position is kept, as the next mix starts from it. A stream does not
    // stop here by running out.
    voice.stream->DiscardBefore(static_cast<int64_t>(std::floor(next)));
  } else if (next >= static_cast<double>(length)) {
    if (settings.loop && length > 0) {
      // The overshoot is kept: with length 1000, 1003.5 goes on at 3.5, so a loop does not lose
      // time at its seam.
      next = std::fmod(next, static_cast<double>(length));
    } else {
      voice.state = VoiceState::Stopped;
      next = 0;
    }
  }
  voice.position = next;
}

}  // namespace Engine
