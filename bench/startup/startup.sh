#!/usr/bin/env bash
# Start-up of Quorell against the plain FLTK reference: time from exec until the window is mapped,
# until its first complete drawing, and peak resident memory, alternating A B A B in one X server.
# Prints the medians and ratios.
# Usage: startup.sh QUORELL REFERENCE PROBE [PAIRS]      (default 25 pairs; needs Xvfb)
set -euo pipefail
quorell=$1 reference=$2 probe=$3 pairs=${4:-25}
own_server=
if [ -z "${DISPLAY:-}" ]; then
  # A server of our own on the first free display; -noreset: new clients connect fast.
  number_file=$(mktemp)
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 3>"$number_file" >/dev/null 2>&1 &
  own_server=$!
  for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n 1 "$number_file")"
  rm -f "$number_file"
fi
trap '[ -n "$own_server" ] && kill "$own_server"; rm -rf "${cache_home:-}"' EXIT
export LC_ALL=${LC_ALL:-C.UTF-8}
# A font cache of this run's own, written by the warming start below: another program's runs on
# the same account must not rewrite it between the rounds.
cache_home=$(mktemp -d)
export XDG_CACHE_HOME=$cache_home

a_ms=() a_draw=() a_kb=() b_ms=() b_draw=() b_kb=()
"$probe" "$quorell" >/dev/null && "$probe" "$reference" >/dev/null  # warm the caches
for _ in $(seq "$pairs"); do
  read -r ms draw kb < <("$probe" "$quorell"); a_ms+=("$ms"); a_draw+=("$draw"); a_kb+=("$kb")
  read -r ms draw kb < <("$probe" "$reference"); b_ms+=("$ms"); b_draw+=("$draw"); b_kb+=("$kb")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
qa=$(median "${a_ms[@]}") qd=$(median "${a_draw[@]}") qk=$(median "${a_kb[@]}")
ra=$(median "${b_ms[@]}") rd=$(median "${b_draw[@]}") rk=$(median "${b_kb[@]}")
echo "locale $LC_ALL, $pairs pairs"
printf '%-10s %10s %10s %12s\n' "" "ms to map" "ms drawn" "peak KiB"
printf '%-10s %10s %10s %12s\n' quorell "$qa" "$qd" "$qk" reference "$ra" "$rd" "$rk"
awk -v a="$qa" -v b="$ra" -v c="$qd" -v d="$rd" -v e="$qk" -v f="$rk" \
  'BEGIN {printf "ratio      %10.3f %10.3f %12.3f\n", a / b, c / d, e / f}'
