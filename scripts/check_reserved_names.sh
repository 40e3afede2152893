#!/usr/bin/env bash
# Lists identifiers of the product's C++ that C++ reserves to the implementation
# (a leading underscore followed by a capital letter) and fails when one is not
# on the list below. String literals and line comments are not looked at:
# "_MainTex" is a material property, not a name of ours.
#   scripts/check_reserved_names.sh [source folder]
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# Names kept on purpose, each with its reason.
allowed=(
  _VerToInt _MergeVersions _GetWord _GetFileSize  # UpdateManifest's public helpers, named as the update tools know them
  _MonoType                                       # Mono's own struct tag, declared as mono/metadata declares it
  _SC_PAGESIZE                                    # a POSIX sysconf name
  _MainTex _MainTex_TexelSize _Color _Direction _Size  # uniforms of the built-in GLSL (raw string literals), named after material properties
  _ReflectionTex _ScreenTexel _ShadowTex _ProjectorRow0 _ProjectorRow1 _ProjectorRow2 _ProjectorRow3  # the same in the mirror and shadow test shaders
)

folders=(app bench bridge core demo engine fuzz net support tests tools update views)
found=$(find "${folders[@]}" -name '*.h' -o -name '*.cpp' | sort | while read -r file; do
  sed -E 's/"([^"\\]|\\.)*"//g; s#//.*$##' "$file" | grep -noE '(^|[^A-Za-z0-9_])_[A-Z][A-Za-z0-9_]*' |
    sed -E "s#^([0-9]+):[^_]*(_.*)#$file:\1: \2#" || true
done)

status=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  name=${line##* }
  keep=0
  for allowed_name in "${allowed[@]}"; do [ "$name" = "$allowed_name" ] && keep=1; done
  if [ $keep = 0 ]; then
    echo "reserved identifier: $line"
    status=1
  fi
done <<< "$found"
[ $status = 0 ] && echo "no reserved identifiers outside the kept list"
exit $status
