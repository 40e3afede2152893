/*
 * Opens a media file with FFmpeg and delivers its pictures as RGBA and its sound as interleaved
 * stereo floats at kAudioRate. One demuxer feeds both tracks: NextPacket queues what belongs to
 * the other track, so NextFrame and DecodeAudio can advance at different paces. A picture passes
 * from NextFrame through Hold to ConvertFrame. Rewind empties the queues and resets codecs, flags
 * and counters for another pass.
 */
#include "engine/video/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace Engine {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Returns a context the caller must free, or nullptr with error filled. The stream's parameters,
// thread count and packet time base are set before avcodec_open2, since the decoder is set up from
// them there.
AVCodecContext* OpenCodec(AVStream* stream, std::string& error) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    error = std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
    return nullptr;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) {
    error = "out of memory";
    return nullptr;
  }
  int code = avcodec_parameters_to_context(context, stream->codecpar);
  context->thread_count = 1;
  context->pkt_timebase = stream->time_base;
  if (code >= 0) code = avcodec_open2(context, codec, nullptr);
  if (code < 0) {
    error = std::string("the ") + codec->name + " decoder cannot open: " + AvError(code);
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

void FreePackets(std::deque<AVPacket*>& packets) {
  for (AVPacket* packet : packets) av_packet_free(&packet);
  // av_packet_free nulls just the loop's copy of each pointer, so the queue still holds stale ones
  // until cleared.
  packets.clear();
}

}  // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& url, std::string& error) {
  av_log_set_level(AV_LOG_QUIET);  // what goes wrong reaches the caller's one line, not FFmpeg's own on stderr
  std::unique_ptr<VideoDecoder> decoder(new VideoDecoder());
  AVFormatContext* format = nullptr;
  if (int code = avformat_open_input(&format, url.c_str(), nullptr, nullptr); code < 0) {
    error = AvError(code);
    return nullptr;
  }
  // Handed over at once, so that each later early return frees it through the destructor. A failed
  // avformat_open_input frees its own context.
  decoder->format_ = format;
  if (int code = avformat_find_stream_info(format, nullptr); code < 0) {
    error = "no stream information: " + AvError(code);
    return nullptr;
  }
  decoder->videoStream_ = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (decoder->videoStream_ < 0) {
    error = "no picture track";
    return nullptr;
  }
  AVStream* video = format->streams[decoder->videoStream_];
  decoder->video_ = OpenCodec(video, error);
  if (!decoder->video_) return nullptr;
  decoder->width_ = decoder->video_->width;
  decoder->height_ = decoder->video_->height;
  // The upper limit also keeps the row stride in ConvertFrame, width_ * 4, at 65536 or less.
  if (decoder->width_ < 1 || decoder->height_ < 1 || decoder->width_ > 16384 || decoder->height_ > 16384) {
    error = "a picture of " + std::to_string(decoder->width_) + " x " + std::to_string(decoder->height_);
    return nullptr;
  }
  const AVRational rate = av_guess_frame_rate(format, video, nullptr);
  // NextFrame divides by this rate, so an unknown one becomes 30 instead of 0.
  decoder->frameRate_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
  // A stream's duration counts in its own time base: 900000 at 1/90000 is 10 seconds. The
  // container's counts in units of 1/AV_TIME_BASE second and serves as the fallback.
  if (video->duration > 0) decoder->length_ = static_cast<double>(video->duration) * av_q2d(video->time_base);
  else if (format->duration > 0) decoder->length_ = static_cast<double>(format->duration) / AV_TIME_BASE;
  // Without a stored count the number is an estimate: 10 seconds at 29.97 gives 299.7, rounded to
  // 300.
  decoder->frameCount_ = video->nb_frames > 0 ? video->nb_frames
                                              : static_cast<int64_t>(std::llround(decoder->length_ * decoder->frameRate_));

  decoder->audioStream_ = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, decoder->videoStream_, nullptr, 0);
  if (decoder->audioStream_ >= 0) {
    std::string audioError;  // a sound track we cannot decode leaves the picture silent
    decoder->audio_ = OpenCodec(format->streams[decoder->audioStream_], audioError);
    if (decoder->audio_) {
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      AVChannelLayout in = decoder->audio_->ch_layout;
      // A track that states no channel count is taken as mono.
      if (in.nb_channels < 1) av_channel_layout_default(&in, 1);
      const bool made = swr_alloc_set_opts2(&decoder->resampler_, &stereo, AV_SAMPLE_FMT_FLT, kAudioRate, &in,
                                            decoder->audio_->sample_fmt, decoder->audio_->sample_rate, 0,
                                            nullptr) >= 0;
      // A mono track is heard at full level on both sides, as the engine's own mono clips are.
      if (made && in.nb_channels == 1) {
        const double bothSides[2] = {1.0, 1.0};  // out[side][in]
        // The matrix must be set before swr_init, which builds the mix from it. The stride is 1
        // because each output side has a single input weight.
        swr_set_matrix(decoder->resampler_, bothSides, 1);
      }
      // A resampler that fails drops the decoder too, so audio_ being set means that both are
      // ready.
      if (!made || swr_init(decoder->resampler_) < 0) {
        swr_free(&decoder->resampler_);
        avcodec_free_context(&decoder->audio_);
      }
    }
    // With the index at -1, NextPacket frees the sound packets; otherwise they would pile up in a
    // queue nobody empties.
    if (!decoder->audio_) decoder->audioStream_ = -1;
  }
  decoder->frame_ = av_frame_alloc();
  decoder->held_ = av_frame_alloc();
  decoder->audioFrame_ = av_frame_alloc();
  if (!decoder->frame_ || !decoder->held_ || !decoder->audioFrame_) {
    error = "out of memory";
    return nullptr;
  }
  return decoder;
}

