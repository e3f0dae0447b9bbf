#!/usr/bin/env bash
# The font cache draws what fontconfig would: the window from the cache is pixel for pixel the one
# fontconfig's own start-up draws, a change of the user's fonts.conf shows at the very next start,
# and a cache that is not to be trusted (another version's, damaged, not the user's own) is not
# used. To see which was drawn, a cache is forged (with a true header) to draw without
# antialiasing: a start that used it shows text with no grey.
# Usage: font_cache_pixels.sh QUORELL SCREENSHOT_DIR CASE   (needs DISPLAY, xdotool, ImageMagick)
#   CASE: used | config-change | rejected | other-owner | folders
set -euo pipefail
quorell=$1
screens=$2/$3
case=$3
here=$(dirname "$0")
mkdir -p "$screens"
failures=0
pid=
work=$(mktemp -d)
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  chmod -R u+rwX "$work" 2>/dev/null
  rm -rf "$work"
  true
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$here/screens.sh"
source "$here/../windows.sh"

# A home, configuration and cache of the test's own; a runtime directory of its own, so that no
# other Quorell takes the launches over.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/run LC_ALL=C.UTF-8
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
cache=$XDG_CACHE_HOME/quorell/fonts-$(basename "$quorell")

# The start after the last one wrote its cache (shortly after its first drawing).
written() {
  for _ in $(seq 40); do [ -s "$cache" ] && return 0; sleep 0.05; done
  fail "$1: no cache was written"
  return 1
}
antialiased() {
  local colours
  colours=$(text_colours "$1")
  [ "$colours" -gt 2 ] || fail "$1: text has $colours colours, expected antialiasing"
}
not_antialiased() {
  local colours
  colours=$(text_colours "$1")
  [ "$colours" = 2 ] || fail "$1: text has $colours colours, expected 2 (no antialiasing)"
}
# The user's own, owner-only: the file, and the folder it is in.
owner_only() {
  local mode
  mode=$(stat -c '%u %a' "$cache")
  [ "$mode" = "$(id -u) 600" ] || fail "$1: cache file is '$mode', expected '$(id -u) 600'"
  mode=$(stat -c '%u %a' "$(dirname "$cache")")
  [ "$mode" = "$(id -u) 700" ] || fail "$1: cache folder is '$mode', expected '$(id -u) 700'"
}

# about NAME [VAR=VALUE...]: as shot, of the about alert (Ctrl+A), whose badge's bold face is
# not one the window draws in.
about() {
  local name=$1
  shift
  env "$@" "$quorell" &
  pid=$!
  local id= alert=
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] && sleep 0.3 && xdotool key --window "$id" ctrl+a
  alert=$(await_window "About Quorell") || true
  if [ -z "$alert" ]; then
    fail "$name: no about alert"
  else
    sleep 0.5
    import -window "$alert" "$screens/$name.png" 2>/dev/null || fail "$name: no screenshot"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

# The system's drawing as fontconfig's own start-up gives it, a first start that writes the cache,
# and a copy of that cache forged to draw without antialiasing, checked to be used.
start_with_cache() {
  shot system-plain QUORELL_PLAIN_FONTCONFIG=1
  rm -rf "$XDG_CACHE_HOME"
  shot cold
  same system-plain cold
  written cold || return 0
  cp "$cache" "$work/valid"
  cp "$cache" "$work/forged"
  python3 "$here/forge_font_cache.py" "$work/forged" no-antialias
  cp "$work/forged" "$cache"
  shot forged
  not_antialiased forged
}

case $case in
used)
  start_with_cache
  owner_only cold
  cp "$work/valid" "$cache"
  shot warm
  same system-plain warm
  cmp -s "$cache" "$work/valid" || fail "warm: a start that could use the cache wrote it again"
  # A face the cache does not hold, after a first drawing from the cache: fontconfig is set up
  # then, and its answer kept too.
  about about-plain QUORELL_PLAIN_FONTCONFIG=1
  about about-warm
  same about-plain about-warm
  cmp -s "$cache" "$work/valid" && fail "about-warm: the new face's answer was not kept"
  about about-cached
  same about-plain about-cached
  # Fontconfig left to itself: the cache is neither read nor written.
  cp "$work/forged" "$cache"
  shot forged-plain QUORELL_PLAIN_FONTCONFIG=1
  same system-plain forged-plain
  cmp -s "$cache" "$work/forged" || fail "forged-plain: the cache was written"
  ;;
config-change)
  # The user's fonts.conf appears (antialiasing off), then is written over in place (another
  # family preferred): each at the very next start, as fontconfig draws it.
  start_with_cache
  cp "$work/valid" "$cache"
  user_conf=$XDG_CONFIG_HOME/fontconfig/fonts.conf
  mkdir -p "$(dirname "$user_conf")"
  cat >"$user_conf" <<'CONF'
