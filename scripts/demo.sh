#!/usr/bin/env bash
# The main job end to end: installs missing packages, builds, and runs the app on
# its small built-in scene, which greets, reports a few frames and quits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
mkdir -p build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release > build/release.configure.log 2>&1 ||
  { cat build/release.configure.log; exit 1; }
cmake --build build/release -j "$(nproc)" --target velmora
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
build/release/app/velmora run --scene Hello --set dataFolder="$work/data"
