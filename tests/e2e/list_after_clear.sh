#!/usr/bin/env bash
# A click on a list about a millisecond after a click on Clear, many times over, on the real
# program: the list's line must stay selected (what the user did last wins), never be undone by
# the Clear handled after it. Reads the selection from the screen: a selected line is drawn in
# the selection colour. Usage: list_after_clear.sh QUORELL [ROUNDS]   (needs DISPLAY, xdotool)
set -euo pipefail
# The titles as the build wrote them from the program's texts: texts.sh in the folder that
# QUORELL_TEXTS names (the build's tests folder).
. "${QUORELL_TEXTS:?set QUORELL_TEXTS to the tests folder of the build, where texts.sh is}/texts.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../windows.sh"
quorell=$1 rounds=${2:-40}
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT

"$quorell" &
pid=$!
win=$(await_window "^$QUORELL_TITLE\$") || { echo "FAIL: no window"; exit 1; }
sleep 0.3

# Band 1's list starts at (10, 40) of the window; lines are 13 px; Clear is at (240..300, 190..210).
line_y() { echo $((40 + 13 * $1 + 6)); }
# The colour of one pixel of the window, as rrggbb.
pixel() {
  import -window "$win" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    awk 'NR == 2 { match($0, /#[0-9A-Fa-f]{6}/); print tolower(substr($0, RSTART + 1, 6)) }'
}
white=ffffff
failures=0
for round in $(seq "$rounds"); do
  line=$((round % 4))
  # Clear, then a line of band 1, in one run of xdotool: about a millisecond apart.
  xdotool mousemove --window "$win" 270 200 click 1 \
          mousemove --window "$win" 30 "$(line_y "$line")" click 1
  sleep 0.1
  colour=$(pixel 12 "$(line_y "$line")")
  if [ "$colour" = "$white" ] || [ -z "$colour" ]; then
    failures=$((failures + 1))
  fi
done
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
if [ "$failures" -ne 0 ]; then
  echo "FAIL: the click on the list was undone by the Clear before it in $failures of $rounds rounds"
  exit 1
fi
echo "list after Clear: the list's click won in all $rounds rounds"