<?xml version="1.0"?><fontconfig><match target="font"><edit name="antialias" mode="assign"><bool>false</bool></edit></match></fontconfig>
CONF
  shot no-antialias
  shot no-antialias-plain QUORELL_PLAIN_FONTCONFIG=1
  same no-antialias-plain no-antialias
  not_antialiased no-antialias
  shot no-antialias-again
  same no-antialias-plain no-antialias-again
  cat >"$user_conf" <<'CONF'
<?xml version="1.0"?><fontconfig><match target="pattern"><test name="family"><string>DejaVu Sans</string></test><edit name="family" mode="prepend" binding="strong"><string>DejaVu Serif</string></edit></match></fontconfig>
CONF
  shot serif
  shot serif-plain QUORELL_PLAIN_FONTCONFIG=1
  same serif-plain serif
  antialiased serif
  n=$(differing system-plain serif)
  [ "$n" != 0 ] || fail "preferring another family changed no pixel"
  shot serif-again
  same serif-plain serif-again
  # And gone again: the system's drawing.
  rm -r "$XDG_CONFIG_HOME/fontconfig"
  shot system-again
  same system-plain system-again
  ;;
rejected)
  # Each cache below would draw without antialiasing if it were used; none may be.
  start_with_cache
  for damage in other-version truncated garbage checksum group-writable link; do
    rm -f "$cache"
    cp "$work/forged" "$cache"
    case $damage in
    other-version) python3 "$here/forge_font_cache.py" "$cache" other-version ;;
    truncated) truncate -s $(($(stat -c %s "$cache") / 2)) "$cache" ;;
    garbage) head -c 20000 /dev/urandom >"$cache" ;;
    checksum) printf 'X' | dd of="$cache" bs=1 seek=200 conv=notrunc status=none ;;
    group-writable) chmod 620 "$cache" ;;
    link) mv "$cache" "$work/elsewhere" && ln -s "$work/elsewhere" "$cache" ;;
    esac
    cp -P "$cache" "$work/damaged"
    shot "$damage"
    same system-plain "$damage"
    antialiased "$damage"
    # Written again from fontconfig's answers.
    if [ -L "$cache" ] || cmp -s "$cache" "$work/damaged"; then
      fail "$damage: the cache was not written again"
    else
      owner_only "$damage"
    fi
  done
  ;;
other-owner)
  [ "$(id -u)" = 0 ] || { echo "SKIP: only root can give a file to another user"; exit 77; }
  start_with_cache
  other=$(id -u nobody)
  chown nobody "$work/forged"
  cp -p "$work/forged" "$cache"
  shot file-of-another
  same system-plain file-of-another
  antialiased file-of-another
  [ "$(stat -c %u "$cache")" = "$(id -u)" ] || fail "file-of-another: not written again"
  # A folder of another user's is neither read nor written.
  cp "$work/forged" "$cache"
  chown nobody "$cache"
  chown nobody "$(dirname "$cache")"
  shot folder-of-another
  same system-plain folder-of-another
  antialiased folder-of-another
  [ "$(stat -c %u "$cache")" = "$other" ] || fail "folder-of-another: the cache was written"
  ;;
folders)
  # A cache folder that cannot be made: fontconfig as always.
  shot system-plain QUORELL_PLAIN_FONTCONFIG=1
  touch "$work/a-file"
  shot unmakeable XDG_CACHE_HOME="$work/a-file/cache"
  same system-plain unmakeable
  # One that is missing is made, owner-only, with the cache in it.
  shot missing
  same system-plain missing
  written missing && owner_only missing
  # A read-only one: nothing is written into it, and the cache in it is used (as root, whom
  # modes do not stop, a read-only mount in a mount namespace of the program's own).
  folder=$(dirname "$cache")
  cp "$cache" "$work/valid"
  rm -f "$cache"
  if [ "$(id -u)" = 0 ]; then
    unshare --mount true 2>/dev/null || { echo "SKIP: no mount namespace for a read-only folder"; exit 77; }
    printf '#!/usr/bin/env bash\nexec unshare --mount bash -c %q bash %q %q "$@"\n' \
      'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' \
      "$folder" "$quorell" >"$work/read-only"
  else
    chmod 500 "$folder"
    printf '#!/usr/bin/env bash\nexec %q "$@"\n' "$quorell" >"$work/read-only"
  fi
  chmod +x "$work/read-only"
  real=$quorell
  quorell=$work/read-only
  shot read-only-empty
  same system-plain read-only-empty
  [ ! -e "$cache" ] || fail "read-only-empty: a cache was written into a read-only folder"
  chmod u+w "$folder"
  cp "$work/valid" "$cache"
  python3 "$here/forge_font_cache.py" "$cache" no-antialias
  [ "$(id -u)" = 0 ] || chmod 500 "$folder"
  shot read-only-forged
  not_antialiased read-only-forged
  quorell=$real
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); screenshots in $screens"
  exit 1
fi
echo "font cache pixels ($case): all passed"
