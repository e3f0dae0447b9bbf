#!/usr/bin/env bash
# The Debian package as packagers judge it, once `make package` has built it into build/:
# - lintian --pedantic finds no error and no warning;
# - the packaged manual page formats without a warning at 80 columns;
# - a second build of the same commit, elsewhere and under other conditions, gives the very same
#   bytes (on a difference diffoscope shows where);
# - piuparts installs, removes and purges it in a fresh Debian 12 root.
# As root (apt-get, piuparts' chroot), with the network for apt and piuparts' base system.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "$(id -u)" = 0 ] || { echo "package checks: need root (apt-get, piuparts)"; exit 1; }

install_missing() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
install_missing lintian piuparts faketime

version=$(dpkg-parsechangelog -S Version)
version=${version#*:} # file names carry no epoch
arch=$(dpkg --print-architecture)
debs=("quorell_${version}_${arch}.deb" "quorell-dbgsym_${version}_${arch}.deb")
changes=build/quorell_${version}_${arch}.changes
for f in "${debs[@]/#/build/}" "$changes"; do
  [ -f "$f" ] || { echo "package checks: $f is missing; run make package first"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorell-package.XXXXXX")
# --one-file-system: never into anything piuparts might have left mounted in its chroot.
trap 'rm -rf --one-file-system "$work"' EXIT

echo "package checks: lintian --pedantic"
# Exit status 2 when a tag at a level given to --fail-on was found, 1 when lintian itself failed.
if ! lintian --pedantic --info --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  echo "package checks: lintian reports errors or warnings"
  exit 1
fi
cat "$work/lintian.log"
echo "package checks: lintian: no errors, no warnings"

echo "package checks: the packaged manual page"
dpkg-deb -x "build/${debs[0]}" "$work/unpacked"
bash tests/install/check_manual_page.sh "$work/unpacked/usr/share/man/man1/quorell.1.gz"

# The second build differs from the first as reproducible-builds' checks vary theirs: another
# path (of another length), a clock 398 days ahead, another time zone, locale, umask, host name
# and number of jobs. Its tree is the commit itself, with file times of an old checkout, earlier
# than the changelog's; and it skips the tests (nocheck), which must not change the package.
echo "package checks: a second build of the same commit, elsewhere and later"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "package checks: note: the checkout has uncommitted changes, which the first build had"
fi
src=$work/another/checkout/of/quorell
mkdir -p "$src"
git archive HEAD | tar -C "$src" -x
find "$src" -exec touch --no-dereference --date='2000-01-01 00:00:00 UTC' {} +
before=$(cd "$src" && find . -path ./build -prune -o -print | sort)
# Half the jobs of the first build (JOBS, as `make package` takes it; else all processors).
jobs=$(("${JOBS:-$(nproc)}" / 2))
[ "$jobs" -ge 1 ] || jobs=1
started=$SECONDS
# man-db's sandbox refuses libfaketime's semaphore: the manual page's test runs without it here.
if ! unshare --uts sh -c '
    hostname quorell-second-build && cd "$1" && umask 0002 &&
    MAN_DISABLE_SECCOMP=1 TZ=Etc/GMT-14 LC_ALL=C DEB_BUILD_OPTIONS=nocheck \
      faketime -f +398d make package JOBS="$2"' sh "$src" "$jobs" \
    </dev/null >"$work/second-build.log" 2>&1; then
  tail -n 60 "$work/second-build.log"
  echo "package checks: the second build failed"
  exit 1
fi
echo "package checks: second build in $((SECONDS - started)) s"
after=$(cd "$src" && find . -path ./build -prune -o -print | sort)
if [ "$before" != "$after" ]; then
  echo "package checks: make package left files in the source tree:"
  diff <(echo "$before") <(echo "$after") || true
  exit 1
fi
(cd build && sha256sum "${debs[@]}")
(cd "$src/build" && sha256sum "${debs[@]}")
differ=0
for deb in "${debs[@]}"; do
  if ! cmp "build/$deb" "$src/build/$deb"; then
    differ=1
    install_missing diffoscope-minimal
    diffoscope --text - "build/$deb" "$src/build/$deb" | head -n 200 || true
  fi
done
[ "$differ" = 0 ] || { echo "package checks: the two builds differ"; exit 1; }
echo "package checks: the two builds are byte for byte the same"

echo "package checks: piuparts in a fresh Debian 12 root"
started=$SECONDS
if ! piuparts --distribution=bookworm --tmpdir="$work" "build/${debs[0]}" \
  </dev/null >"$work/piuparts.log" 2>&1; then
  tail -n 80 "$work/piuparts.log"
  echo "package checks: piuparts failed"
  exit 1
fi
grep -E 'INFO: (PASS|FAIL)' "$work/piuparts.log"
echo "package checks: piuparts passed in $((SECONDS - started)) s"
