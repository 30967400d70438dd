#!/usr/bin/env bash
# The real app under Xvfb boots the interface (RAVLOHUB_SMOKE=script, see
# src/shell/gtk/smoke.h), twice with the same private folders:
#   1. nothing stored: dark look, the browser's language (German here); the settings dialog
#      switches to the light look and Slovak, hiding the ad slots while it is open;
#   2. the stored look and language are back at the next start.
#   ui_smoke.sh <ravlohub binary>
set -euo pipefail

app=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/rh-ui-smoke-XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/home" "$work/data" "$work/cache" "$work/run"
chmod 700 "$work/home" "$work/data" "$work/cache" "$work/run"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/run
export GTK_A11Y=none WEBKIT_A11Y_BUS_ADDRESS= GSK_RENDERER=cairo WEBKIT_DISABLE_DMABUF_RENDERER=1
# A sanitizer build reports a false vptr error inside WebKit's own teardown (see ubsan.supp).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/ubsan.supp"
export RAVLOHUB_SMOKE=script
unset DISPLAY WAYLAND_DISPLAY RAVLOHUB_DEVTOOLS LC_ALL LC_MESSAGES LANGUAGE
# The browser's language comes from the environment.
export LANG=de_DE.UTF-8

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run <name>: starts the app with tests/smoke/ui/<name>.js and prints its output lines.
run() {
  local script=$work/$1.js out=$work/$1.out
  cat "$here/ui/helpers.js" "$here/ui/$1.js" >"$script"
  if ! RAVLOHUB_SMOKE_SCRIPT=$script timeout 120 xvfb-run -a \
    -s "-screen 0 1024x768x24 -nolisten tcp" "$app" >"$out" 2>"$work/$1.err"; then
    fail "$1: the app ended with an error"
    cat "$work/$1.err"
  fi
  grep -F "[RH] smoke:" "$out" || true
}

expect() {
  local where=$1 text=$2 part
  shift 2
  for part in "$@"; do
    case $text in
      *"$part"*) ;;
      *) fail "$where lacks $part" ;;
    esac
  done
}

first=$(run first_start)
expect "the first start" "$first" \
  '"page":"start"' \
  '"themeAtLoad":"dark"' \
  '"settingsLabel":"Einstellungen"' \
  '"headings":["Einstellungen",' \
  '"themeAfter":"light"' \
  '"storedTheme":"light"' \
  '"titleAfter":"Nastavenia"' \
  '"storedLanguage":"sk"' \
  '"settingsLabelAfter":"Nastavenia"'
# While the settings dialog is open the ad slots are hidden, then shown again.
calls=$(grep -F "[RH] smoke: call plugin:ad-slots|ad_set_ads_hidden" <<<"$first" |
  sed -E 's/.*ad_set_ads_hidden //' | tr '\n' ' ')
case $calls in
  *'{"hidden":true} {"hidden":false} ') ;;
  *) fail "the ad slots were not hidden and shown around the dialog: $calls" ;;
esac

second=$(run second_start)
expect "the second start" "$second" \
  '"themeAtLoad":"light"' \
  '"settingsLabel":"Nastavenia"' \
  '"storedLanguage":"sk"'

if [ "$failures" -ne 0 ]; then
  printf "%s\n" "$first" "$second"
  echo "$failures check(s) failed"
  exit 1
fi
echo "interface smoke test passed"
