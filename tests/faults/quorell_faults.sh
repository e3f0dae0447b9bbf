#!/usr/bin/env bash
# Makes faults happen to the built program and checks that it comes through them soundly: it goes
# on, or it ends within its limit with the expected status and message, and leaves no process,
# socket or lock file behind. Each case runs on an X server of its own, with runtime and temporary
# directories of its own, so a case can kill its server without touching anything else.
# Usage: quorell_faults.sh [--mounting | --not-mounting] QUORELL FAULT_PEER CLOSE_WINDOW [CASE...]
#        (needs Xvfb, xauth, xdotool and xkill; DISPLAY is not used; QUORELL_SANITIZED=1 skips the
#        cases that lower resource limits). --mounting runs only the cases that mount file systems,
#        which need root and a private mount namespace; --not-mounting the others. Exit status 0
#        when no case failed, 1 when one did, 77 when every case selected was skipped.
set -uo pipefail
group=all
in_namespace= # set when this runner was started again for one case in a mount namespace
while [ $# -gt 0 ]; do
  case $1 in
    --mounting | --not-mounting) group=${1#--}; shift ;;
    --in-mount-namespace) in_namespace=1; shift ;;
    *) break ;;
  esac
done
quorell=$1
peer=$2
close_window=$3
shift 3
only=("$@")

# The signature the program launches under: it keys the single-launch channel.
signature=application/x-vnd.Be-Quorell
# The titles as the build wrote them from the program's texts: texts.sh in the folder that
# QUORELL_TEXTS names (the build's tests folder).
. "${QUORELL_TEXTS:?set QUORELL_TEXTS to the tests folder of the build, where texts.sh is}/texts.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../windows.sh"
title=$QUORELL_TITLE

