#!/usr/bin/env bash
# Cold start of `velmora run` on a data folder that is already up to date
# (nothing to download): milliseconds from starting the process to the game
# script's "Awake" line, with the share the script runtime (Mono) and the Java
# side (the update flow's native call starts a JVM) take, from their own log lines.
#
#   bash bench/cold_start.sh BUILD_DIR [RUNS [RUN OPTIONS...]]
#
# `velmora demo --work` leaves an updated data folder and the served release
# behind; the release is served again on the port its manifest names, and the
# app (its built-in Update scene, which enters Main) is started RUNS times
# (default 7) against it.
set -euo pipefail
build=${1:?usage: cold_start.sh BUILD_DIR [RUNS]}
runs=${2:-7}
shift $(( $# < 2 ? $# : 2 ))  # the rest goes to `velmora run` (e.g. --set frameRate=0)
velmora="$build/app/velmora"
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-cold-XXXXXX")
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

"$velmora" demo --work "$work" > "$work/demo.log" 2>&1 || { cat "$work/demo.log"; exit 1; }
port=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/data/update.txt" | head -1 | cut -d: -f2)
"$velmora" serve --release "$work/release" --port "$port" > "$work/serve.log" 2>&1 &
server=$!
for _ in $(seq 200); do grep -q "http://127.0.0.1:$port" "$work/serve.log" && break; sleep 0.05; done

printf '%-6s %12s %12s %12s\n' run to_awake_ms mono_ms jvm_ms
for i in $(seq "$runs"); do
  start=$(date +%s%N)
  awake=""
  while IFS= read -r line; do
    case "$line" in
      *"] Awake"*) [ -z "$awake" ] && awake=$(( ($(date +%s%N) - start) / 1000 )) ;;
    esac
    echo "$line" >> "$work/run-$i.log"
  done < <("$velmora" run --scene Update --set "packagedFolder=$work/packaged" \
             --set "dataFolder=$work/data" --set "preferencesFile=$work/prefs.json" \
             --set "releasePublicKey=$work/keys/release.pub" "$@" < /dev/null 2>&1)
  [ -n "$awake" ] || { cat "$work/run-$i.log"; exit 1; }
  mono=$(grep -o 'script runtime started in [0-9.]* ms' "$work/run-$i.log" | grep -o '[0-9.]*' | head -1)
  jvm=$(grep -o 'JVM started in [0-9.]* ms' "$work/run-$i.log" | grep -o '[0-9.]*' | head -1 || true)
  if grep -q 'download complete' "$work/run-$i.log"; then echo "run $i downloaded something" >&2; exit 1; fi
  printf '%-6s %12s %12s %12s\n' "$i" "$(awk "BEGIN{printf \"%.1f\", ${awake:-0}/1000}")" "${mono:-?}" "${jvm:--}"
done
