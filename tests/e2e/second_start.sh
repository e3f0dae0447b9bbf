#!/usr/bin/env bash
# A second start brings the running window forward with the keyboard, taken from the program
# the user was in (here an xmessage window): beside a window manager (openbox), which is asked
# and lets a program the user has just started have it, and with none. The user's next keys go
# to Quorell: Ctrl+C switches its mode. Each start that a launcher gave a startup id ends the
# launcher's notification once a window is up.
# Usage: second_start.sh QUORELL STARTUP_MESSAGES   (needs DISPLAY, xdotool, xprop and xmessage;
# openbox)
set -euo pipefail
# The titles as the build wrote them from the program's texts: texts.sh in the folder that
# QUORELL_TEXTS names (the build's tests folder).
. "${QUORELL_TEXTS:?set QUORELL_TEXTS to the tests folder of the build, where texts.sh is}/texts.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../windows.sh"
quorell=$1 messages=$2
command -v openbox >/dev/null || { echo "second_start: skipped: openbox is not installed"; exit 77; }
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
pids=()
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
stop_all() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
trap 'stop_all; rm -rf "$XDG_RUNTIME_DIR"' EXIT

# Waits up to 5 s for a visible window with exactly this title; prints its id.
wait_window() { await_window "^$1\$"; }
# Waits up to 5 s until window $1 has the input focus.
wait_focus() {
  for _ in $(seq 100); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
# Runs the command with DESKTOP_STARTUP_ID=$1, in the background when $2 is "&", and checks that
# the launch's notification is ended for that id.
started_as() {
  local id=$1 how=$2
  shift 2
  "$messages" 10 1 >"$XDG_RUNTIME_DIR/startup" &
  local listener=$!
  for _ in $(seq 100); do grep -q listening "$XDG_RUNTIME_DIR/startup" && break; sleep 0.05; done
  if [ "$how" = "&" ]; then
    DESKTOP_STARTUP_ID=$id "$@" &
    pids+=($!)
  else
    DESKTOP_STARTUP_ID=$id "$@" || fail "$id: the start ended with status $?"
  fi
  wait "$listener" || true
  local said
  said=$(sed -n 2p "$XDG_RUNTIME_DIR/startup")
  local escaped=${id//\\/\\\\}
  escaped=${escaped//\"/\\\"}
  [ "$said" = "remove: ID=\"$escaped\"" ] || fail "$id: the launcher was told '$said'"
}
focus_name() { xdotool getwindowname "$(xdotool getwindowfocus)" 2>/dev/null || echo none; }

for manager in openbox none; do
  if [ "$manager" = openbox ]; then
    openbox >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.05
    done
    sleep 1  # it announces itself before it has taken over the screen
  fi
  started_as "launcher-1-${manager}_TIME0" "&" "$quorell"
  win=$(wait_window "$QUORELL_TITLE") || { fail "$manager: no window"; break; }
  xmessage -title "Another program" "the user works here" &
  pids+=($!)
  other=$(wait_window "Another program") || { fail "$manager: no other program"; break; }
  # A window manager gives the new program the focus itself; without one the user does.
  [ "$manager" = none ] && xdotool windowfocus --sync "$other"
  wait_focus "$other" || fail "$manager: the other program never had the focus"
  started_as "launcher-2 \"${manager}\"_TIME0" "" "$quorell"
  if wait_focus "$win"; then
    if [ "$manager" = openbox ]; then
      active=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //')
      [ "$((active))" = "$win" ] || fail "openbox: the active window is $active, not Quorell's"
    fi
    xdotool key ctrl+c
    xdotool keyup ctrl+c
    for _ in $(seq 100); do
      [ "$(xdotool getwindowname "$win")" = "$QUORELL_VALUE_TITLE" ] && break
      sleep 0.05
    done
    [ "$(xdotool getwindowname "$win")" = "$QUORELL_VALUE_TITLE" ] ||
      fail "$manager: Ctrl+C after the second start did not reach Quorell"
  else
    fail "$manager: after the second start the input focus is on '$(focus_name)', not Quorell"
  fi
  stop_all
done
[ "$failures" = 0 ] && echo "second start: the window has the keyboard, with openbox and without"
exit $((failures > 0))