# The cases. Columns, separated by '|':
#   name     what the case shows, unique; a command-line argument selects cases by name.
#   prepare  shell function run before the start, in the case's environment (DISPLAY, XDG_RUNTIME_DIR
#            and TMPDIR set, `channel` = the channel's socket path); it may export variables for the
#            program, change the directories and start helpers with `helper`. '-' for none. One
#            named mount_* mounts file systems: its case runs in a mount namespace of its own, where
#            the mounts cannot leak and end with the case, and is skipped, saying so, where that
#            cannot be had (not root; a chroot whose root is no mount point).
#   wrapper  shell words run in the program's subshell just before it starts (limits such as
#            `ulimit -v 20000`). '-' for none.
#   during   shell function run while the program runs: once its window is up for `window`, at once
#            after the start for `exit`. It acts on the program ($pid, $win, $xvfb_pid) and calls
#            `fail` for what it finds wrong. '-' for none.
#   outcome  window: the window must come up within the limit and stay through `during`; the runner
#                    then closes it as a window manager would.
#            exit:   the program must end by itself within the limit.
#            either: one or the other, whichever the machine allows: the window comes up (then
#                    status 0 and stderr empty), or the program ends by itself with status 1 and
#                    `message`. The status column is ignored.
#   status   the exit status the program must end with.
#   limit    seconds for each wait: the window to come up, the program to end.
#   message  extended regular expression that every line the program writes on stderr must match,
#            with at least one such line; '-' when stderr must stay empty. Last, so that it may
#            contain '|'.
cases=$(cat <<'TABLE'
plain start, second launch hands over | -                | -               | second_launch_hands_over | window | 0 | 5  | -
same display written unix:N.0          | -                | -               | second_launch_unix_form  | window | 0 | 5  | -
silent clients do not freeze the loop  | -                | -               | silent_clients           | window | 0 | 5  | -
second launch while a menu is open     | -                | -               | launch_with_menu_open    | window | 0 | 5  | -
listener with a full backlog           | silent_listener  | -               | second_launch_hands_over | window | 0 | 8  | -
launch lock held by a stuck launch     | held_lock        | -               | -                        | window | 0 | 10 | without single launch
runtime directory path too long        | long_runtime_dir | -               | second_launch_hands_over | window | 0 | 5  | -
temporary directory path too long      | long_tmpdir      | -               | second_launch_hands_over | window | 0 | 5  | -
fallback directory of another user     | foreign_fallback | -               | -                        | window | 0 | 5  | without single launch
directory at the socket path           | dir_at_socket    | -               | second_launch_hands_over | window | 0 | 5  | -
directory at the lock path             | dir_at_lock      | -               | second_launch_hands_over | window | 0 | 5  | -
no display                             | no_display       | -               | -                        | exit   | 1 | 5  | Can't open display|graphical display
no descriptor left for the display     | -                | ulimit -n 5     | -                        | exit   | 1 | 5  | no file descriptor
no descriptor left for the authority   | -                | ulimit -n 6     | -                        | exit   | 1 | 5  | no file descriptor|^Authorization required|^$
no descriptor left for the channel     | -                | ulimit -n 7     | -                        | window | 0 | 5  | without single launch
no memory for the window's thread      | -                | ulimit -v 20000 | -                        | exit   | 1 | 5  | thread
no font at all                         | no_fonts         | -               | -                        | exit   | 1 | 5  | ^application/x-vnd\.Be-Quorell: Unable to find fonts
main window destroyed by another client | -               | -               | destroy_main_window      | exit   | 0 | 5  | -
help alert destroyed by another client | -                | -               | destroy_help_alert       | window | 0 | 5  | -
about alert destroyed by another client | -               | -               | destroy_about_alert      | window | 0 | 5  | -
main window destroyed under an alert   | -                | -               | destroy_main_under_alert | window | 0 | 5  | -
connection killed by another client    | -                | -               | xkill_main_window        | exit   | 1 | 1  | lost the connection to the display
display lost while idle                | -                | -               | lose_display_idle        | exit   | 1 | 1  | lost the connection to the display
display lost in value-to-colour mode   | -                | -               | lose_display_value_mode  | exit   | 1 | 1  | lost the connection to the display
display lost with the help alert up    | -                | -               | lose_display_help_alert  | exit   | 1 | 1  | lost the connection to the display
display lost with the about alert up   | -                | -               | lose_display_about_alert | exit   | 1 | 1  | lost the connection to the display
display lost with a menu open          | -                | -               | lose_display_menu_open   | exit   | 1 | 1  | lost the connection to the display
display lost 20 ms into the start      | -                | -               | lose_display_after_20ms  | exit   | 1 | 1  | lost the connection to the display|Can't open display|graphical display
display lost 50 ms into the start      | -                | -               | lose_display_after_50ms  | exit   | 1 | 1  | lost the connection to the display|Can't open display|graphical display
display lost 120 ms into the start     | -                | -               | lose_display_after_120ms | exit   | 1 | 1  | lost the connection to the display|Can't open display|graphical display
display lost during a storm of input   | -                | -               | lose_display_input_storm | exit   | 1 | 1  | lost the connection to the display
TERM ends it as a quit does            | -                | -               | send_term                | exit   | 143 | 1 | -
INT ends it as a quit does             | -                | -               | send_int                 | exit   | 130 | 1 | -
HUP ends it as a quit does             | -                | -               | send_hup                 | exit   | 129 | 1 | -
TERM with the help alert up            | -                | -               | term_with_help_alert     | exit   | 143 | 1 | -
a second signal while quitting         | -                | -               | second_signal            | exit   | 143 | 1 | -
session bus answering an endless line  | endless_line_bus | -               | endless_line_given_up    | window | 0 | 5  | -
session bus of 25 stuck sockets        | stuck_session_bus | -              | answers_input_at_once    | window | 0 | 5  | -
runtime directory with no free inode   | mount_full_runtime_dir | -         | second_launch_hands_over | window | 0 | 5  | -
runtime directory with room again      | mount_full_runtime_dir | -         | free_runtime_then_launch | window | 0 | 5  | -
runtime directory full after the start | mount_runtime_dir  | -             | fill_runtime_then_launch | window | 0 | 5  | -
read-only runtime directory            | mount_readonly_runtime_dir | -     | second_launch_hands_over | window | 0 | 5  | -
read-only temporary directory          | mount_readonly_tmpdir | -          | -                        | window | 0 | 5  | without single launch: .*: Read-only file system
temporary directory with no free inode | mount_full_tmpdir  | -             | -                        | window | 0 | 5  | without single launch: .*: No space left on device
TABLE
)
# A sweep of address-space limits, from about the least the program loads in: at each it shows its
# window or says in a line of its own why it cannot, and never ends by a signal.
for mb in 16 18 20 22 24 26 28 30 32 34 36 38 40 48 56 64; do
  cases+=$'\n'"address space limited to $mb MB | - | ulimit -v $((mb * 1024)) | - | either | 0/1 | 5 | ^$signature: "
