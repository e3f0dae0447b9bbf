#!/usr/bin/env bash
# What is on the screen equals a full redraw, after every step: the program is driven with real
# clicks, keys and moves of the input focus, without a window manager; after each step its
# windows are shot, then made to draw themselves whole (the server clears them and reports them
# exposed, which changes nothing of the program's state) and shot again, and the two shots must
# be the same. Whatever the program forgot to redraw when something changed (a focus indicator
# moved, a window given the focus back) shows as stale pixels, whatever they look like.
#
# Usage: full_redraw.sh QUORELL EXPOSE_WINDOW SHOTS_DIR alert
#        full_redraw.sh QUORELL EXPOSE_WINDOW SHOTS_DIR random SEED STEPS SECONDS
#        full_redraw.sh QUORELL EXPOSE_WINDOW SHOTS_DIR keyboard CLOSE_WINDOW [openbox]
# `alert`: a list clicked, the help alert, the input focus to the root window and back to the
# alert, keypad Enter, Home. `random`: STEPS steps chosen from SEED (bash's RANDOM), stopping
# early after SECONDS. `keyboard`: the keyboard given back (after an alert closed in each way,
# after the input focus went to the root window and back, after a mode switch), each case in a
# program of its own, ending on the screen that a plain route to the same state shows (the
# `openbox` window manager on the display, or none). Needs DISPLAY, xdotool and ImageMagick;
# positions are at scale 1 times QUORELL_TEST_SCALE, a list's line is QUORELL_TEST_LINE pixels
# high (13 at scale 1). A failing step leaves its two shots and their difference in SHOTS_DIR.
set -euo pipefail
. "${QUORELL_TEXTS:?set QUORELL_TEXTS to the tests folder of the build, where texts.sh is}/texts.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../windows.sh"
quorell=$1 expose=$2 shots=$3 mode=$4
scale=${QUORELL_TEST_SCALE:-1}
mkdir -p "$shots"
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR" "$work"' EXIT

# A position at scale 1 in the window's pixels at the screen's scale.
at() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }
alerts() { xdotool search --onlyvisible --name "^(Using Quorell|About Quorell)\$" 2>/dev/null || true; }

# Starts the program and gives its window the input focus; `win` is the window.
start() {
  "$quorell" >"$work/log" 2>&1 &
  pid=$!
  win=$(await_window "^$QUORELL_TITLE" 10) ||
    { echo "FAIL: no window; the program said: $(cat "$work/log")"; exit 1; }
  xdotool windowfocus --sync "$win"
}
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')

# The windows shown, shot once their pixels have stopped changing (at most 3 s): a step's own
# drawing is done, and what is left is what stays. A button pressed by a key is drawn pressed
# for 0.15 s (the toolkit's key release): the first shot comes after that.
shoot() {
  local prefix=$1 last="" now
  sleep 0.25
  for _ in $(seq 30); do
    now=""
    for w in $win $(alerts); do
      import -window "$w" "$work/$prefix-$w.png" 2>/dev/null || true
      now+=$(md5sum <"$work/$prefix-$w.png")
    done
    [ "$now" = "$last" ] && return 0
    last=$now
    sleep 0.1
  done
}
failures=0
compare_step() {
  local what=$1
  shoot before
  for w in $win $(alerts); do "$expose" "$w"; done
  shoot after
  for w in $win $(alerts); do
    [ -e "$work/before-$w.png" ] && [ -e "$work/after-$w.png" ] || continue
    local differing
    differing=$(compare -metric AE "$work/before-$w.png" "$work/after-$w.png" \
                "$work/diff.png" 2>&1 >/dev/null || true)
    if [ "$differing" != 0 ]; then
      failures=$((failures + 1))
      local name
      name=$(xdotool getwindowname "$w" 2>/dev/null || echo "window $w")
      echo "FAIL: after $what, $differing pixels of '$name' differ from a full redraw"
      cp "$work/before-$w.png" "$shots/step-$failures-shown.png"
      cp "$work/after-$w.png" "$shots/step-$failures-redrawn.png"
      cp "$work/diff.png" "$shots/step-$failures-difference.png"
    fi
  done
  rm -f "$work"/before-*.png "$work"/after-*.png
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program ended after $what"; exit 1; }
}

