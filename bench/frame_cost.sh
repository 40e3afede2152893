#!/usr/bin/env bash
# What one pair (a data file with its describe file, downloaded) and one
# packaged copy cost the update flow, in milliseconds and in frames, at 30 fps
# and at 1000 fps (frames as fast as they go): `velmora run` of the Update scene (handing
# over to the built-in Hello) from its start until the game greets, against
# `velmora serve`, on three releases side by side in one run:
#   base     nothing to download, the 2 packaged data files copied
#   pairs    the same package, the server naming a release of N more data files
#            of 4 KiB (one bundle each): N + 1 pairs downloaded
#   copies   a package of those N + 2 data files, the server naming it: N + 2 copies
# per pair = (pairs - base) / (N + 1), per copy = (copies - base) / N. The best
# of RUNS (default 3) counts.
#
#   bash bench/frame_cost.sh BUILD_FOLDER [N [RUNS [DATA_FOLDER]]]
#
# DATA_FOLDER (default /dev/shm) holds the releases and the data folders;
# KEEP=1 keeps them afterwards (each release's last run.log).
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER [N [RUNS [DATA_FOLDER]]]}
count=${2:-50}
runs=${3:-3}
parent=${4:-/dev/shm}
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
velmora="$(cd "$build" && pwd)/app/velmora"
[ -x "$velmora" ] || { echo "no $velmora: build the velmora target first" >&2; exit 1; }
work=$(mktemp -d "$parent/velmora-frame-cost-XXXXXX")
servers=()
trap 'for s in "${servers[@]}"; do kill "$s" 2>/dev/null; done; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
cd "$work"

mkdir -p small/Configs many/Configs/many
echo '{"a": 1}' > small/Configs/a.json
cp small/Configs/a.json many/Configs/a.json
for n in $(seq -w 1 "$count"); do head -c 4096 /dev/urandom > "many/Configs/many/f$n.bytes"; done
cat > layout-small.json <<'JSON'
{ "bundles": [{"folder": "Configs"}],
  "dataFiles": [{"file": "android-{version}.dat", "bundles": ["Android"]}, {"file": "base.dat"}] }
JSON
cat > layout-many.json <<'JSON'
{ "bundles": [{"folder": "Configs"}, {"folder": "Configs/many", "perFile": true}],
  "dataFiles": [{"file": "android-{version}.dat", "bundles": ["Android"]},
                {"file": "base.dat", "bundles": ["app/configs"]},
                {"file": "p{n}.dat", "maxSize": 6144}] }
JSON
sed 's/"nextScene": "Main"/"nextScene": "Hello"/' "$source_dir/app/scenes/Update.json" > update-into-hello.json
grep -q '"nextScene": "Hello"' update-into-hello.json || { echo "cannot point the Update scene at Hello" >&2; exit 1; }

# serve NAME: a server on its own release folder; its URL in $url.
serve() {
  mkdir -p "$1/release"
  "$velmora" serve --release "$1/release" --port 0 > "$1/serve.log" 2>&1 &
  servers+=($!)
  for _ in $(seq 100); do grep -q -o 'http://127.0.0.1:[0-9]*' "$1/serve.log" && break; sleep 0.05; done
  url=$(grep -o 'http://127.0.0.1:[0-9]*' "$1/serve.log" | head -1)
  [ -n "$url" ] || { cat "$1/serve.log"; exit 1; }
}
pack() { "$velmora" pack "$@" > /dev/null; }

serve base
pack --content small --layout layout-small.json --out base/packaged --version 1.0.0 --update-url "$url/version" --download-root "$url/files/"
pack --content small --layout layout-small.json --release base/release --previous base/packaged --version 1.0.0 --update-url "$url/version" --download-root "$url/files/"
serve pairs
pack --content small --layout layout-small.json --out pairs/packaged --version 1.0.0 --update-url "$url/version" --download-root "$url/files/"
pack --content many --layout layout-many.json --release pairs/release --previous pairs/packaged --version 1.0.1 --update-url "$url/version" --download-root "$url/files/"
serve copies
pack --content many --layout layout-many.json --out copies/packaged --version 1.0.0 --update-url "$url/version" --download-root "$url/files/"
pack --content many --layout layout-many.json --release copies/release --previous copies/packaged --version 1.0.0 --update-url "$url/version" --download-root "$url/files/"
pairs=$(( $(ls pairs/release/files | grep -c '\.dat$') - 1 ))  # base.dat is packaged
copies=$(( $(ls copies/packaged | grep -c '\.dat$') - $(ls base/packaged | grep -c '\.dat$') ))

# Nanoseconds from the start of `velmora run` in release NAME until the game greets; $2 is the frame rate.
update_time() {
  rm -rf "$1/data" "$1/prefs.json" "$1/run.log"
  local start took="" line
  start=$(date +%s%N)
  while IFS= read -r line; do
    if [[ -z "$took" && "$line" == *"Hello from Velmora"* ]]; then took=$(( $(date +%s%N) - start )); fi
    echo "$line" >> "$1/run.log"
  done < <("$velmora" run --scene update-into-hello.json --set packagedFolder="$1/packaged" --set dataFolder="$1/data" \
             --set preferencesFile="$1/prefs.json" --set frameRate="$2" 2>&1)
  [ -n "$took" ] || { tail -5 "$1/run.log" >&2; echo "the update in $1 did not reach the game" >&2; exit 1; }
  echo "$took"
}
better() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
declare -A best
for _ in $(seq "$runs"); do
  for rate in 30 1000; do
    for release in base pairs copies; do
      t=$(update_time "$release" "$rate"); best[$release$rate]=$(better "${best[$release$rate]:-}" "$t")
    done
  done
done

for rate in 30 1000; do
  awk -v b="${best[base$rate]}" -v p="${best[pairs$rate]}" -v c="${best[copies$rate]}" -v np="$pairs" -v nc="$copies" \
      -v rate="$rate" -v runs="$runs" 'BEGIN {
    label = rate " fps"
    printf "%s, best of %d: base %.3f s, %d pairs %.3f s, %d more copies %.3f s\n", label, runs, b / 1e9, np, p / 1e9, nc, c / 1e9
    printf "  per pair: %6.2f ms", (p - b) / np / 1e6
    printf " (%.2f frames)", (p - b) / np / 1e9 * rate
    printf "   per packaged copy: %6.2f ms", (c - b) / nc / 1e6
    printf " (%.2f frames)", (c - b) / nc / 1e9 * rate
    printf "\n"
  }'
done