done

failures=0
uid=$(id -u)
# Another user's process is needed for another user's bus: root can make one.
if [ "$uid" = 0 ]; then
  cases+=$'\n'"accessibility bus of another user | foreign_root_bus | - | foreign_bus_unused | window | 0 | 5 | ^$signature: not using the accessibility bus at .*: it belongs to user 65534, not to this one\$"
fi

# --- prepare functions --------------------------------------------------------------------------
silent_listener() { helper silent-listener "$channel"; }
held_lock() { helper hold-lock "$channel.lock"; leftovers+=("$channel.lock"); }
long_runtime_dir() {
  XDG_RUNTIME_DIR=$case_dir/$(printf 'r%.0s' $(seq 80))
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}
long_tmpdir() {
  unset XDG_RUNTIME_DIR
  TMPDIR=$case_dir/$(printf 't%.0s' $(seq 60))
  mkdir -m 700 "$TMPDIR"
}
foreign_fallback() {
  unset XDG_RUNTIME_DIR
  mkdir -m 700 "$TMPDIR/be-apps-$uid"
  # Made by another user; without root, one that everybody may enter is just as unsafe.
  if [ "$uid" = 0 ]; then chown 65534:65534 "$TMPDIR/be-apps-$uid"; else chmod 777 "$TMPDIR/be-apps-$uid"; fi
}
dir_at_socket() { mkdir "$channel"; leftovers+=("$channel"); }
# A session bus that answers the authentication with MiBs and no line end.
endless_line_bus() {
  helper endless-line "$case_dir/bus"
  leftovers+=("$case_dir/bus")
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$case_dir/bus
}
# A session bus address of 25 entries, each a socket whose backlog is full.
stuck_session_bus() {
  local i address=
  helper stuck-listeners "$case_dir/bus" 25
  for i in $(seq 0 24); do
    address+="${address:+;}unix:path=$case_dir/bus.$i"
    leftovers+=("$case_dir/bus.$i")
  done
  export DBUS_SESSION_BUS_ADDRESS=$address
}
# No session bus, and another user's bus on the root window, as any client of the display may
# set it.
foreign_root_bus() {
  unset DBUS_SESSION_BUS_ADDRESS
  helper foreign-listener "$case_dir/foreign" 65534
  leftovers+=("$case_dir/foreign")
  xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "unix:path=$case_dir/foreign"
}
dir_at_lock() { mkdir "$channel.lock"; leftovers+=("$channel.lock"); }
no_display() { DISPLAY=:$((display + 1000)); }
# A font configuration that names no font directory that exists.
no_fonts() {
  cat >"$case_dir/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$case_dir/no-fonts</dir><cachedir>$case_dir/font-cache</cachedir></fontconfig>
EOF
  export FONTCONFIG_FILE=$case_dir/fonts.conf
}
# Mounts a tmpfs with options $2 at $1; the case's clean-up unmounts it.
mount_tmpfs() {
  mount -t tmpfs -o "$2" quorell-fault "$1" || { fail "cannot mount a tmpfs at $1"; return 1; }
  mounts+=("$1")
}
# Creates files in $1 until its file system has no inode left: any other error is the runner's.
fill_inodes() {
  local i=0 error
  while error=$({ : >"$1/fill.$i"; } 2>&1); do i=$((i + 1)); done
  [[ $error == *"No space left on device"* ]] || fail "filling $1: $error"
}
# A runtime directory as login managers make it: a small tmpfs with a fixed number of inodes.
mount_runtime_dir() { mount_tmpfs "$XDG_RUNTIME_DIR" nr_inodes=16,mode=700; }
mount_full_runtime_dir() { mount_runtime_dir && fill_inodes "$XDG_RUNTIME_DIR"; }
mount_readonly_runtime_dir() { mount_tmpfs "$XDG_RUNTIME_DIR" ro,mode=700; }
mount_readonly_tmpdir() {
  unset XDG_RUNTIME_DIR
  mount_tmpfs "$TMPDIR" ro,mode=700
}
mount_full_tmpdir() {
  unset XDG_RUNTIME_DIR
  mount_tmpfs "$TMPDIR" nr_inodes=16,mode=700 && fill_inodes "$TMPDIR"
}

