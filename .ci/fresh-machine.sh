#!/usr/bin/env bash
# The README's two commands on a new machine: a minimal Debian 12 root (apt and make only) made
# with mmdebstrap, the committed checkout copied in, then `make test`, `make package` and
# `make run` run inside it through chroot, as root and without a display. It does not test uncommitted changes (the copy
# is `git archive HEAD`), and it needs root on the host and the network for apt.
#
# Everything it mounts is unmounted and the root removed on every exit, failure included; the
# root is never deleted while anything is still mounted beneath it.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "$(id -u)" = 0 ] || { echo "fresh machine: needs root (mmdebstrap, mount, chroot)"; exit 1; }
if ! command -v mmdebstrap >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quorell-fresh.XXXXXX")
# /proc/self/mounts escapes blanks and backslashes; a plain path keeps the mount check exact.
case $work in
  *[[:space:]\\]*) rmdir "$work"; echo "fresh machine: choose a TMPDIR without blanks"; exit 1 ;;
esac
root=$work/root
mounted=() # mount points inside $root, in the order they were made

# Mount points at or below the root that the kernel still knows.
mounts_under_root() {
  awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/self/mounts
}

# Processes left inside the chroot (a test's X server after a failure) keep its mounts busy.
stop_chroot_processes() {
  local signal p pids
  for signal in TERM KILL; do
    pids=()
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && pids+=("${p#/proc/}")
    done
    [ ${#pids[@]} -eq 0 ] && return 0
    kill -s "$signal" "${pids[@]}" 2>/dev/null || true
    sleep 1
  done
}

clean_up() {
  local status=$? i left
  trap - EXIT INT TERM
  [ -d "$root" ] && stop_chroot_processes
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" ||
      echo "fresh machine: could not unmount ${mounted[i]}"
  done
  left=$(mounts_under_root)
  if [ -n "$left" ]; then
    echo "fresh machine: still mounted, so $work is left in place:"
    echo "$left"
    exit 1
  fi
  # --one-file-system as a second guard: it never descends into another file system.
  rm -rf --one-file-system "$work"
  exit "$status"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

started=$SECONDS
echo "fresh machine: making a minimal Debian 12 root"
# No mirror given: mmdebstrap writes its default sources for the release, updates and security
# included. Its log goes to a file and is shown only when it fails.
if ! mmdebstrap --variant=apt --include=make,ca-certificates bookworm "$work/root.tar" \
  </dev/null >"$work/mmdebstrap.log" 2>&1; then
  cat "$work/mmdebstrap.log"
  exit 1
fi
mkdir "$root"
tar -C "$root" -xf "$work/root.tar"
rm "$work/root.tar"

mkdir "$root/root/quorell"
git archive HEAD | tar -C "$root/root/quorell" -x

# /dev/pts is a file system of its own, which a bind of /dev leaves out: without it no terminal
# can be opened (the accessibility tests read the screen reader's log from one).
for fs in proc sys dev dev/pts; do
  mount --bind "/$fs" "$root/$fs"
  mounted+=("$root/$fs")
  # A slave mount sends no unmount back to the host's own /proc, /sys or /dev.
  mount --make-rslave "$root/$fs"
done

in_root() {
  local env=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root)
  [ -n "${CI+set}" ] && env+=("CI=$CI")
  chroot "$root" /usr/bin/env -i "${env[@]}" /bin/sh -c "cd /root/quorell && $1" </dev/null
}

echo "fresh machine: make test"
in_root "make test"

# The package's tools and Build-Depends come from make package itself: dpkg-buildpackage stops
# on the first one missing here.
echo "fresh machine: make package"
in_root "make package"
in_root 'ls build/quorell_*.deb'

echo "fresh machine: make run without a display"
set +e
run_output=$(in_root "make run" 2>&1)
run_status=$?
set -e
echo "$run_output"
if [ "$run_status" -eq 0 ]; then
  echo "fresh machine: make run succeeded without a display; it must fail"
  exit 1
fi
if ! grep -q "there is no display to show it on" <<<"$run_output"; then
  echo "fresh machine: make run failed (status $run_status) without its no-display message"
  exit 1
fi
echo "fresh machine: both commands behaved in $((SECONDS - started)) s"
