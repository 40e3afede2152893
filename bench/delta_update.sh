#!/usr/bin/env bash
# A release that changes bundles of a 200 MiB data file of 200 bundles of 1 MiB,
# installed on a device that holds the previous version, from `velmora serve`:
#   one bundle changed   `velmora run` on the Update scene, from its start until
#                        the next scene greets (start-up, query, assembly from the
#                        installed file, verification, entry), its bytes
#                        downloaded and its peak memory, next to the fair peer:
#                        `cp` of the installed 200 MiB file plus curl fetching
#                        the changed 1 MiB bundle by range
#   half changed         the bytes downloaded against the whole file
# Each timing is the best of RUNS (default 3).
#
#   bench/delta_update.sh BUILD_FOLDER [DATA_FOLDER] [RUNS]
#
# DATA_FOLDER (default: the temporary folder) holds the releases and the device.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER [DATA_FOLDER] [RUNS]}
parent=${2:-${TMPDIR:-/tmp}}
runs=${3:-3}
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
velmora="$(cd "$build" && pwd)/app/velmora"
peak="$(cd "$build" && pwd)/bench/PeakMemory"
[ -x "$velmora" ] || { echo "no $velmora: build the velmora target first" >&2; exit 1; }
[ -x "$peak" ] || { echo "no $peak: build the PeakMemory target first" >&2; exit 1; }
work=$(mktemp -d "$parent/velmora-delta-bench-XXXXXX")
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; [ -z "${KEEP:-}" ] && rm -rf "$work"' EXIT
cd "$work"

mkdir -p content/Configs/big
echo '{"a": 1}' > content/Configs/a.json
for n in $(seq -w 1 200); do head -c $((1024 * 1024)) /dev/urandom > "content/Configs/big/b$n.bytes"; done
cat > layout.json <<'JSON'
{ "bundles": [{"folder": "Configs"}, {"folder": "Configs/big", "perFile": true}],
  "dataFiles": [{"file": "android-{version}.dat", "bundles": ["Android"]},
                {"file": "base.dat", "bundles": ["app/configs"]},
                {"file": "big-{version}.dat"}] }
JSON
sed 's/"nextScene": "Main"/"nextScene": "Hello"/' "$source_dir/app/scenes/Update.json" > update-into-hello.json

serve() {  # serves release folder $1; sets $base
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  "$velmora" serve --release "$1" --port 0 > serve.log 2>&1 &
  server=$!
  for _ in $(seq 100); do grep -q -o 'http://127.0.0.1:[0-9]*' serve.log && break; sleep 0.05; done
  base=$(grep -o 'http://127.0.0.1:[0-9]*' serve.log | head -1)
  [ -n "$base" ] || { cat serve.log; exit 1; }
}
# The server's address must be known before packing, so one server per release,
# on ports of their own: the installed release names the server of the next.
mkdir -p release-1.0.1 release-half
serve release-1.0.1
urls=(--update-url "$base/version" --download-root "$base/files/")
"$velmora" pack --content content --layout layout.json --out packaged --version 1.0.0 "${urls[@]}" > /dev/null
head -c $((1024 * 1024)) /dev/urandom > content/Configs/big/b100.bytes
"$velmora" pack --content content --layout layout.json --release release-1.0.1 --previous packaged --version 1.0.1 \
  "${urls[@]}" > /dev/null
old="big-1.0.0.dat"
new="big-1.0.1.dat"