// Also runs for a decoder that Open gave up halfway: these FFmpeg calls accept members that are
// still null.
VideoDecoder::~VideoDecoder() {
  FreePackets(videoPackets_);
  FreePackets(audioPackets_);
  sws_freeContext(scaler_);
  swr_free(&resampler_);
  av_frame_free(&frame_);
  av_frame_free(&held_);
  av_frame_free(&audioFrame_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  avformat_close_input(&format_);
}

// Gives the next packet of one track, reading on through the file until one turns up; the caller
// must free it. nullptr means the track has run out, or that memory or reading failed, with error
// filled by the call that met the failure. Packets queued before a read error are still handed
// out.
AVPacket* VideoDecoder::NextPacket(Queue queue, std::string& error) {
  std::deque<AVPacket*>& wanted = queue == Queue::Video ? videoPackets_ : audioPackets_;
  while (wanted.empty() && !demuxEnded_) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) {
      error = "out of memory";
      return nullptr;
    }
    const int code = av_read_frame(format_, packet);
    if (code < 0) {
      av_packet_free(&packet);
      demuxEnded_ = true;
      if (code != AVERROR_EOF) error = AvError(code);  // a read error ends the file where it broke
      break;
    }
    if (packet->stream_index == videoStream_) videoPackets_.push_back(packet);
    else if (packet->stream_index == audioStream_) audioPackets_.push_back(packet);
    else av_packet_free(&packet);
  }
  if (wanted.empty()) return nullptr;
  AVPacket* packet = wanted.front();
  wanted.pop_front();
  return packet;
}

// Asks the decoder for a picture first and feeds it a packet only when it answers EAGAIN, as one
// packet need not yield one picture.
VideoDecoder::Result VideoDecoder::NextFrame(double& time, std::string& error) {
  for (;;) {
    const int code = avcodec_receive_frame(video_, frame_);
    if (code == 0) {
      const AVStream* stream = format_->streams[videoStream_];
      const int64_t pts = frame_->best_effort_timestamp;
      const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
      // Times count from the stream's start: at 1/90000 with start 9000, pts 12000 gives 3000 /
      // 90000, about 0.033 seconds. Without a timestamp the frame's number serves: the third frame
      // at 25 per second gets 2 / 25 = 0.08.
      time = pts != AV_NOPTS_VALUE ? static_cast<double>(pts - start) * av_q2d(stream->time_base)
                                   : static_cast<double>(framesDecoded_) / frameRate_;
      ++framesDecoded_;
      return Result::Frame;
    }
    if (code == AVERROR_EOF) return Result::End;
    if (code != AVERROR(EAGAIN)) {
      error = "the picture cannot be decoded: " + AvError(code);
      return Result::Error;
    }
    AVPacket* packet = NextPacket(Queue::Video, error);
    // A read error counts as a failure only before the first picture; later it just ends the film
    // there. The test reads error, so callers should pass it in empty.
    if (!packet && !error.empty() && framesDecoded_ == 0) return Result::Error;
    if (!packet) {
      // The empty packet that starts draining is sent once; the loop then collects the remaining
      // pictures until AVERROR_EOF.
      if (videoFlushed_) return Result::End;
      videoFlushed_ = true;
      avcodec_send_packet(video_, nullptr);  // drains the frames the decoder still holds
      continue;
    }
    const int sent = avcodec_send_packet(video_, packet);
    av_packet_free(&packet);
    // Damaged data is not fatal: the loop goes on to the next packet.
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
      error = "the picture cannot be decoded: " + AvError(sent);
      return Result::Error;
    }
  }
}

