#!/usr/bin/env bash
# Instructions of a Convert click that follows a list click, counted by callgrind in every thread
# of the program: counters zeroed after the list click has been drawn, dumped once the Convert
# click has been. Prints each round's total and the share of it spent in the list's drawing
# (Fl_Browser_::draw, inclusive), then the medians.
# Usage: convert_callgrind.sh QUORELL [ROUNDS]      (default 5; needs Xvfb, valgrind, xdotool)
set -uo pipefail
quorell=$1 rounds=${2:-5}
work=$(mktemp -d)
own_server= pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$own_server" ] && kill "$own_server" 2>/dev/null
  rm -rf "$work"
  true
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/own_display.sh"
own_display "$work"
export LC_ALL=${LC_ALL:-C.UTF-8} XDG_RUNTIME_DIR=$work
valgrind --tool=callgrind --callgrind-out-file="$work/cg.%p" "$quorell" 2>"$work/valgrind.log" &
pid=$!
win=
for _ in $(seq 600); do
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no window"; exit 1; }
sleep 3
totals=() lists=()
for i in $(seq "$rounds"); do
  # Band 1's first or second line, then Convert (positions at scale 1).
  xdotool mousemove --window "$win" 20 $((46 + (i % 2) * 13)) click 1
  sleep 1.5
  callgrind_control -z "$pid" >/dev/null
  xdotool mousemove --window "$win" 40 200 click 1
  sleep 1.5
  callgrind_control -d "convert$i" "$pid" >/dev/null
  dump=$(ls -t "$work"/cg.* | head -n 1)
  total=$(callgrind_annotate "$dump" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  list=$(callgrind_annotate --inclusive=yes "$dump" 2>/dev/null |
    awk '/Fl_Browser_::draw\(\)/ {gsub(",", "", $1); print $1; exit}')
  totals+=("$total") lists+=("${list:-0}")
  echo "round $i: $total instructions, list drawing ${list:-0}"
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
echo "median: $(median "${totals[@]}") instructions, list drawing $(median "${lists[@]}")"
