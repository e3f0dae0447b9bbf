#!/usr/bin/env bash
# Runs a command on an X server of its own whose desktop asks for a scale: the X resource
# Xft.dpi set as desktops set it, or none. The command sees DISPLAY and QUORELL_TEST_SCALE.
# Usage: with_scale.sh SET_RESOURCES DPI|none EXPECTED_SCALE COMMAND...
set -euo pipefail
set_resources=$1 dpi=$2 expected=$3
shift 3
number_file=$(mktemp)
Xvfb -displayfd 3 -noreset -screen 0 1600x1200x24 3>"$number_file" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$number_file"' EXIT
for _ in $(seq 200); do [ -s "$number_file" ] && break; sleep 0.05; done
[ -s "$number_file" ] || { echo "no X server"; exit 1; }
export DISPLAY=":$(head -n 1 "$number_file")"
if [ "$dpi" != none ]; then "$set_resources" "Xft.dpi: $dpi"; fi
export QUORELL_TEST_SCALE=$expected
"$@"
