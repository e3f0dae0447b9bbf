#!/usr/bin/env bash
# The lock rules checked by the compiler: everything (program, module, tests) built with clang,
# its thread-safety analysis on for the project's own targets and every warning an error, in a
# build folder of its own (build-tsa). Exits non-zero on any warning. JOBS, as for make, caps the
# parallel compiles.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then sudo=(); else sudo=(sudo -n); fi
  install=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq
           --no-install-recommends clang)
  "${install[@]}" || { "${sudo[@]}" apt-get update -qq && "${install[@]}"; }
fi

cmake -S . -B build-tsa -DCMAKE_CXX_COMPILER=clang++ -DQUORELL_THREAD_SAFETY=ON \
      -DQUORELL_WERROR=ON -DQUORELL_TESTS=ON -DQUORELL_BENCH=OFF >/dev/null
# -Werror covers the project's targets; anything else that warns fails the stage too.
log=$(mktemp "${TMPDIR:-/tmp}/quorell-tsa.XXXXXX")
trap 'rm -f "$log"' EXIT
cmake --build build-tsa -j "${JOBS:-$(nproc)}" 2>&1 | tee "$log"
if grep -q 'warning:' "$log"; then
  echo "thread safety: the clang build warned"
  exit 1
fi
echo "thread safety: clean"
