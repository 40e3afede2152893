#!/usr/bin/env bash
# Builds a libFuzzer target of fuzz/ with clang and runs it for a while.
#
#   scripts/fuzz.sh BundleReaderFuzz 180
#
# The build lives in build/fuzz (VELMORA_FUZZ_BUILD overrides it), the corpus
# in build/fuzz/corpus-TARGET; it keeps growing across runs. Seeds come from
# fuzz/seeds/TARGET/ when that folder exists, and from the target itself when
# it writes seeds on VELMORA_FUZZ_WRITE_SEEDS=DIR (BundleReaderFuzz does). Inputs
# that crash are written to build/fuzz/crashes-TARGET/; keep each as a
# regression input (for BundleReaderFuzz: tests/data/fuzz/bundle/).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS   (TARGET: a fuzz/*Fuzz.cpp name)" >&2
  exit 2
fi
target=$1
seconds=$2
[ -f "fuzz/$target.cpp" ] || { echo "fuzz.sh: no fuzz/$target.cpp" >&2; exit 2; }

build=${VELMORA_FUZZ_BUILD:-build/fuzz}
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON \
  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target "$target" -j "$(nproc)"

corpus="$build/corpus-$target"
crashes="$build/crashes-$target"
mkdir -p "$corpus" "$crashes"
if [ -d "fuzz/seeds/$target" ]; then cp -n "fuzz/seeds/$target"/* "$corpus"/ 2>/dev/null || true; fi
VELMORA_FUZZ_WRITE_SEEDS="$corpus" "$build/fuzz/$target" -runs=0 > /dev/null 2>&1 || true

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=20 \
  -artifact_prefix="$crashes/" -print_final_stats=1
