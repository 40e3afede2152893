#!/usr/bin/env bash
# The main job end to end: installs missing packages, builds, then plays a
# release engineer and a player. It packs release 1.0.0 as the app's packaged
# folder and a signed release 1.0.1 that adds a data file, serves 1.0.1 with
# `velmora serve` on a free loopback port, and runs the app: the Update scene
# copies the packaged files, asks the server, downloads and verifies the new
# data file, and enters the game's first scene, which greets and quits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
mkdir -p build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release > build/release.configure.log 2>&1 ||
  { cat build/release.configure.log; exit 1; }
cmake --build build/release -j "$(nproc)" --target velmora
velmora="$PWD/build/release/app/velmora"

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-demo-XXXXXX")
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

echo "== the update server"
mkdir -p release
"$velmora" serve --release release --port 0 > serve.log 2>&1 &
server=$!
for _ in $(seq 200); do grep -q 'http://127.0.0.1:[0-9]*' serve.log && break; sleep 0.05; done
base=$(grep -o 'http://127.0.0.1:[0-9]*' serve.log | head -1)
[ -n "$base" ] || { cat serve.log; exit 1; }
echo "listening on $base"

echo "== packing release 1.0.0 (packaged) and 1.0.1 (served, signed)"
mkdir -p content/Configs
echo '{"greeting": "hello"}' > content/Configs/game.json
cat > layout.json <<'JSON'
{ "bundles": [{"folder": "Configs"}, {"folder": "Levels"}],
  "dataFiles": [{"file": "android-{version}.dat", "bundles": ["Android"]},
                {"file": "levels-{version}.dat", "bundles": ["app/levels"]},
                {"file": "base.dat"}] }
JSON
cat > layout-1.0.0.json <<'JSON'
{ "bundles": [{"folder": "Configs"}],
  "dataFiles": [{"file": "android-{version}.dat", "bundles": ["Android"]}, {"file": "base.dat"}] }
JSON
urls=(--update-url "$base/version" --download-root "$base/files/")
"$velmora" pack --content content --layout layout-1.0.0.json --out packaged --version 1.0.0 "${urls[@]}"
mkdir -p content/Levels
echo '{"level": 1}' > content/Levels/level1.json
"$velmora" keygen --out keys
"$velmora" pack --content content --layout layout.json --release release --previous packaged --version 1.0.1 \
  --sign-key keys/release.key "${urls[@]}"

echo "== the app: update, then the game"
"$velmora" run --scene Update --set packagedFolder=packaged --set dataFolder=data \
  --set preferencesFile=prefs.json --set releasePublicKey=keys/release.pub < /dev/null
echo "== the data folder after the update"
ls -l data
grep -q '"version": *"1.0.1"' data/update.txt && echo "installed release: 1.0.1"
