#!/usr/bin/env bash
# A private accessibility world for one test: an X server of its own, a session bus, the
# accessibility bus (its registry starts on demand), a private HOME and runtime directory; then
# the client command runs in it. The client starts the program under test itself (it decides the
# order, the restarts and the scale). Every process started here ends when this script ends.
#
# Usage: run_with_a11y.sh [--timeout SECONDS] [--screen WxHxD] [--needs FILE] [--sole NAME]
#                         [--no-a11y-bus] -- COMMAND [ARGS...]
# COMMAND gets DISPLAY, DBUS_SESSION_BUS_ADDRESS, HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME,
# XDG_DATA_HOME, XDG_CACHE_HOME and A11Y_WORLD (a scratch directory removed at the end).
# Its exit status is the script's; 124 means the time limit ran out, 77 that there is nothing to
# test here: a file named by --needs (the accessibility module) is not there, or a process named
# by --sole runs already and no namespace can hide it (below).
# --no-a11y-bus leaves the accessibility bus out: COMMAND starts it (at-spi-bus-launcher), ends
# it or never starts it, for the tests of a program without a bus, or whose bus comes late or dies.
# --sole NAME says that COMMAND starts a program NAME that refuses to run beside another process
# of that name and user (the screen reader, "orca").
#
# The script runs everything but the X server in a PID namespace of its own where it can: the
# screen reader refuses to start while another process of the same user is called "orca", and
# the namespace hides every other one, the other tests' and the user's own screen reader alike,
# which is never stopped, replaced or spoken to. When the namespace's first process ends the
# kernel ends every process left in it, so nothing outlives a killed test. The namespace comes,
# in this order of trying: as root, with a fresh /proc mounted over the old one; without root, in
# a user namespace of its own where root is the user (where the kernel allows it; never inside a
# chroot); as root inside a chroot, whose root is no mount point, with the fresh /proc mounted in
# a mount namespace of its own by this script. The X server stays outside: its lock file in /tmp
# holds its PID, which other servers check against their own PID namespace before they take a
# display over.
set -euo pipefail

limit=240
screen=1280x1024x24
sole=
a11y_bus=1
while [ $# -gt 0 ]; do
  case $1 in
    --timeout) limit=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --needs)
      [ -e "$2" ] || { echo "run_with_a11y: skipped: $2 is not built" >&2; exit 77; }
      shift 2 ;;
    --sole) sole=$2; shift 2 ;;
    --no-a11y-bus) a11y_bus=; shift ;;
    --) shift; break ;;
    *) echo "run_with_a11y: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: run_with_a11y.sh [OPTIONS] -- COMMAND..." >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
self=$here/$(basename "$0")

say() { echo "run_with_a11y: $*" >&2; }

# Ends the processes in pids (TERM, then KILL after 3 s), newest first.
pids=()
stop_all() {
  local i p
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  for _ in $(seq 30); do
    local alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  pids=()
}

# ---- stage 2, inside the namespace: buses, then the client ---------------------------------
if [ "${A11Y_RUNNER_STAGE:-}" = inner ]; then
  unset A11Y_RUNNER_STAGE
  world=$A11Y_WORLD
  if [ -n "${A11Y_RUNNER_PROC:-}" ]; then
    # This namespace's own /proc, over a private copy of the old mount, so that the new mount
    # is not passed back to the mount it was copied from.
    unset A11Y_RUNNER_PROC
    mount --make-rprivate /proc && mount -t proc proc /proc ||
      { say "cannot mount a /proc of the namespace's own"; exit 1; }
  fi
  trap 'stop_all' EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT

  # The session bus, on a socket in the private runtime directory.
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
    </dev/null >"$world/dbus.log" 2>&1 &
  pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/bus" ] && break; sleep 0.05; done
  [ -S "$XDG_RUNTIME_DIR/bus" ] || { say "the session bus did not start:"; cat "$world/dbus.log" >&2; exit 1; }

  # The accessibility bus; it announces itself on the root window and on the session bus.
  if [ -n "$A11Y_RUNNER_BUS" ]; then
    /usr/libexec/at-spi-bus-launcher --launch-immediately </dev/null >"$world/at-spi.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
      xprop -root AT_SPI_BUS 2>/dev/null | grep -q '= "' && break
      sleep 0.05
    done
    if ! xprop -root AT_SPI_BUS 2>/dev/null | grep -q '= "'; then
      say "the accessibility bus did not announce itself (AT_SPI_BUS) within 5 s:"
      cat "$world/at-spi.log" >&2
      exit 1
    fi
  fi
  unset A11Y_RUNNER_BUS

  set +e
  timeout --kill-after=5 "$A11Y_CLIENT_LIMIT" "$@" </dev/null
  status=$?
  set -e
  [ "$status" = 124 ] && say "the client ran out of its ${A11Y_CLIENT_LIMIT} s"
  exit "$status"