void VideoDecoder::Hold() {
  // av_frame_move_ref overwrites its target without releasing it, so the old picture must go
  // first. The move leaves frame_ empty for the next decode, while the held picture can still be
  // converted.
  av_frame_unref(held_);
  av_frame_move_ref(held_, frame_);
}

void VideoDecoder::ConvertFrame(uint8_t* rgba) {
  // Before the first Hold there is no picture, and rgba stays untouched. Otherwise it must have
  // room for width_ * height_ * 4 bytes.
  if (!held_->data[0]) return;
  // The scaler is reused while the source size and format stay the same. A picture whose size
  // changes midway is scaled to the size found at opening.
  scaler_ = sws_getCachedContext(scaler_, held_->width, held_->height, static_cast<AVPixelFormat>(held_->format),
                                 width_, height_, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_) return;
  // Written from the last row up with a negative stride: textures keep their bottom row first.
  uint8_t* planes[4] = {rgba + static_cast<size_t>(height_ - 1) * width_ * 4, nullptr, nullptr, nullptr};
  // For 4 x 3 pixels a row is 16 bytes: the first row lands at offset 32, the next at 16, the last
  // at 0.
  int strides[4] = {-width_ * 4, 0, 0, 0};
  sws_scale(scaler_, held_->data, held_->linesize, 0, held_->height, planes, strides);
}

// Appends sound until the total since the start or the last Rewind reaches `seconds`, so the
// argument is a position and not an amount. Whole decoded frames are converted, so the total may
// pass the target.
bool VideoDecoder::DecodeAudio(double seconds, std::vector<float>& out, std::string& error) {
  if (!audio_) return true;
  const int64_t target = static_cast<int64_t>(std::llround(seconds * kAudioRate));
  while (audioFrames_ < target && !audioEnded_) {
    const int code = avcodec_receive_frame(audio_, audioFrame_);
    if (code == 0) {
      // This is an upper bound: out grows by it, two floats per sample for left and right, and is
      // then cut back to what swr_convert delivered. A negative result counts as nothing.
      const int capacity = swr_get_out_samples(resampler_, audioFrame_->nb_samples);
      const size_t before = out.size();
      out.resize(before + static_cast<size_t>(std::max(capacity, 0)) * 2);
      uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data() + before)};
      const int got = swr_convert(resampler_, planes, capacity, const_cast<const uint8_t**>(audioFrame_->extended_data),
                                  audioFrame_->nb_samples);
      out.resize(before + static_cast<size_t>(std::max(got, 0)) * 2);
      audioFrames_ += std::max(got, 0);
      continue;
    }
    if (code == AVERROR_EOF) {
      audioEnded_ = true;
      break;
    }
    if (code != AVERROR(EAGAIN)) {
      error = "the sound cannot be decoded: " + AvError(code);
      return false;
    }
    AVPacket* packet = NextPacket(Queue::Audio, error);
    if (!packet) {
      // The first time packets run out, the decoder is told to drain; the second time the track is
      // over.
      if (audioFlushed_) {
        audioEnded_ = true;
        break;
      }
      audioFlushed_ = true;
      avcodec_send_packet(audio_, nullptr);
      continue;
    }
    avcodec_send_packet(audio_, packet);  // a damaged packet is skipped: the sound goes on after it
    av_packet_free(&packet);
  }
  return true;
}

bool VideoDecoder::Rewind(std::string& error) {
  // Stream -1 makes the position count in AV_TIME_BASE units, as the container's start_time does.
  // The seek comes before the resets, so a failure leaves queues and counters as they were.
  const int code = av_seek_frame(format_, -1, format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0,
                                 AVSEEK_FLAG_BACKWARD);
  if (code < 0) {
    error = "cannot go back to the start: " + AvError(code);
    return false;
  }
  // Packets queued from the old position would otherwise be decoded ahead of the first ones.
  FreePackets(videoPackets_);
  FreePackets(audioPackets_);
  // Flushing also ends draining; a decoder that was sent the empty packet takes no more input
  // until then.
  avcodec_flush_buffers(video_);
  if (audio_) avcodec_flush_buffers(audio_);
  demuxEnded_ = videoFlushed_ = audioFlushed_ = audioEnded_ = false;
  // Both counters measure from the start: one gives times to frames without timestamps, the other
  // is compared with DecodeAudio's target.
  framesDecoded_ = 0;
  audioFrames_ = 0;
  if (resampler_) swr_init(resampler_);  // drops what it held of the old pass
  return true;
}

}  // namespace Engine
