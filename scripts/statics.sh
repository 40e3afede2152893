#!/usr/bin/env bash
# Lists the mutable variables of static storage in the product's sources, one per
# line as file:line: declaration, then their count (per folder with --folders).
# Counted: static and thread_local variables (class members, function locals,
# file scope) and file-scope variables of .cpp files. Not counted: constants
# (constexpr, const), functions, and references (an alias owns no state).
# Usage: scripts/statics.sh [--folders]
set -euo pipefail
cd "$(dirname "$0")/.."
folders=(app bridge core net support update views ui tools engine managed)
present=()
for folder in "${folders[@]}"; do [[ -d $folder ]] && present+=("$folder"); done

list() {
  # Declarations that start with static / inline static / thread_local.
  grep -rnE '^\s*(inline\s+)?(static|thread_local)\b' --include='*.h' --include='*.cpp' "${present[@]}" |
    grep -vE ':\s*(inline\s+)?static_assert' |
    grep -vE '\b(constexpr|consteval)\b' |
    grep -vE ':\s*(inline\s+)?static\s+(inline\s+)?const\b' |
    perl -ne '
      my ($where, $code) = /^([^:]+:\d+):(.*)$/ or next;
      my ($head) = $code =~ /^([^={;]*)/;            # up to the initialiser or the end
      next if $head =~ /\(/;                         # a function
      next if $head =~ /&\s*\w+\s*$/;                # a reference
      next unless $code =~ /[=;{]/;                  # a declaration, not a line break
      print "$where:$code\n";'
  # File-scope variables of .cpp files (written at column 0, no keyword).
  grep -rnE '^[A-Za-z_][A-Za-z0-9_:<>, *]*[ *][A-Za-z_][A-Za-z0-9_]*( *=[^=].*| *\{.*\})?;$' --include='*.cpp' "${present[@]}" |
    grep -vE ':(using|namespace|return|typedef|struct|class|enum|constexpr|const |extern|template|friend|static)\b' |
    grep -vE ':[A-Za-z_][A-Za-z0-9_<>, *]*::[A-Za-z_]' || true   # out-of-class definitions of members counted above
}

if [[ ${1:-} == --folders ]]; then
  list | cut -d/ -f1 | sort | uniq -c
  echo "total $(list | wc -l)"
else
  list
  echo "total $(list | wc -l)"
fi
