#!/usr/bin/env bash
# Runs every benchmark from a Release build, then the md5sum comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build_release.sh
for program in build/release/bench/*Bench; do
  echo "== $(basename "$program")"
  "$program" "$@"
done
echo "== md5sum comparison"
bash bench/md5_vs_md5sum.sh build/release
echo "== unzip comparison"
bash bench/ZipBench.sh build/release
echo "== update from velmora serve against curl"
bash bench/update_vs_curl.sh build/release
echo "== cold start to the script's Awake"
bash bench/cold_start.sh build/release
echo "== video decoding into a texture against ffmpeg"
bash bench/video_vs_ffmpeg.sh build/release
