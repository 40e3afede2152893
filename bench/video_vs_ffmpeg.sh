#!/usr/bin/env bash
# Decodes one 720p H.264 clip (10 s, 30 pictures a second, made here by
# Debian's ffmpeg) through the engine's VideoPlayer into a texture and with
# `ffmpeg -f null -`, both on one decoder thread, in one run; prints each
# time, the player's real-time factor (aim: 2 or more) and its time over
# ffmpeg's (aim: 1.3 or less). The player's time includes the conversion to
# RGBA that a texture needs and ffmpeg's null output skips.
#
#   bench/video_vs_ffmpeg.sh BUILD_FOLDER [RUNS]
#
# Each tool runs RUNS times (default 3), alternating; the best run counts.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER [RUNS]}
runs=${2:-3}
ours="$build/bench/VideoBench"
[ -x "$ours" ] || { echo "no $ours: build the VideoBench target first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }

folder=$(mktemp -d "${TMPDIR:-/tmp}/velmora-video-XXXXXX")
trap 'rm -rf "$folder"' EXIT
clip="$folder/clip720.mp4"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=10 \
  -c:v libx264 -preset medium -pix_fmt yuv420p "$clip"

seconds() {  # seconds taken by the command, as a decimal
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s%N)
  echo "scale=4; ($end - $start) / 1000000000" | bc
}

best_ours=
best_ffmpeg=
for _ in $(seq "$runs"); do
  t=$(seconds "$ours" --decode "$clip")
  if [ -z "$best_ours" ] || [ "$(echo "$t < $best_ours" | bc)" = 1 ]; then best_ours=$t; fi
  t=$(seconds ffmpeg -nostdin -threads 1 -i "$clip" -f null -)
  if [ -z "$best_ffmpeg" ] || [ "$(echo "$t < $best_ffmpeg" | bc)" = 1 ]; then best_ffmpeg=$t; fi
done
pictures=$("$ours" --decode "$clip" | cut -d' ' -f1)
echo "clip: 1280x720 H.264, 10 s, $pictures pictures"
echo "VideoPlayer into a texture: ${best_ours} s, $(echo "scale=2; 10 / $best_ours" | bc) x real time (aim >= 2)"
echo "ffmpeg -threads 1 -f null -: ${best_ffmpeg} s"
echo "ratio: $(echo "scale=3; $best_ours / $best_ffmpeg" | bc) (aim <= 1.3)"