# The device after its first start: the packaged files installed, the manifest
# saved, and the preferences that say the package was installed.
install_device() {
  rm -rf data prefs.json && mkdir data
  cp packaged/* data/
  python3 -c 'import json; json.dump({"zarel.install_version": "1.0.0",
      "zarel.local": open("packaged/update.txt").read()}, open("prefs.json", "w"))'
}
# Nanoseconds from the start of the update until the game greets; the run's
# log in run.log, its peak in peak.txt. With "again" the device is left as the
# last run left it (its release already current: what a start costs anyway).
update_time() {
  [ "${2:-}" = again ] || install_device
  sync
  local start took="" line
  start=$(date +%s%N)
  while IFS= read -r line; do
    echo "$line" >> run.log
    if [[ -z "$took" && "$line" == *"Hello from Velmora"* ]]; then took=$(( $(date +%s%N) - start )); fi
  done < <("$peak" 3 "$velmora" run --scene update-into-hello.json --set packagedFolder=packaged --set dataFolder=data \
             --set preferencesFile=prefs.json 2>&1 3> peak.txt)
  [ -n "$took" ] || { cat run.log >&2; echo "the update did not reach the game" >&2; exit 1; }
  cmp -s "data/$new" "$1/files/$new" || { echo "the assembled file differs from the served one" >&2; exit 1; }
  echo "$took"
}
# Bytes the update fetched: the describe file, the bundle list and the ranges.
fetched_bytes() {
  local ranges
  ranges=$(grep -o "fetching [0-9]* bytes in [0-9]* ranges" run.log | tail -1 | awk '{print $2}')
  [ -n "$ranges" ] || { grep "delta:" run.log >&2; echo "the update did not assemble $new" >&2; exit 1; }
  echo $(( ranges + $(stat -c %s "$1/files/$new.des") + $(stat -c %s "$1/files/$new.sums") ))
}
# The changed bundle's extent, for curl: only its bytes changed, not its length,
# so the old file's segments lie where the new file's do.
changed_range() {
  python3 - "$1/files/$new.sums" "packaged/$old" <<'PY'
import hashlib, json, sys
sums = json.load(open(sys.argv[1]))
old = open(sys.argv[2], 'rb').read()
for offset, length, digest in sums["segments"]:
    if hashlib.sha256(old[offset:offset + length]).hexdigest() != digest:
        print(f"{offset}-{offset + length - 1}")
        break
PY
}
better() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }

ours="" peer="" copy="" range_fetch="" fixed=""
range=$(changed_range release-1.0.1)
for _ in $(seq "$runs"); do
  rm -f run.log
  t=$(update_time release-1.0.1); ours=$(better "$ours" "$t")
  cp run.log update.log
  t=$(update_time release-1.0.1 again); fixed=$(better "$fixed" "$t")
  mv update.log run.log
  install_device
  sync
  s=$(date +%s%N); cp "data/$old" copy.dat; c=$(( $(date +%s%N) - s )); copy=$(better "$copy" "$c")
  s=$(date +%s%N); curl -s -f -r "$range" -o range.bin "$base/files/$new"; r=$(( $(date +%s%N) - s ))
  range_fetch=$(better "$range_fetch" "$r")
  rm -f copy.dat range.bin
done
peer=$(( copy + range_fetch ))
bytes=$(fetched_bytes release-1.0.1)
peak_kib=$(awk '{print $2}' peak.txt)

# Half of the bundles changed: what travels against the whole file. Its server
# has a port of its own, which the installed manifest is pointed at.
first_base=$base
serve release-half
for n in $(seq -w 1 2 200); do head -c $((1024 * 1024)) /dev/urandom > "content/Configs/big/b$n.bytes"; done
"$velmora" pack --content content --layout layout.json --release release-half --previous packaged --version 1.0.1 \
  --update-url "$base/version" --download-root "$base/files/" > /dev/null
sed -i "s#$first_base#$base#g" packaged/update.txt
rm -f run.log
update_time release-half > /dev/null
half_bytes=$(fetched_bytes release-half)
whole=$(stat -c %s "release-half/files/$new")

awk -v o="$ours" -v f="$fixed" -v p="$peer" -v c="$copy" -v r="$range_fetch" -v b="$bytes" -v k="$peak_kib" \
    -v hb="$half_bytes" -v w="$whole" -v runs="$runs" -v folder="$parent" 'BEGIN {
  printf "one changed 1 MiB bundle in a 200 MiB data file of 200 bundles, from velmora serve into %s, best of %d\n", folder, runs
  printf "velmora run (start-up, query, assembly, verification, entry): %7.3f s  %.2fx the peer (goal <= 1.2)\n", o / 1e9, o / p
  printf "peer: cp of the installed file %.3f s + curl of the changed bundle by range %.3f s = %.3f s\n", c / 1e9, r / 1e9, p / 1e9
  printf "velmora run with its release already current (start-up, query, entry): %.3f s; the update itself %.3f s = %.2fx the peer\n", f / 1e9, (o - f) / 1e9, (o - f) / p
  printf "bytes downloaded: %d (%.3f MiB; goal <= 1.1 MiB plus the describe file and the bundle list)\n", b, b / 1048576
  printf "peak resident memory of velmora run: %.1f MiB (goal <= 64)\n", k / 1024
  printf "half of the bundles changed: %d bytes downloaded of a %d-byte file (%.3fx; goal <= 1.01)\n", hb, w, hb / w
}'