# --- during functions ---------------------------------------------------------------------------
# A second start on the same display must hand over at once and leave one window.
second_launch_hands_over() {
  local second status
  "$quorell" 2>>"$case_dir/second.err" &
  second=$!
  others+=("$second")
  wait_pid "$second" 3 || { fail "the second launch still runs after 3 s"; return; }
  status=$WAITED
  [ "$status" = 0 ] || fail "the second launch ended with $status"
  local count
  count=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | wc -l)
  [ "$count" = 1 ] || fail "$count windows after the second launch, expected 1"
  [ -s "$case_dir/second.err" ] && fail "the second launch wrote: $(cat "$case_dir/second.err")"
  return 0
}
second_launch_unix_form() { DISPLAY=unix:$display.0 second_launch_hands_over; }
# The first launch found the runtime directory full and listens in the temporary directory; the
# second finds room there, and must still find the first instead of claiming the room.
free_runtime_then_launch() {
  rm -f "$XDG_RUNTIME_DIR"/fill.*
  second_launch_hands_over
}
# The first launch listens in the runtime directory, which then fills up: the second cannot take
# its lock there, and must still find the first instead of claiming the temporary directory.
fill_runtime_then_launch() {
  fill_inodes "$XDG_RUNTIME_DIR"
  second_launch_hands_over
}
# A menu's loop waits in the toolkit, not in the application's loop: the launch is answered all the
# same, and the menu still takes its keys afterwards.
launch_with_menu_open() {
  open_menu || return
  second_launch_hands_over
  xdotool key --window "$win" Escape 2>/dev/null
}
# Connections that never say a word must not hold up a real launch behind them.
silent_clients() {
  helper silent-clients "$channel" 3
  second_launch_hands_over
}

