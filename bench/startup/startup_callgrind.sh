#!/usr/bin/env bash
# Instructions of a start, counted by callgrind in all of the program's threads: from exec until
# the probe ends it, 150 ms after its first complete drawing (the quit's own instructions
# included), and of them fontconfig's configuration parse (FcConfigParseAndLoad, inclusive).
# The font cache is the run's own: the first start writes it, the rounds after it start from it.
# With --no-cache each start has none (its folder cannot be made), as a first start has.
# Usage: startup_callgrind.sh [--no-cache] QUORELL PROBE [ROUNDS]   (default 3; needs Xvfb, valgrind)
set -uo pipefail
cache=yes
if [ "${1:-}" = --no-cache ]; then cache=no; shift; fi
quorell=$1 probe=$2 rounds=${3:-3}
work=$(mktemp -d)
own_server=
cleanup() {
  [ -n "$own_server" ] && kill "$own_server" 2>/dev/null
  rm -rf "$work"
  true
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../click/own_display.sh"
own_display "$work"
export LC_ALL=${LC_ALL:-C.UTF-8} XDG_RUNTIME_DIR=$work
if [ "$cache" = yes ]; then export XDG_CACHE_HOME=$work/cache; else export XDG_CACHE_HOME=/dev/null; fi
"$probe" "$quorell" >/dev/null  # writes the cache, where there is one
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
totals=() parses=()
for i in $(seq "$rounds"); do
  "$probe" valgrind --tool=callgrind --callgrind-out-file="$work/cg.$i" "$quorell" \
    >/dev/null 2>"$work/valgrind.log" || { cat "$work/valgrind.log"; exit 1; }
  total=$(callgrind_annotate "$work/cg.$i" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  parse=$(callgrind_annotate --inclusive=yes "$work/cg.$i" 2>/dev/null |
    awk '/^ *[0-9,]+ \( *[0-9.]+%\)  .*:FcConfigParseAndLoad \[/ {gsub(",", "", $1); s += $1}
         END {print s + 0}')
  echo "round $i: $total instructions, $parse in fontconfig's configuration parse"
  totals+=("$total") parses+=("$parse")
done
echo "median: $(median "${totals[@]}") instructions, $(median "${parses[@]}") in the parse (cache: $cache)"
