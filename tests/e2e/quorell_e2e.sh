#!/usr/bin/env bash
# Drives the built program as a person does: clicks at pixel positions, presses shortcuts,
# answers the alerts and closes the window, then checks titles and exit statuses.
# Usage: quorell_e2e.sh QUORELL CLOSE_WINDOW SCREENSHOT_DIR      (needs DISPLAY and xdotool)
# At a scale other than 1 set QUORELL_TEST_SCALE (as with_scale.sh does) and QUORELL_TEST_LINE,
# the height in pixels of a list's line there (13 at scale 1): positions are given at scale 1.
set -euo pipefail
# The titles as the build wrote them from the program's texts: texts.sh in the folder that
# QUORELL_TEXTS names (the build's tests folder).
. "${QUORELL_TEXTS:?set QUORELL_TEXTS to the tests folder of the build, where texts.sh is}/texts.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../windows.sh"
scale=${QUORELL_TEST_SCALE:-1}
line_height=${QUORELL_TEST_LINE:-13}
quorell=$1
close_window=$2
screens=$3
mkdir -p "$screens"
pid=
failures=0
# A runtime directory of its own, so that no Quorell of the user's takes the launches over.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "${others:-}" ] && kill $others 2>/dev/null
  rm -rf "$XDG_RUNTIME_DIR"
  true
}
trap cleanup EXIT

# Waits up to 5 s for a window with exactly this title; prints its id.
wait_window() { await_window "^$1\$"; }
# Waits up to 5 s until no visible window has this title.
wait_gone() { await_no_window "^$1\$"; }
wait_title() {
  for _ in $(seq 100); do
    [ "$(xdotool getwindowname "$1" 2>/dev/null)" = "$2" ] && return 0
    sleep 0.05
  done
  fail "title is '$(xdotool getwindowname "$1")', expected '$2'"
}
# Waits up to 5 s for the program to end and sets `status` to its exit status. Not in a
# subshell: only this shell can reap its child, and an unreaped child still answers kill -0.
wait_exit() {
  status="still running"
  for _ in $(seq 100); do
    local state
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)
    if [ -z "$state" ] || [ "$state" = Z ]; then
      status=0
      wait "$pid" || status=$?
      pid=
      return 0
    fi
    sleep 0.05
  done
}
# A key or click that closes its window makes xdotool fail on the release event it sends after;
# what happened is checked by what follows, not by xdotool's status.
# A position at scale 1 as pixels at the scale, rounded as the program rounds its edges.
px() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }
# A click at a position given at scale 1.
click() { xdotool mousemove --window "$1" "$(px "$2")" "$(px "$3")" click 1 2>/dev/null || true; sleep 0.1; }
# A click at pixels, unscaled.
click_px() { xdotool mousemove --window "$1" "$2" "$3" click 1 2>/dev/null || true; sleep 0.1; }
# xdotool types into a window with the input focus as real keys (XTEST), and when a key closes
# the window it ends on the error before letting go of the keys, which would stay down and
# repeat into the next program started: they are let go of here.
key() {
  xdotool key --window "$1" "$2" 2>/dev/null || true
  xdotool keyup "$2" 2>/dev/null || true
  sleep 0.1
}
shot() { import -window "$1" "$screens/$2.png" 2>/dev/null || true; }
# A digest of what a part of the window shows: window, x, y, width, height at scale 1.
region() {
  import -window "$1" -crop "$(px "$4")x$(px "$5")+$(px "$2")+$(px "$3")" +repage rgb:- \
    2>/dev/null | md5sum
}
# Centre of line `index` of a list whose frame starts at y = `top`, in pixels.
line_y() { echo $(($(px "$1") + line_height * $2 + line_height / 2)); }
# A click in a list: x at scale 1, y in pixels from line_y.
click_line() { click_px "$1" "$(px "$2")" "$3"; }

start() {
  "$quorell" "$@" &
  pid=$!
  win=$(wait_window "$QUORELL_TITLE") || { fail "no window titled '$QUORELL_TITLE'"; exit 1; }
}

# --- colour code to value, by mouse ---------------------------------------------------------
start --ignored-argument file.txt
click_line "$win" 20 "$(line_y 40 0)"    # band 1: Brown
click_line "$win" 90 "$(line_y 40 0)"    # band 2: Black
click_line "$win" 170 "$(line_y 40 2)"   # band 3: Red
click_line "$win" 250 "$(line_y 40 4)"   # band 4: Gold
click "$win" 230 135                # Preferred value
click "$win" 20 135                 # Actual value
click "$win" 40 200                 # Convert
shot "$win" colour-to-value

# --- value to colour code, by shortcut and mouse ----------------------------------------------
key "$win" ctrl+c
wait_title "$win" "$QUORELL_VALUE_TITLE"
click_line "$win" 15 "$(line_y 50 1)"    # tens: 2
click_line "$win" 75 "$(line_y 50 2)"    # ones: 2
click_line "$win" 135 "$(line_y 50 1)"   # x 10^: -1
click_line "$win" 205 "$(line_y 50 1)"   # tolerance: 2 %
click "$win" 115 145                # Convert
shot "$win" value-to-colour
key "$win" ctrl+v
wait_title "$win" "$QUORELL_COLOUR_TITLE"