# Another client destroys the main window: that closes it, and the program ends as after Quit. The
# toolkit's drawing races the destruction, so more starts of the program try it again, one at a
# time: a start while another runs would only hand over to it.
destroy_main_window() {
  local i extra
  window_up || return
  xdotool windowclose "$win" 2>/dev/null
  ended "$pid" 5 || { fail "still running 5 s after its window was destroyed"; return; }
  for i in 1 2 3 4 5; do
    "$quorell" 2>>"$case_dir/extra.err" &
    extra=$!
    others+=("$extra")
    if win=$(wait_window 5); then
      xdotool windowclose "$win" 2>/dev/null
      if wait_pid "$extra" 5; then
        [ "$WAITED" = 0 ] || fail "start $i ended with $WAITED"
      else
        fail "start $i still runs 5 s after its window was destroyed"
      fi
    else
      fail "start $i: no window"
    fi
  done
  [ -s "$case_dir/extra.err" ] && fail "the other starts wrote: $(cat "$case_dir/extra.err")"
  return 0
}
# Another client destroys an alert's window: that answers the alert, and the window goes on.
destroy_alert() {
  local alert
  xdotool key --window "$win" "$1" 2>/dev/null
  alert=$(wait_window 5 "$2") || { fail "$1 showed no '$2' alert"; return; }
  xdotool windowclose "$alert" 2>/dev/null
  sleep 0.3
  kill -0 "$pid" 2>/dev/null || { fail "the program ended with the alert's window"; return; }
  wait_gone 2 "$2" || fail "the '$2' alert is still up"
  # The window's thread is no longer held by the alert: a shortcut switches the mode.
  xdotool key --window "$win" ctrl+c 2>/dev/null
  wait_title 2 "$win" "$QUORELL_VALUE_TITLE" || fail "ctrl+c no longer switches the mode"
}
# The alert keeps the program modal: the toolkit puts up the main window again, and the program
# goes on once the alert is answered.
destroy_main_under_alert() {
  local alert
  xdotool key --window "$win" ctrl+u 2>/dev/null
  alert=$(wait_window 5 "Using Quorell") || { fail "ctrl+u showed no alert"; return; }
  xdotool windowclose "$win" 2>/dev/null
  sleep 0.3
  kill -0 "$pid" 2>/dev/null || { fail "the program ended with its main window"; return; }
  win=$(wait_window 2) || { fail "no main window after its destruction"; return; }
  xdotool key --window "$alert" Return 2>/dev/null
  wait_gone 2 "Using Quorell" || fail "the alert stayed after Enter"
  xdotool key --window "$win" ctrl+c 2>/dev/null
  wait_title 2 "$win" "$QUORELL_VALUE_TITLE" || fail "ctrl+c no longer switches the mode"
}
destroy_help_alert() { destroy_alert ctrl+u "Using Quorell"; }
destroy_about_alert() { destroy_alert ctrl+a "About Quorell"; }
# xkill cuts the program's connection to the server, as the server's own end would.
xkill_main_window() { window_up && xkill -id "$win" >/dev/null 2>&1; }
# The X server dies under the program, at different moments.
lose_display() { kill -9 "$xvfb_pid"; }
lose_display_idle() { window_up && sleep 0.2 && lose_display; }
lose_display_value_mode() {
  window_up || return
  xdotool key --window "$win" ctrl+c 2>/dev/null
  wait_title 2 "$win" "$QUORELL_VALUE_TITLE" || fail "ctrl+c did not switch the mode"
  lose_display
}
lose_display_with_alert() {
  window_up || return
  xdotool key --window "$win" "$1" 2>/dev/null
  wait_window 5 "$2" >/dev/null || fail "$1 showed no '$2' alert"
  lose_display
}
lose_display_help_alert() { lose_display_with_alert ctrl+u "Using Quorell"; }
lose_display_about_alert() { lose_display_with_alert ctrl+a "About Quorell"; }
lose_display_menu_open() { window_up && open_menu && lose_display; }
lose_display_after_20ms() { sleep 0.02; lose_display; }
lose_display_after_50ms() { sleep 0.05; lose_display; }
lose_display_after_120ms() { sleep 0.12; lose_display; }
lose_display_input_storm() {
  window_up || return
  local storm
  while :; do xdotool key --window "$win" ctrl+c Tab space ctrl+v Down Up 2>/dev/null || break; done &
  storm=$!
  sleep 0.5
  lose_display
  kill "$storm" 2>/dev/null
  wait "$storm" 2>/dev/null
}

