# shellcheck shell=bash
# Sourced by the click benchmarks: where no DISPLAY is given, an X server of their own (Xvfb,
# as the tests run it), its pid in own_server for the caller's cleanup to end. Starts nothing else.
# Usage: own_display WORK_DIR
own_display() {
  own_server=
  [ -n "${DISPLAY:-}" ] && return 0
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 3>"$1/display" >/dev/null 2>&1 &
  own_server=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n 1 "$1/display")"
}
