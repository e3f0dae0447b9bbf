# Sourced by the scripts that drive the program's windows with xdotool (a display is needed).
# Each asks every 50 ms, for at most SECONDS (default 5).

# await_window PATTERN [SECONDS]: prints the id of the first visible window whose name matches
# PATTERN (xdotool's regular expression: anchor it to match a whole title); fails when none came.
await_window() {
  local id _
  for _ in $(seq $((${2:-5} * 20))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.05
  done
  return 1
}

# await_no_window PATTERN [SECONDS]: returns once no visible window's name matches PATTERN; fails
# when one still does.
await_no_window() {
  local _
  for _ in $(seq $((${2:-5} * 20))); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  return 1
}