# Input is answered at once: a shortcut switches the mode within a second, where a probe that
# held the toolkit's thread took seconds.
answers_input_at_once() {
  xdotool key --window "$win" ctrl+c 2>/dev/null
  wait_title 1 "$win" "$title - Value to colour-code" || fail "ctrl+c did not switch the mode within 1 s"
}
# The endless answer is given up (the peer finds itself hung up on), and input is answered.
endless_line_given_up() {
  for _ in $(seq 40); do
    grep -q "hung up" "$helper_out" && break
    sleep 0.05
  done
  grep -q "hung up" "$helper_out" || fail "the program still reads the endless answer 2 s later"
  answers_input_at_once
}
# The other user's bus is never spoken to (the check of its credentials says nothing).
foreign_bus_unused() {
  answers_input_at_once
  sleep 1
  grep -q "spoken to" "$helper_out" && fail "the program spoke to another user's bus"
  return 0
}

# The signals of a logout, of Ctrl+C and of a closed terminal: the window closes, the socket goes,
# and the program ends by the signal.
send_signal() { window_up && kill "-$1" "$pid"; }
send_term() { send_signal TERM; }
send_int() { send_signal INT; }
send_hup() { send_signal HUP; }
# An alert that waits for its button does not hold the end up.
term_with_help_alert() {
  window_up || return
  xdotool key --window "$win" ctrl+u 2>/dev/null
  wait_window 5 "Using Quorell" >/dev/null || { fail "ctrl+u showed no alert"; return; }
  kill -TERM "$pid"
}
# Both arrive before the program runs again: INT, the lower, first. TERM then comes while the
# quit INT began is under way, and ends the program at once, by TERM.
second_signal() {
  window_up || return
  kill -STOP "$pid"
  kill -INT "$pid"
  kill -TERM "$pid"
  kill -CONT "$pid"
}

# --- the runner ---------------------------------------------------------------------------------
fail() { echo "  FAIL: $*"; case_failed=1; }

# Starts a fault_peer helper and waits until it is in place; `helper_out` is what it prints.
helper() {
  local out=$case_dir/helper.$RANDOM
  helper_out=$out
  "$peer" "$@" >"$out" 2>&1 &
  helpers+=("$!")
  for _ in $(seq 100); do
    grep -q ready "$out" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "helper '$*' not ready: $(cat "$out")"
}

# Waits up to $2 seconds for child $1 to end; sets WAITED to its status. Not in a subshell: only
# this shell can reap its child, and an unreaped child still answers kill -0.
wait_pid() {
  local i state
  for i in $(seq $(($2 * 20))); do
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || true)
    if [ -z "$state" ] || [ "$state" = Z ]; then
      WAITED=0
      wait "$1" 2>/dev/null || WAITED=$?
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# Prints the id of the visible window titled $2 (the main window's title by default) once it is up.
# Waits up to $2 seconds for child $1 to end, without reaping it: the runner still collects its
# status.
ended() {
  local state
  for _ in $(seq $(($2 * 20))); do
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || true)
    [ -z "$state" ] || [ "$state" = Z ] && return 0
    sleep 0.05
  done
  return 1
}

# wait_window SECONDS [TITLE]: the id of the window with that title (the main one's by default).
wait_window() { await_window "^${2:-$title}\$" "$1"; }

# Prints the main window's id once it is up, as wait_window does; fails at once when child $2 has
# ended instead, or after $1 seconds.
wait_window_or_end() {
  local id state
  for _ in $(seq $(($1 * 20))); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    state=$(awk '{print $3}' "/proc/$2/stat" 2>/dev/null || true)
    [ -z "$state" ] || [ "$state" = Z ] && return 1
    sleep 0.05
  done
  return 1
}

# For `exit` cases whose `during` needs the main window: sets $win.
window_up() { win=$(wait_window 5) || { fail "no window within 5 s"; return 1; }; }

wait_gone() { await_no_window "^$2\$" "$1"; }

wait_title() {
  for _ in $(seq $(($1 * 20))); do
    [ "$(xdotool getwindowname "$2" 2>/dev/null)" = "$3" ] && return 0
    sleep 0.05
  done
  return 1
}

# Top-level windows on the screen: an open menu, which has no title, adds to them.
mapped_windows() { xdotool search --onlyvisible --maxdepth 1 --class '' 2>/dev/null | wc -l; }

