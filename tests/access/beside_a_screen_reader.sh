#!/usr/bin/env bash
# The accessibility harness beside a screen reader of the user's own: a process called "orca" (a
# copy of sleep, never a real one) runs outside, and inside the harness's world no such process
# may be seen, or the test's own Orca would refuse to start. As the user running this and, when
# that is root, as an unprivileged user too (the user namespace's way). The decoy is left as it
# was found: running, until this script ends it.
# Usage: beside_a_screen_reader.sh RUN_WITH_A11Y
set -euo pipefail
runner=$1
work=$(mktemp -d)
chmod 755 "$work"
decoys=()
trap 'kill "${decoys[@]}" 2>/dev/null; rm -rf "$work"' EXIT
cp "$(command -v sleep)" "$work/orca"
# A copy that any user can read, wherever the checkout is (a root-only home in a chroot).
cp "$runner" "$work/run_with_a11y.sh"
runner=$work/run_with_a11y.sh
failures=0 passes=0

# check USER-COMMAND-PREFIX...: a decoy and the harness, both run through the prefix.
check() {
  local who=$1
  shift
  "$@" "$work/orca" 600 &
  decoys+=($!)
  for _ in $(seq 50); do pgrep -x orca -u "$("$@" id -u)" >/dev/null && break; sleep 0.05; done
  local status=0
  "$@" bash "$runner" --timeout 30 --sole orca -- sh -c '! pgrep -l -x orca' || status=$?
  case $status in
    0) echo "ok: $who: the other orca is hidden"; passes=$((passes + 1)) ;;
    77) echo "skipped: $who: no namespace here, and the harness says so" ;;
    *) echo "FAIL: $who: the world sees the other orca (status $status)"; failures=$((failures + 1)) ;;
  esac
}

check "$(id -un)" env
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  check nobody setpriv --reuid=nobody --regid=nogroup --clear-groups
fi
[ "$failures" = 0 ] || exit 1
[ "$passes" -gt 0 ] || exit 77  # nowhere a namespace: nothing shown but the harness's word
