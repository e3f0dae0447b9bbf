#!/usr/bin/env bash
# A long soak of the input storm that CI runs for a minute: a million random clicks, pointer moves
# and keys over the window and its menus (about half an hour at the storm's 500 a second), on an X
# server of its own, then the same checks (the program is alive, a second start hands over, it
# closes with status 0).
# Usage: bash bench/input_soak.sh INPUT_STORM QUORELL [EVENTS] [SEED]
#   e.g. bash bench/input_soak.sh build/tests/faults/input_storm build/app/quorell
set -euo pipefail
storm=$1
quorell=$2
events=${3:-1000000}
seed=${4:-$(date +%s)}
echo "input soak: $events events, seed $seed"
start=$(date +%s)
status=0
"$storm" "$quorell" --events "$events" --seed "$seed" || status=$?
echo "input soak: $(( $(date +%s) - start )) s, exit status $status (seed $seed)"
exit "$status"
