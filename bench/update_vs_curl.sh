#!/usr/bin/env bash
# An update of 20 data files of 10 MiB each from `velmora serve`, timed from the
# start of `velmora run` on the app's Update scene until the next scene greets
# (the built-in Hello instead of the game's Main: the release has no script),
# next to fetching the same 40 files (data and describe files) from the same
# server with one curl process for all of them:
#   curl, one after another     `curl -o F1 URL1 -o F2 URL2 ...`
#   curl --parallel-max 8       the same with `--parallel --parallel-max 8`
#   curl + fdatasync            the first, then `sync --data` of each file: the
#                               durability of the update flow, which flushes
#                               every file before renaming it into place
# Each is timed RUNS times (default 3), alternating; the best run counts.
#
#   bench/update_vs_curl.sh BUILD_FOLDER [DATA_FOLDER] [RUNS]
#
# DATA_FOLDER (default /dev/shm, a tmpfs) holds the release, the data folder and
# curl's downloads; give a folder on a real disk to see the cost of the flushes.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER [DATA_FOLDER] [RUNS]}
parent=${2:-/dev/shm}
runs=${3:-3}
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
velmora="$(cd "$build" && pwd)/app/velmora"
[ -x "$velmora" ] || { echo "no $velmora: build the velmora target first" >&2; exit 1; }
work=$(mktemp -d "$parent/velmora-update-bench-XXXXXX")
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
files=($(ls release/files | grep -v '^android-1.0.0\|^base.dat'))
outputs=()
for file in "${files[@]}"; do outputs+=(-o "fetched/$file" "$base/files/$file"); done

# Nanoseconds that the command takes, after emptying curl's folder.
curl_time() {
  rm -rf fetched && mkdir fetched
  local start
  start=$(date +%s%N)
  "$@"
  [ "$(ls fetched | wc -l)" -eq "${#files[@]}" ] || { echo "curl did not fetch every file" >&2; exit 1; }
  echo $(( $(date +%s%N) - start ))
}
curl_sequential() { curl --no-progress-meter -f "${outputs[@]}"; }
curl_parallel() { curl --no-progress-meter -f --parallel --parallel-max 8 "${outputs[@]}"; }
curl_synced() { curl --no-progress-meter -f "${outputs[@]}" && sync --data fetched/*; }

better() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
took30="" took60="" sequential="" parallel="" synced=""
for _ in $(seq "$runs"); do
  # One assignment each, so that a failed run stops the script (set -e).
  t=$(update_time 30); took30=$(better "$took30" "$t")
  t=$(update_time 60); took60=$(better "$took60" "$t")
  t=$(curl_time curl_sequential); sequential=$(better "$sequential" "$t")
  t=$(curl_time curl_parallel); parallel=$(better "$parallel" "$t")
  t=$(curl_time curl_synced); synced=$(better "$synced" "$t")
done

awk -v a="$took30" -v c="$took60" -v s="$sequential" -v p="$parallel" -v d="$synced" -v n="$count" \
    -v folder="$parent" -v runs="$runs" 'BEGIN {
  printf "update of %d data files of 10 MiB (and their describe files) from velmora serve into %s, best of %d\n", n, folder, runs
  printf "velmora run at 30 fps (copy, query, download, verify, enter): %7.3f s  %.2fx curl+fdatasync  %.2fx curl -Z\n", a / 1e9, a / d, a / p
  printf "velmora run at 60 fps:                                        %7.3f s  %.2fx curl+fdatasync  %.2fx curl -Z\n", c / 1e9, c / d, c / p
  printf "curl, one process, one file after another:                    %7.3f s\n", s / 1e9
  printf "curl, one process, --parallel --parallel-max 8 (curl -Z):     %7.3f s\n", p / 1e9
  printf "curl, one after another, then fdatasync of each file:        %7.3f s\n", d / 1e9
}'
