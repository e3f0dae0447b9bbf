#!/usr/bin/env bash
# Instructions of a key in a list and of a mode switch while a screen reader runs, counted by
# callgrind per thread of the program: Orca (speaking into a null audio driver) in a private
# accessibility world of its own (tests/access/run_with_a11y.sh), the program under callgrind
# beside openbox. Counters are zeroed before each key (or switch) and dumped once the reader has
# said what it says of it; each round prints the main thread's instructions (the toolkit's: it
# reads the keys, draws and describes the window), the part of them spent publishing the tree,
# and the instructions of all threads; then the medians.
# Usage: reader_callgrind.sh QUORELL [KEYS] [SWITCHES]     (defaults 6 and 4; needs valgrind)
# READER_DEBUG=0: Orca without its debug log (see reader_callgrind.py).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
quorell=$(realpath "$1")
exec bash "$here/../../tests/access/run_with_a11y.sh" --timeout 900 --sole orca -- \
  /usr/bin/python3 "$here/reader_callgrind.py" "$quorell" "${2:-6}" "${3:-4}"
