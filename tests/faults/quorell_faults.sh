#!/usr/bin/env bash
# Makes faults happen to the built program and checks that it comes through them soundly: it goes
# on, or it ends within its limit with the expected status and message, and leaves no process,
# socket or lock file behind. Each case runs on an X server of its own, with runtime and temporary
# directories of its own, so a case can kill its server without touching anything else.
# Usage: quorell_faults.sh QUORELL FAULT_PEER CLOSE_WINDOW [CASE-NAME...]
#        (needs Xvfb, xauth and xdotool; DISPLAY is not used; QUORELL_SANITIZED=1 skips the cases
#        that lower resource limits)
set -uo pipefail
quorell=$1
peer=$2
close_window=$3
shift 3
only=("$@")

# The signature the program launches under: it keys the single-launch channel.
signature=application/x-vnd.Be-Quorell
title="Quorell 2.1"

# The cases. Columns, separated by '|':
#   name     what the case shows, unique; a command-line argument selects cases by name.
#   prepare  shell function run before the start, in the case's environment (DISPLAY, XDG_RUNTIME_DIR
#            and TMPDIR set, `channel` = the channel's socket path); it may export variables for the
#            program, change the directories and start helpers with `helper`. '-' for none.
#   wrapper  shell words run in the program's subshell just before it starts (limits such as
#            `ulimit -v 20000`). '-' for none.
#   during   shell function run while the program runs: once its window is up for `window`, at once
#            after the start for `exit`. It acts on the program ($pid, $win, $xvfb_pid) and calls
#            `fail` for what it finds wrong. '-' for none.
#   outcome  window: the window must come up within the limit and stay through `during`; the runner
#                    then closes it as a window manager would.
#            exit:   the program must end by itself within the limit.
#   status   the exit status the program must end with.
#   limit    seconds for each wait: the window to come up, the program to end.
#   message  extended regular expression that every line the program writes on stderr must match,
#            with at least one such line; '-' when stderr must stay empty. Last, so that it may
#            contain '|'.
cases=$(cat <<'TABLE'
plain start, second launch hands over | -                | -               | second_launch_hands_over | window | 0 | 5  | -
same display written unix:N.0          | -                | -               | second_launch_unix_form  | window | 0 | 5  | -
silent clients do not freeze the loop  | -                | -               | silent_clients           | window | 0 | 5  | -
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
TABLE
)

failures=0
uid=$(id -u)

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
dir_at_lock() { mkdir "$channel.lock"; leftovers+=("$channel.lock"); }
no_display() { DISPLAY=:$((display + 1000)); }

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
# Connections that never say a word must not hold up a real launch behind them.
silent_clients() {
  helper silent-clients "$channel" 3
  second_launch_hands_over
}

# --- the runner ---------------------------------------------------------------------------------
fail() { echo "  FAIL: $*"; case_failed=1; }

# Starts a fault_peer helper and waits until it is in place.
helper() {
  local out=$case_dir/helper.$RANDOM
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
      wait "$1" || WAITED=$?
      return 0
    fi
    sleep 0.05
  done
  return 1
}

wait_window() {
  local i id
  for i in $(seq $(($1 * 20))); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.05
  done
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
  chmod -R u+rwx "$case_dir" 2>/dev/null
  rm -rf "$case_dir"
  return "$case_failed"
}

trim() { local v=$1; v=${v#"${v%%[![:space:]]*}"}; echo "${v%"${v##*[![:space:]]}"}"; }
while IFS='|' read -r name prepare wrapper during outcome status limit message; do
  name=$(trim "$name")
  if [ ${#only[@]} -gt 0 ] && ! printf '%s\n' "${only[@]}" | grep -qxF "$name"; then continue; fi
  echo "case: $name"
  # A sanitizer's runtime needs address space and descriptors of its own: under limits it fails
  # before, or instead of, the program.
  if [ -n "${QUORELL_SANITIZED:-}" ] && [ "$(trim "$wrapper")" != - ]; then
    echo "  skipped: resource limits in a sanitized build"
    continue
  fi
  if ( run_case "$name" $(trim "$prepare") "$(trim "$wrapper")" $(trim "$during") \
                $(trim "$outcome") $(trim "$status") $(trim "$limit") "$(trim "$message")" ); then
    echo "  ok"
  else
    failures=$((failures + 1))
  fi
done <<<"$cases"

echo "$failures case(s) failed"
[ "$failures" = 0 ]