# Opens the first menu of the main window ($win) with a click on the menu bar.
open_menu() {
  local before after
  before=$(mapped_windows)
  xdotool mousemove --window "$win" 20 10 click 1 2>/dev/null
  for _ in $(seq 40); do
    after=$(mapped_windows)
    [ "$after" -gt "$before" ] && return 0
    sleep 0.05
  done
  fail "a click on the menu bar opened no menu"
  return 1
}

# An X server that, like a desktop's, lets in only clients with its cookie: connecting then
# reads the authority file too.
start_xvfb() {
  local cookie
  cookie=$(mcookie)
  xauth -q -f "$case_dir/server-auth" add :0 . "$cookie" 2>/dev/null
  Xvfb -displayfd 9 -auth "$case_dir/server-auth" -nolisten tcp -noreset -screen 0 1024x768x24 \
    9>"$case_dir/displayfd" >"$case_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export XAUTHORITY=$case_dir/Xauthority
  for _ in $(seq 200); do
    display=$(head -n 1 "$case_dir/displayfd" 2>/dev/null)
    if [ -n "$display" ]; then
      xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie" 2>/dev/null
      return 0
    fi
    sleep 0.05
  done
  echo "  cannot start Xvfb: $(cat "$case_dir/xvfb.log")"
  return 1
}

