#!/usr/bin/env bash
# The window as fontconfig's own start-up draws it and as the program's faster set-up draws it:
# pixel for pixel the same, with the system's configuration and with a user's configuration that
# turns antialiasing off (given both ways fontconfig reads one), whose text then has no grey.
# Usage: font_setup_pixels.sh QUORELL SCREENSHOT_DIR      (needs DISPLAY, xdotool and ImageMagick)
set -euo pipefail
quorell=$1
screens=$2
mkdir -p "$screens"
failures=0
pid=
work=$(mktemp -d)
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
  true
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# A runtime directory of its own, so that no other Quorell takes the launches over, a
# configuration home of its own, so that only the configurations below apply, and a cache folder
# of its own (the font cache has a test of its own: font_cache_pixels.sh).
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/empty-config XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
export LC_ALL=C.UTF-8

# A user's fonts.conf: the system's rules, then antialiasing off for every font.
no_antialias='<match target="font"><edit name="antialias" mode="assign"><bool>false</bool></edit></match>'
mkdir -p "$work/xdg-config/fontconfig"
echo "<?xml version=\"1.0\"?><fontconfig>$no_antialias</fontconfig>" \
  >"$work/xdg-config/fontconfig/fonts.conf"
echo "<?xml version=\"1.0\"?><fontconfig><include>/etc/fonts/fonts.conf</include>$no_antialias</fontconfig>" \
  >"$work/file.conf"

# shot, same, differing, text_colours
source "$(dirname "$0")/screens.sh"

shot system-plain QUORELL_PLAIN_FONTCONFIG=1
shot system
same system-plain system
for way in xdg file; do
  if [ "$way" = xdg ]; then setting=XDG_CONFIG_HOME=$work/xdg-config; else setting=FONTCONFIG_FILE=$work/file.conf; fi
  shot "no-antialias-$way-plain" QUORELL_PLAIN_FONTCONFIG=1 "$setting"
  shot "no-antialias-$way" "$setting"
  same "no-antialias-$way-plain" "no-antialias-$way"
  n=$(differing system "no-antialias-$way")
  [ "$n" != 0 ] || fail "turning antialiasing off ($way) changed no pixel"
  colours=$(text_colours "no-antialias-$way")
  [ "$colours" = 2 ] || fail "no-antialias-$way: text has $colours colours, expected 2 (no grey)"
done
colours=$(text_colours system)
[ "$colours" -gt 2 ] || fail "system: antialiased text has only $colours colours"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); screenshots in $screens"
  exit 1
fi
echo "font set-up pixels: all passed"
