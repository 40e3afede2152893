#!/usr/bin/env bash
# Times ZipUtil::UnzipFile (through `ZipBench --unzip`) and `unzip -q` on the same
# archive of 2,000 files, 200 MiB in all, in one run; prints both times, their
# ratio and whether ours stays within 1.3 times unzip's (exit 1 if not).
#
#   bench/ZipBench.sh BUILD_FOLDER [RUNS]
#
# BUILD_FOLDER is a Release build holding bench/ZipBench. Each tool runs RUNS
# times (default 5), alternating, into a folder emptied before each run, from a
# warm page cache; the best run counts. Both times include starting the process.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER [RUNS]}
runs=${2:-5}
limit=1.3
ours="$build/bench/ZipBench"
[ -x "$ours" ] || { echo "no $ours: build the ZipBench target first" >&2; exit 1; }
command -v unzip >/dev/null || { echo "unzip is not installed (scripts/setup.sh)" >&2; exit 1; }

folder=$(mktemp -d "${TMPDIR:-/tmp}/velmora-zip-XXXXXX")
trap 'rm -rf "$folder"' EXIT
archive="$folder/bench.zip"
"$ours" --make "$archive" 2000 200
cat "$archive" > /dev/null  # warm the page cache for both tools

# Both must produce the same tree with the same bytes.
"$ours" --unzip "$archive" "$folder/ours"
unzip -q "$archive" -d "$folder/unzip"
if ! diff -r -q "$folder/ours" "$folder/unzip" > /dev/null; then
  echo "the extracted trees differ" >&2
  exit 1
fi
files=$(find "$folder/ours" -type f | wc -l)
bytes=$(find "$folder/ours" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
rm -rf "$folder/ours" "$folder/unzip"

nanoseconds() {  # time taken by the command
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo $(( end - start ))
}
better() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }

best_unzip=""
best_ours=""
for _ in $(seq "$runs"); do
  rm -rf "$folder/out"; sync
  best_unzip=$(better "$best_unzip" "$(nanoseconds unzip -q "$archive" -d "$folder/out")")
  rm -rf "$folder/out"; sync
  best_ours=$(better "$best_ours" "$(nanoseconds "$ours" --unzip "$archive" "$folder/out")")
done

awk -v u="$best_unzip" -v o="$best_ours" -v runs="$runs" -v files="$files" -v bytes="$bytes" \
    -v zipped="$(stat -c %s "$archive")" -v limit="$limit" 'BEGIN {
  mib = bytes / 1048576
  printf "archive: %d files, %.1f MiB extracted, %.1f MiB zipped, best of %d runs\n", files, mib, zipped / 1048576, runs
  printf "unzip -q:            %7.3f s  %8.1f MiB/s\n", u / 1e9, mib / (u / 1e9)
  printf "ZipUtil.UnzipFile:   %7.3f s  %8.1f MiB/s  %.2f x unzip (target <= %.2f)\n",
         o / 1e9, mib / (o / 1e9), o / u, limit
  exit (o / u <= limit) ? 0 : 1
}'