run_case() {
  local name=$1 prepare=$2 wrapper=$3 during=$4 outcome=$5 want_status=$6 limit=$7 message=$8
  case_failed=0
  helpers=()
  others=()
  leftovers=()
  mounts=()
  case_dir=$(mktemp -d)
  touch "$case_dir/start"
  start_xvfb || return 1
  export DISPLAY=:$display
  export XDG_RUNTIME_DIR=$case_dir/run TMPDIR=$case_dir/tmp
  mkdir -m 700 "$XDG_RUNTIME_DIR" "$TMPDIR"
  channel=$("$peer" path "$signature" "$DISPLAY")
  [ "$prepare" = - ] || "$prepare"

  (
    # Only stdin, stdout and stderr, as from a terminal: limits on descriptors then mean the same
    # under any test driver.
    for fd in $(ls /proc/$BASHPID/fd); do [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done 2>/dev/null
    [ "$wrapper" = - ] || eval "$wrapper"
    exec "$quorell"
  ) 2>"$case_dir/stderr" &
  pid=$!
  win=
  if [ "$outcome" = either ]; then
    if win=$(wait_window_or_end "$limit" "$pid"); then
      outcome=window want_status=0 message=-
    else
      outcome=exit want_status=1
    fi
  fi
  if [ "$outcome" = window ]; then
    if win=$(wait_window "$limit"); then
      [ "$during" = - ] || "$during"
      kill -0 "$pid" 2>/dev/null || fail "the program ended during the case"
      "$close_window" "$win" >/dev/null 2>&1
    else
      fail "no window within $limit s"
    fi
  else
    [ "$during" = - ] || "$during"
  fi
  if wait_pid "$pid" "$limit"; then
    [ "$WAITED" = "$want_status" ] || fail "exit status $WAITED, expected $want_status"
  else
    fail "still running $limit s later"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi

  if [ "$message" = - ]; then
    [ -s "$case_dir/stderr" ] && fail "unexpected stderr: $(cat "$case_dir/stderr")"
  elif ! [ -s "$case_dir/stderr" ]; then
    fail "no message on stderr, expected /$message/"
  elif grep -Evq -- "$message" "$case_dir/stderr"; then
    fail "stderr does not match /$message/: $(cat "$case_dir/stderr")"
  fi

  for other in "${others[@]}"; do
    if kill -0 "$other" 2>/dev/null; then
      fail "a second launch ($other) is left running"
      kill -9 "$other" 2>/dev/null
    fi
    wait "$other" 2>/dev/null
  done
  for h in "${helpers[@]}"; do kill "$h" 2>/dev/null; wait "$h" 2>/dev/null; done
  rm -rf "${leftovers[@]}"
  local left
  # The shared fallback directory may hold other programs' channels: only this display's count.
  local key
  key=$(basename "$channel" .sock)
  key=${key##*-}
  left=$(find "$case_dir" \( -type s -o -name '*.lock' \) 2>/dev/null
         find "/tmp/be-apps-$uid" -newer "$case_dir/start" -name "*$key*" 2>/dev/null)
  [ -z "$left" ] && [ -n "$channel" ] && [ -e "$channel" ] && left=$channel
  [ -n "$left" ] && fail "left behind: $left"

  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m"; done
  chmod -R u+rwx "$case_dir" 2>/dev/null
  rm -rf "$case_dir"
  return "$case_failed"
}

trim() { local v=$1; v=${v#"${v%%[![:space:]]*}"}; echo "${v%"${v##*[![:space:]]}"}"; }

# Why cases that mount cannot run here; nothing when they can.
why_no_mounts() {
  [ "$uid" = 0 ] || { echo "not root"; return; }
  command -v unshare >/dev/null || { echo "no unshare"; return; }
  local out
  out=$(unshare -m --propagation private sh -c \
    'd=$(mktemp -d) && mount -t tmpfs -o size=16k quorell-probe "$d" && umount "$d"; s=$?; rmdir "$d"; exit $s' \
    2>&1) || echo "no private mount namespace: ${out:-refused}"
}

skipped=0
ran=0
while IFS='|' read -r name prepare wrapper during outcome status limit message; do
  name=$(trim "$name")
  prepare=$(trim "$prepare")
  if [ ${#only[@]} -gt 0 ] && ! printf '%s\n' "${only[@]}" | grep -qxF "$name"; then continue; fi
  mounting=not-mounting
  [[ $prepare == mount_* ]] && mounting=mounting
  [ "$group" = all ] || [ "$group" = "$mounting" ] || continue
  if [ -n "$in_namespace" ]; then
    # Started again for this case alone: its mounts are this namespace's.
    run_case "$name" "$prepare" "$(trim "$wrapper")" $(trim "$during") $(trim "$outcome") \
             $(trim "$status") $(trim "$limit") "$(trim "$message")"
    exit $?
  fi
  echo "case: $name"
  skip=
  # A sanitizer's runtime needs address space and descriptors of its own: under limits it fails
  # before, or instead of, the program.
  if [ -n "${QUORELL_SANITIZED:-}" ] && [ "$(trim "$wrapper")" != - ]; then
    skip="resource limits in a sanitized build"
  elif [ "$mounting" = mounting ]; then
    [ -n "${no_mounts+set}" ] || no_mounts=$(why_no_mounts)
    [ -z "$no_mounts" ] || skip="mounts a file system, which it cannot do here: $no_mounts"
  fi
  if [ -n "$skip" ]; then
    echo "  SKIPPED: $skip"
    skipped=$((skipped + 1))
    continue
  fi
  ran=$((ran + 1))
  if [ "$mounting" = mounting ]; then
    unshare -m --propagation private -- \
      bash "$0" --in-mount-namespace "$quorell" "$peer" "$close_window" "$name" </dev/null
  else
    ( run_case "$name" "$prepare" "$(trim "$wrapper")" $(trim "$during") \
               $(trim "$outcome") $(trim "$status") $(trim "$limit") "$(trim "$message")" )
  fi
  if [ $? = 0 ]; then
    echo "  ok"
  else
    failures=$((failures + 1))
  fi
done <<<"$cases"

[ -z "$in_namespace" ] || { echo "  FAIL: no case named '${only[*]}'"; exit 1; }
echo "$failures case(s) failed, $skipped skipped"
[ "$failures" = 0 ] || exit 1
[ $((ran + skipped)) -gt 0 ] || { echo "no case matched: ${only[*]}"; exit 1; }
# Skipped is not passed: a run in which no case ran says so to the test driver.
[ "$ran" -gt 0 ] || exit 77
exit 0
