#!/usr/bin/env bash
# One conversion in each mode with the keyboard alone, as a user who cannot use a mouse makes it:
# real key events (the X server's test extension, as a keyboard's) to the window that has the
# input focus, from the start to the result. Ctrl+1 to Ctrl+4 put the keyboard in the lists, a
# typed character selects an item, Tab reaches Convert and Space presses it. The results are
# read from the screen: what the keys bring shows exactly what the same conversion brings by
# mouse, and not what the window showed before. Prints the keys each conversion took.
# Usage: keyboard_conversion.sh QUORELL      (needs DISPLAY, xdotool and import; scale 1)
set -euo pipefail
# The titles as the build wrote them from the program's texts: texts.sh in the folder that
# QUORELL_TEXTS names (the build's tests folder).
. "${QUORELL_TEXTS:?set QUORELL_TEXTS to the tests folder of the build, where texts.sh is}/texts.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../windows.sh"
quorell=$1
pid=
failures=0
# A runtime directory of its own, so that no Quorell of the user's takes the launches over.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
start() {
  "$quorell" &
  pid=$!
  win=$(await_window "^$QUORELL_TITLE\$") || { echo "FAIL: no window titled '$QUORELL_TITLE'"; exit 1; }
  # With no window manager the window has the keyboard once it is given the input focus.
  xdotool windowfocus --sync "$win"
  sleep 0.2
}
quit() {
  xdotool key ctrl+q 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  wait "$pid" || fail "Ctrl+Q: exit status $?"
  pid=
}
wait_title() {
  for _ in $(seq 100); do
    [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "title is '$(xdotool getwindowname "$win")', expected '$1'"
}
# Keys, one after the other, to the window with the input focus; each chord counts as one key.
keys=0
press() {
  for chord in "$@"; do
    xdotool key "$chord"
    keys=$((keys + 1))
    sleep 0.1
  done
  sleep 0.2
}
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.1; }
# A list's line (from 0) of a list whose frame starts at y = `top`: lines are 13 px.
click_line() { click "$1" $(($2 + 13 * $3 + 6)); }
# A digest of what a part of the window shows: x, y, width, height.
region() { import -window "$win" -crop "$3x$4+$1+$2" +repage rgb:- 2>/dev/null | md5sum; }
colour_results() { region 0 150 230 38; }
value_results() { region 0 162 230 88; }

# --- by the keyboard alone --------------------------------------------------------------------
start
before=$(colour_results)
keys=0
# Band 1 to Band 4: Brown, Black, Red, Gold ("Actual value" is on from the start).
press ctrl+1 b ctrl+2 b ctrl+3 r ctrl+4 g Tab space
colour_keys=$keys
keyed_colour=$(colour_results)
[ "$keyed_colour" != "$before" ] || fail "colours to value by the keyboard: no result shown"

keys=0
press ctrl+c
wait_title "$QUORELL_VALUE_TITLE"
before=$(value_results)
# Tens 2, ones 2, x 10^ -1 ("-" goes -2, then -1), tolerance 2 %.
press ctrl+1 2 ctrl+2 2 ctrl+3 minus minus ctrl+4 2 Tab space
value_keys=$keys
keyed_value=$(value_results)
[ "$keyed_value" != "$before" ] || fail "value to colours by the keyboard: no result shown"
quit

# --- the same conversions by mouse ------------------------------------------------------------
start
click_line 20 40 0    # band 1: Brown
click_line 90 40 0    # band 2: Black
click_line 170 40 2   # band 3: Red
click_line 250 40 4   # band 4: Gold
click 20 135          # Actual value
click 40 200          # Convert
sleep 0.2
[ "$(colour_results)" = "$keyed_colour" ] ||
  fail "colours to value: the keyboard's result is not the one the mouse's conversion shows"
press ctrl+c
wait_title "$QUORELL_VALUE_TITLE"
click_line 15 50 1    # tens: 2
click_line 75 50 2    # ones: 2
click_line 135 50 1   # x 10^: -1
click_line 205 50 1   # tolerance: 2 %
click 20 125          # Actual value
click 115 145         # Convert
sleep 0.2
[ "$(value_results)" = "$keyed_value" ] ||
  fail "value to colours: the keyboard's result is not the one the mouse's conversion shows"
quit

echo "keys from the start to the result: colours to value $colour_keys," \
  "value to colours $value_keys"
if [ "$failures" -ne 0 ]; then
  echo "keyboard conversion: $failures checks failed"
  exit 1
fi
echo "keyboard conversion: all checks passed"
