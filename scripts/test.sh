#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a Release build with CMake's
# default generator (as a new user's first `cmake -S . -B b && cmake --build b`
# builds), then a Ninja build with the address and undefined-behaviour
# sanitizers. Warnings are errors in both. Installs missing packages first and
# checks the layer order of the includes before building.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
run_suite() {  # build folder, then cmake options
  local folder=$1
  shift
  cmake -S . -B "$folder" -DVELMORA_WERROR=ON "$@" > "$folder.configure.log" 2>&1 || { cat "$folder.configure.log"; exit 1; }
  cmake --build "$folder" -j "$jobs"
  ctest --test-dir "$folder" --output-on-failure -j "$jobs"
}

echo "== Layer check (no include runs upward)"
python3 scripts/check_layers.py
mkdir -p build
# Its own folder: build/release is the Ninja tree of scripts/build_release.sh.
echo "== Release build (CMake's default generator)"
run_suite build/default -DCMAKE_BUILD_TYPE=Release
echo "== Sanitizer build (address + undefined behaviour)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leaks inside libraries that are not ours (tests/lsan.supp says which and why).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
run_suite build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF
