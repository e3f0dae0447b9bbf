# Shared by the start-up pixel tests (sourced): photographs the program's window and compares
# photographs. Needs DISPLAY, xdotool and ImageMagick, and the caller's `quorell`, `screens`,
# `pid` and `fail`.

# shot NAME [VAR=VALUE...]: starts the program with these variables, waits until its window has
# stopped changing, saves it as NAME.png and ends the program.
shot() {
  local name=$1
  shift
  env "$@" "$quorell" &
  pid=$!
  local id=
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.05
  done
  if [ -z "$id" ]; then
    fail "$name: no window"
  else
    local previous=
    for _ in $(seq 20); do
      sleep 0.1
      import -window "$id" "$screens/$name.png" 2>/dev/null || continue
      local sum
      sum=$(md5sum <"$screens/$name.png")
      [ "$sum" = "$previous" ] && break
      previous=$sum
    done
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
differing() { compare -metric AE "$screens/$1.png" "$screens/$2.png" null: 2>&1 || true; }
same() {
  local n
  n=$(differing "$1" "$2")
  [ "$n" = 0 ] || fail "$1 and $2 differ in $n pixels"
}
# Colours in the text "Band" above the first list: two without antialiasing (ink and panel).
text_colours() { convert "$screens/$1.png" -crop 30x14+10+22 +repage -format %k info:; }