# --- the two alerts -------------------------------------------------------------------------
key "$win" ctrl+u
if help=$(wait_window "Using Quorell"); then
  shot "$help" help-alert
  key "$help" Return
  wait_gone "Using Quorell" || fail "the help alert stayed after Enter"
else
  fail "Ctrl+U showed no 'Using Quorell' alert"
fi
key "$win" ctrl+a
if about=$(wait_window "About Quorell"); then
  # Its one button, by mouse: lower right of the alert.
  read -r w h < <(xdotool getwindowgeometry "$about" | awk '/Geometry/ {split($2, s, "x"); print s[1], s[2]}')
  click_px "$about" $((w - $(px 45))) $((h - $(px 22)))
  wait_gone "About Quorell" || fail "the about alert stayed after its button"
else
  fail "Ctrl+A showed no 'About Quorell' alert"
fi

# --- Quit from the keyboard -------------------------------------------------------------------
key "$win" ctrl+q
wait_exit
[ "$status" = 0 ] || fail "Ctrl+Q: exit status $status"

# --- the keyboard: arrows stay in the radio pair, Enter presses the focused button ----------
start
click_line "$win" 20 "$(line_y 40 0)"    # band 1: Brown
click_line "$win" 90 "$(line_y 40 0)"    # band 2: Black
click_line "$win" 170 "$(line_y 40 2)"   # band 3: Red
click_line "$win" 250 "$(line_y 40 4)"   # band 4: Gold
radios() { region "$win" 0 126 310 26; }
results() { region "$win" 70 158 150 28; }
# What a click shows: the radio button clicked on and with the keyboard, the other one off.
click "$win" 230 135
preferred=$(radios)
click "$win" 20 135
actual=$(radios)
[ "$preferred" != "$actual" ] || fail "a click on a radio button changed nothing that shows"
expected=$preferred
for arrow in Down Up Right Left; do
  key "$win" "$arrow"
  [ "$(radios)" = "$expected" ] || fail "$arrow on a radio button did not move to the other one"
  if [ "$expected" = "$preferred" ]; then expected=$actual; else expected=$preferred; fi
done
shot "$win" keys-radio
key "$win" shift+Tab                 # Clear
key "$win" shift+Tab                 # Convert
before=$(results)
key "$win" Return
converted=$(results)
[ "$converted" != "$before" ] || fail "Return on Convert converted nothing"
shot "$win" keys-return-on-convert
key "$win" Down                      # arrows on a push button do nothing
key "$win" Left
key "$win" Tab                       # Clear
key "$win" KP_Enter
[ "$(results)" != "$converted" ] || fail "keypad Enter on Clear (after arrows on Convert) cleared nothing"
key "$win" ctrl+q
wait_exit
[ "$status" = 0 ] || fail "Ctrl+Q after the keys: exit status $status"

# --- the close button (WM_DELETE_WINDOW), and Escape that does not close --------------------------
start
key "$win" Escape
sleep 0.2
kill -0 "$pid" 2>/dev/null || fail "Escape closed the window"
"$close_window" "$win"
wait_exit
[ "$status" = 0 ] || fail "closing the window: exit status $status"

# --- the menu by mouse ------------------------------------------------------------------------
start
click "$win" 25 10                  # "Quorell" menu
click "$win" 60 "$((21 + 45))"      # third entry row after the separator: Quit
wait_exit
[ "$status" = 0 ] || fail "Quit from the menu: exit status $status"

# --- single launch: a second start brings the first forward and exits -------------------------
start
"$quorell" &
second=$!
for _ in $(seq 60); do kill -0 "$second" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$second" 2>/dev/null; then
  fail "a second launch is still running"
  kill "$second"
else
  wait "$second" || fail "a second launch ended with status $?"
fi
count=$(xdotool search --onlyvisible --name "^$QUORELL_TITLE" | wc -l)
[ "$count" = 1 ] || fail "$count windows after a second launch, expected 1"
key "$win" ctrl+c                    # the first one still works
wait_title "$win" "$QUORELL_VALUE_TITLE"
key "$win" ctrl+q
wait_exit
[ "$status" = 0 ] || fail "Quit after a second launch: exit status $status"

# Two starts at the same moment leave exactly one running.
"$quorell" & a=$!
"$quorell" & b=$!
others="$a $b"
sleep 1.5
alive=0
for p in $a $b; do kill -0 "$p" 2>/dev/null && alive=$((alive + 1)); done
count=$(xdotool search --onlyvisible --name "^$QUORELL_TITLE" | wc -l)
[ "$alive" = 1 ] && [ "$count" = 1 ] || fail "two starts at once: $alive running, $count windows"
kill $a $b 2>/dev/null || true
wait $a $b 2>/dev/null || true
others=

if [ "$failures" -eq 0 ]; then
  echo "end-to-end: all checks passed"
else
  echo "end-to-end: $failures checks failed"
  exit 1
fi
