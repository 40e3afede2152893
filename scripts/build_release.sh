#!/usr/bin/env bash
# Builds the Release tree build/release, installing missing packages first.
# Extra arguments go to `cmake --build` (for example --target velmora).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
mkdir -p build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release > build/release.configure.log 2>&1 ||
  { cat build/release.configure.log; exit 1; }
cmake --build build/release -j "$(nproc)" "$@"