if [ "$mode" = keyboard ]; then
  close_window=$5 manager=${6:-none}
  line=${QUORELL_TEST_LINE:-13}
  if [ "$manager" = openbox ]; then
    openbox >/dev/null 2>&1 &
    wm=$!
    trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; kill "$wm" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR" "$work"' EXIT
    for _ in $(seq 200); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.05
    done
    sleep 1  # it announces itself before it has taken the screen over
  fi
  the_alert() {
    local id
    for _ in $(seq 100); do
      id=$(alerts | head -n 1)
      [ -n "$id" ] && { echo "$id"; return 0; }
      sleep 0.05
    done
    echo "FAIL: no alert" >&2
    return 1
  }
  # One step by name: "line N" clicks Band 2's line N, "click X Y" a place in the window,
  # "point X Y" moves the pointer there; the rest move the input focus, answer the alert, or are
  # keys.
  act() {
    case $1 in
      "line "*)
        xdotool mousemove --window "$win" "$(at 100)" "$(($(at 40) + line * ${1#line } + line / 2))" click 1 ;;
      "click "*)
        local x y
        read -r x y <<<"${1#click }"
        xdotool mousemove --window "$win" "$(at "$x")" "$(at "$y")" click 1 ;;
      "point "*)
        local x y
        read -r x y <<<"${1#point }"
        xdotool mousemove --window "$win" "$(at "$x")" "$(at "$y")" ;;
      "focus root") xdotool windowfocus "$root" ;;
      "focus alert") xdotool windowfocus "$(the_alert)" ;;
      "focus window") xdotool windowfocus "$win" ;;
      "alert button")
        local alert width height
        alert=$(the_alert)
        read -r width height < <(xdotool getwindowgeometry "$alert" |
          awk '/Geometry/ { split($2, s, "x"); print s[1], s[2] }')
        xdotool mousemove --window "$alert" $((width - $(at 45))) $((height - $(at 22))) click 1 \
          2>/dev/null || true ;;
      "close alert") "$close_window" "$(the_alert)" ;;
      *) xdotool key "$1" 2>/dev/null || true ;;
    esac
  }
  # Each case: its steps, then the plain route to the state it must end in. Band 2's line 1 is
  # Brown; Down from it twice reaches line 3. Clear is at (270, 200), the radio buttons at
  # (20, 135) and (230, 135); arrows on a button do nothing, whatever is under the pointer.
  cases=(
    "line 1, Down, ctrl+u, focus root, focus alert, KP_Enter, Down | line 3"
    "line 1, Down, ctrl+u, focus root, focus alert, Return, Down | line 3"
    "line 1, Down, ctrl+u, focus root, focus alert, space, Down | line 3"
    "line 1, Down, ctrl+u, alert button, Down | line 3"
    "line 1, Down, ctrl+u, close alert, Down | line 3"
    "click 230 135, ctrl+u, focus root, focus alert, KP_Enter, Left | click 20 135"
    "click 270 200, ctrl+u, focus root, focus alert, KP_Enter, shift+Tab | click 270 200, shift+Tab"
    "line 1, focus root, Down | line 2"
    "line 1, focus root, focus window, Down | line 2"
    "line 1, focus root, ctrl+c | line 1, ctrl+c"
    "line 1, ctrl+c, focus root, ctrl+v | line 1, ctrl+c, ctrl+v"
    "click 270 200, point 100 59, Down, Page_Down | click 270 200"
  )
  for case in "${cases[@]}"; do
    IFS=, read -r -a steps <<<"${case%%|*}"
    IFS=, read -r -a plain <<<"${case#*|}"
    start
    for step in "${steps[@]}"; do
      step=$(echo "$step" | xargs)
      act "$step"
      compare_step "'$step' in '${case%% |*}'"
    done
    shoot ended
    mv "$work/ended-$win.png" "$work/ended.png"
    stop
    start
    for step in "${plain[@]}"; do act "$(echo "$step" | xargs)"; done
    shoot plain
    mv "$work/plain-$win.png" "$work/plain.png"
    stop
    differing=$(compare -metric AE "$work/ended.png" "$work/plain.png" \
                "$work/diff.png" 2>&1 >/dev/null || true)
    if [ "$differing" != 0 ]; then
      failures=$((failures + 1))
      echo "FAIL: '${case%% |*}' ends with $differing pixels unlike '$(echo "${case#*|}" | xargs)'"
      cp "$work/ended.png" "$shots/case-$failures-ended.png"
      cp "$work/plain.png" "$shots/case-$failures-plain.png"
      cp "$work/diff.png" "$shots/case-$failures-difference.png"
    fi
    rm -f "$work"/ended*.png "$work"/plain*.png
  done
elif [ "$mode" = alert ]; then
  start
  # Band 2's list (80..125, 40..120 at scale 1), its second line; lines are 13 px at scale 1.
  band2=(mousemove --window "$win" "$(at 100)" "$(at 59)" click 1)
  steps=("click Band 2" "Ctrl+U" "the focus to the root window" "the focus to the alert"
         "keypad Enter" "Home")
  for step in "${steps[@]}"; do
    case $step in
      "click Band 2") xdotool "${band2[@]}" ;;
      Ctrl+U) xdotool key ctrl+u ;;
      "the focus to the root window") xdotool windowfocus "$root" ;;
      "the focus to the alert") xdotool windowfocus "$(alerts | head -n 1)" ;;
      "keypad Enter") xdotool key KP_Enter ;;
      Home) xdotool key Home ;;
    esac
    compare_step "$step"
  done
else
  start
  seed=$5 count=$6 seconds=$7
  RANDOM=$seed
  keys=(Tab shift+Tab Up Down Left Right Home End Page_Up Page_Down space Return KP_Enter
        ctrl+c ctrl+v ctrl+u ctrl+a Escape)
  started=$SECONDS
  for ((i = 1; i <= count; i++)); do
    if ((SECONDS - started >= seconds)); then
      echo "stopped after $((i - 1)) steps: the time given is up"
      break
    fi
    choice=$((RANDOM % 10))
    if ((choice < 4)); then
      # Anywhere below the menu bar: lists, buttons, radio buttons, labels, nothing.
      x=$((RANDOM % 310)) y=$((22 + RANDOM % 228))
      what="a click at ($x, $y)"
      xdotool mousemove --window "$win" "$(at "$x")" "$(at "$y")" click 1
    elif ((choice < 8)); then
      key=${keys[RANDOM % ${#keys[@]}]}
      what="$key"
      xdotool key "$key"
    elif ((choice < 9)); then
      what="the focus to the root window"
      xdotool windowfocus "$root"
    else
      target=$(alerts | head -n 1)
      target=${target:-$win}
      what="the focus to $(xdotool getwindowname "$target" 2>/dev/null || echo "$target")"
      xdotool windowfocus "$target" 2>/dev/null || true
    fi
    compare_step "step $i ($what)"
  done
fi
if [ "$failures" -ne 0 ]; then
  echo "FAIL: $failures shots differ from what they must show (kept in $shots)"
  exit 1
fi
echo "full redraw: every shot equals a full redraw ($mode)"
[ "$mode" != keyboard ] || echo "full redraw: every case ends as its plain route does"
