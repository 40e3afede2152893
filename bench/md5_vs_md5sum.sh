#!/usr/bin/env bash
# Times md5sum and our MD5 of a file over the same 256 MiB file in one run:
# HashUtil::MD5HashOfFile (read in pieces, hashed as it comes), the file read
# whole into a buffer, and the file mapped; prints each throughput and its
# ratio to md5sum's (above 1: faster than md5sum).
#
#   bench/md5_vs_md5sum.sh BUILD_FOLDER [RUNS]
#
# BUILD_FOLDER is a Release build holding bench/HashBench. Each tool runs RUNS
# times (default 5), alternating, from a warm page cache; the best run counts.
# Both times include starting the process, as a user would see them.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER [RUNS]}
runs=${2:-5}
ours="$build/bench/HashBench"
[ -x "$ours" ] || { echo "no $ours: build the HashBench target first" >&2; exit 1; }
command -v md5sum >/dev/null || { echo "md5sum is not installed" >&2; exit 1; }

folder=$(mktemp -d "${TMPDIR:-/dev/shm}/velmora-md5-XXXXXX")
trap 'rm -rf "$folder"' EXIT
file="$folder/big.bin"
head -c $((256 * 1024 * 1024)) /dev/urandom > "$file"
cat "$file" > /dev/null  # warm the page cache for both tools

expected=$(md5sum "$file" | cut -d' ' -f1)
actual=$("$ours" --md5-file "$file" | cut -d' ' -f1)
if [ "$expected" != "$actual" ]; then
  echo "digests differ: md5sum $expected, HashBench $actual" >&2
  exit 1
fi

seconds() {  # seconds taken by the command, with nanosecond resolution
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo $(( end - start ))
}

best_md5sum=""
best_read=""
best_whole=""
best_mapped=""
better() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
for _ in $(seq "$runs"); do
  best_md5sum=$(better "$best_md5sum" "$(seconds md5sum "$file")")
  best_read=$(better "$best_read" "$(seconds "$ours" --md5-file "$file")")
  best_whole=$(better "$best_whole" "$(seconds "$ours" --md5-whole "$file")")
  best_mapped=$(better "$best_mapped" "$(seconds "$ours" --md5-mapped "$file")")
done

awk -v a="$best_md5sum" -v b="$best_read" -v w="$best_whole" -v c="$best_mapped" -v runs="$runs" 'BEGIN {
  mib = 256
  printf "file: 256 MiB, digest %s, best of %d runs\n", "'"$expected"'", runs
  printf "md5sum:             %7.3f s  %8.1f MiB/s\n", a / 1e9, mib / (a / 1e9)
  printf "MD5HashOfFile:      %7.3f s  %8.1f MiB/s  ratio %.2f  (read in 256 KiB pieces, hashed as they come)\n", b / 1e9, mib / (b / 1e9), a / b
  printf "MD5Hash, whole:     %7.3f s  %8.1f MiB/s  ratio %.2f  (copied into a fresh buffer, then hashed)\n", w / 1e9, mib / (w / 1e9), a / w
  printf "MD5Hash, mapped:    %7.3f s  %8.1f MiB/s  ratio %.2f  (whole file mapped, then hashed)\n", c / 1e9, mib / (c / 1e9), a / c
}'
