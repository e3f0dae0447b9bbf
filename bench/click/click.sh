#!/usr/bin/env bash
# Click to photon of Convert after a list click, Quorell against the plain FLTK reference (whose
# list and Convert button sit at the same places), alternating A B A B in one X server: each run
# starts the program and clicks band 1's first or second line, then Convert, ROUNDS times.
# Prints the medians of the runs' medians and their ratio.
# Usage: click.sh QUORELL REFERENCE CLICK_PROBE [RUNS [ROUNDS]]   (default 9 runs of 30; needs Xvfb)
set -euo pipefail
quorell=$1 reference=$2 probe=$3 runs=${4:-9} rounds=${5:-30}
own_server=
work=$(mktemp -d)
trap '[ -n "$own_server" ] && kill "$own_server"; rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/own_display.sh"
own_display "$work"
# A runtime directory of its own, so that no running Quorell takes the launches over.
export LC_ALL=${LC_ALL:-C.UTF-8} XDG_RUNTIME_DIR=$work
# Band 1's first line at (20, 46), lines 13 px apart, Convert at (40, 200): scale 1.
a=() b=()
for _ in $(seq "$runs"); do
  read -r ms _ < <("$probe" "$rounds" 20 46 13 40 200 "$quorell"); a+=("$ms")
  read -r ms _ < <("$probe" "$rounds" 20 46 13 40 200 "$reference"); b+=("$ms")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
qa=$(median "${a[@]}") ra=$(median "${b[@]}")
echo "locale $LC_ALL, $runs runs of $rounds clicks"
printf '%-10s %14s\n' "" "ms to photon" quorell "$qa" reference "$ra"
awk -v a="$qa" -v b="$ra" 'BEGIN {printf "ratio      %14.3f\n", a / b}'
