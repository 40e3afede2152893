#!/usr/bin/env bash
# An update of 20 data files of 10 MiB each from `velmora serve`, timed from the
# start of `velmora run` on the app's Update scene until the next scene greets
# (the built-in Hello instead of the game's Main: the release has no script),
# next to fetching the same 40 files (data and describe files) with curl one
# after another from the same server.
#
#   bench/update_vs_curl.sh BUILD_FOLDER
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER}
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
velmora="$(cd "$build" && pwd)/app/velmora"
[ -x "$velmora" ] || { echo "no $velmora: build the velmora target first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-update-bench-XXXXXX")
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

mkdir -p release small/Configs big/Configs/big
"$velmora" serve --release release --port 0 > serve.log 2>&1 &
server=$!
for _ in $(seq 100); do grep -q -o 'http://127.0.0.1:[0-9]*' serve.log && break; sleep 0.05; done
base=$(grep -o 'http://127.0.0.1:[0-9]*' serve.log | head -1)
[ -n "$base" ] || { cat serve.log; exit 1; }

echo '{"a": 1}' > small/Configs/a.json
cp small/Configs/a.json big/Configs/a.json
for n in $(seq -w 1 20); do head -c $((10 * 1024 * 1024)) /dev/urandom > "big/Configs/big/b$n.bytes"; done
cat > layout.json <<'JSON'
{ "bundles": [{"folder": "Configs"}, {"folder": "Configs/big", "perFile": true}],
  "dataFiles": [{"file": "android-{version}.dat", "bundles": ["Android"]},
                {"file": "base.dat", "bundles": ["app/configs"]},
                {"file": "big{n}.dat", "maxSize": 11534336}] }
JSON
cat > layout-small.json <<'JSON'
{ "bundles": [{"folder": "Configs"}],
  "dataFiles": [{"file": "android-{version}.dat", "bundles": ["Android"]}, {"file": "base.dat"}] }
JSON
sed 's/"nextScene": "Main"/"nextScene": "Hello"/' "$source_dir/app/scenes/Update.json" > update-into-hello.json
grep -q '"nextScene": "Hello"' update-into-hello.json || { echo "cannot point the Update scene at Hello" >&2; exit 1; }
urls=(--update-url "$base/version" --download-root "$base/files/")
"$velmora" pack --content small --layout layout-small.json --out packaged --version 1.0.0 "${urls[@]}" > /dev/null
"$velmora" pack --content big --layout layout.json --release release --previous packaged --version 1.0.1 \
  "${urls[@]}" > /dev/null
count=$(ls release/files | grep -c '^big.*\.dat$')

# Seconds (in ns) from the start of the update until the game greets; $1 is the frame rate.
update_time() {
  rm -rf data prefs.json
  local start took="" line
  start=$(date +%s%N)
  while IFS= read -r line; do
    if [[ -z "$took" && "$line" == *"Hello from Velmora"* ]]; then took=$(( $(date +%s%N) - start )); fi
  done < <("$velmora" run --scene update-into-hello.json --set packagedFolder=packaged --set dataFolder=data \
             --set preferencesFile=prefs.json --set frameRate="$1" 2>&1)
  [ -n "$took" ] || { echo "the update did not reach the game" >&2; exit 1; }
  [ "$(ls data | grep -c '^big.*\.dat$')" -eq "$count" ] || { echo "not every data file arrived" >&2; exit 1; }
  echo "$took"
}
took30=$(update_time 30)
took60=$(update_time 60)

# curl writes each file into a folder, and the folder is flushed to the disk at
# the end, as the update flow flushes every file before it renames it into place.
mkdir -p fetched
start=$(date +%s%N)
for file in $(ls release/files | grep -v '^android-1.0.0\|^base.dat'); do
  curl -s -f -o "fetched/$file" "$base/files/$file"
done
sync -f fetched
curled=$(( $(date +%s%N) - start ))

awk -v a="$took30" -v c="$took60" -v b="$curled" -v n="$count" 'BEGIN {
  printf "update of %d data files of 10 MiB (and their describe files) from velmora serve\n", n
  printf "velmora run at 30 fps (copy, query, download, verify, enter): %6.3f s  ratio %.2f\n", a / 1e9, a / b
  printf "velmora run at 60 fps:                                        %6.3f s  ratio %.2f\n", c / 1e9, c / b
  printf "curl -o, the same files one after another, then sync:        %6.3f s\n", b / 1e9
}'