fi

# ---- stage 1: the private directories and the X server -------------------------------------
world=$(mktemp -d "${TMPDIR:-/tmp}/a11y-world.XXXXXX")
xvfb_pid=
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  [ -n "${inner_pid:-}" ] && kill -TERM "$inner_pid" 2>/dev/null && wait "$inner_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && pids=("$xvfb_pid") && stop_all
  rm -rf "$world"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

export HOME=$world/home XDG_RUNTIME_DIR=$world/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export A11Y_WORLD=$world
# No dconf here: GSettings keeps its values in memory instead of warning about it.
export GSETTINGS_BACKEND=memory
export LANG=C.UTF-8
# The clients leave no compiled copies of themselves in the source tree.
export PYTHONDONTWRITEBYTECODE=1
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS NO_AT_BRIDGE SESSION_MANAGER WAYLAND_DISPLAY

# Xvfb chooses a free display itself and writes its number once it accepts connections. It ends
# with this script even if the script is killed (the parent-death signal).
set +e
exec {display_fd}>"$world/display"
setpriv --pdeathsig KILL Xvfb -displayfd "$display_fd" -nolisten tcp -noreset \
  -screen 0 "$screen" </dev/null >"$world/xvfb.log" 2>&1 &
xvfb_pid=$!
exec {display_fd}>&-
set -e
for _ in $(seq 200); do
  [ -s "$world/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
[ -s "$world/display" ] || { say "Xvfb did not start within 10 s:"; cat "$world/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$world/display")

export A11Y_RUNNER_STAGE=inner A11Y_CLIENT_LIMIT=$limit A11Y_RUNNER_BUS=$a11y_bus
# The first way to a PID namespace that works here (see the top).
namespace=()
if [ "$(id -u)" = 0 ] && unshare --pid --fork --kill-child --mount-proc true 2>/dev/null; then
  namespace=(unshare --pid --fork --kill-child --mount-proc)
elif unshare --user --map-root-user --pid --fork --kill-child --mount-proc true 2>/dev/null; then
  namespace=(unshare --user --map-root-user --pid --fork --kill-child --mount-proc)
elif [ "$(id -u)" = 0 ] && unshare --pid --fork --kill-child --mount --propagation unchanged \
       sh -c 'mount --make-rprivate /proc && mount -t proc proc /proc' 2>/dev/null; then
  namespace=(env A11Y_RUNNER_PROC=1 unshare --pid --fork --kill-child --mount
             --propagation unchanged)
fi
if [ ${#namespace[@]} -gt 0 ]; then
  "${namespace[@]}" bash "$self" -- "$@" </dev/null &
else
  if [ "$(id -u)" = 0 ]; then
    why="the kernel refuses one to root here"
  else
    why="not root, and the kernel gives no user namespace here"
  fi
  if [ -n "$sole" ] && pgrep -u "$(id -u)" -x "$sole" >/dev/null; then
    say "skipped: another '$sole' of this user runs (process $(pgrep -u "$(id -u)" -x "$sole" |
      paste -sd, -)), and no PID namespace can hide it ($why); '$sole' would refuse to start"
    exit 77
  fi
  say "no PID namespace ($why): the processes run beside the others"
  bash "$self" -- "$@" </dev/null &
fi
inner_pid=$!
set +e
wait "$inner_pid"
status=$?
set -e
inner_pid=
exit "$status"
