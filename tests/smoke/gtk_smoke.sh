#!/usr/bin/env bash
# Smoke test of the real desktop app under Xvfb:
#   gtk_smoke.sh <ravlohub binary> <expected version>
# Starts the app with RAVLOHUB_SMOKE=1 (see src/shell/gtk/smoke.h) and a launch deep link,
# in private folders. Once the main page has loaded and driven the bridge, a second launch
# hands over another deep link; the app then prints the page's answers and ends. Nothing
# here is timed beyond generous limits that only catch a hang.
set -euo pipefail

app=$1
version=$2

work=$(mktemp -d /tmp/rh-smoke-XXXXXX)
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -- "-$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home" "$work/data" "$work/cache" "$work/run"
chmod 700 "$work/home" "$work/data" "$work/cache" "$work/run"
export HOME=$work/home
export XDG_DATA_HOME=$work/data
export XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/run
export GTK_A11Y=none
# A sanitizer build reports a false vptr error inside WebKit's own teardown (see ubsan.supp).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/ubsan.supp"
export WEBKIT_A11Y_BUS_ADDRESS=
export GSK_RENDERER=cairo
export WEBKIT_DISABLE_DMABUF_RENDERER=1
export RAVLOHUB_SMOKE=1
unset DISPLAY WAYLAND_DISPLAY RAVLOHUB_DEVTOOLS

out=$work/out.log
errlog=$work/err.log
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expect_line() {
  grep -qF -- "$1" "$out" || fail "no line with: $1"
}

# Its own process group, so that a hang can be ended with everything it started.
setsid -w xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  "$app" "ravlohub://post?id=smoke-launch" >"$out" 2>"$errlog" &
app_pid=$!

# The page reports "ready" once it listens for deep links.
for _ in $(seq 600); do
  grep -qF "[RH] smoke: ready" "$out" && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if grep -qF "[RH] smoke: ready" "$out"; then
  # No display needed: the hand-off happens before anything opens one.
  if "$app" "ravlohub://share?url=smoke-handoff" "--not-a-link"; then
    :
  else
    fail "the second launch did not hand its deep link over (exit $?)"
  fi
else
  fail "the page never reported ready"
fi

status=
for _ in $(seq 600); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    set +e
    wait "$app_pid"
    status=$?
    set -e
    break
  fi
  sleep 0.1
done
if [ -z "$status" ]; then
  fail "the app did not end"
elif [ "$status" -ne 0 ]; then
  fail "the app ended with status $status"
fi
app_pid=

expect_line "[RH] smoke: page loaded rhapp://localhost/index.html"
result=$(grep -F "[RH] smoke: result " "$out" || true)
if [ -z "$result" ]; then
  fail "the page gave no result"
else
  for part in \
    '"title":"RavloHub"' \
    '"secure":true' \
    '"subtle":true' \
    '"locked":true' \
    "\"version\":\"$version\"" \
    "\"kv\":\"round trip $version\"" \
    '"unknown":"Command rh_no_such_command not found"' \
    '"noKey":{"err":"call refused: the page does not hold the command key"}' \
    '"wrongKey":{"err":"call refused: the page does not hold the command key"}' \
    '"channel":null' \
    '"launch":["ravlohub://post?id=smoke-launch"]' \
    '"ping":{"echo":{"n":1},"from":"main"}' \
    '"deepLink":["ravlohub://share?url=smoke-handoff"]' \
    '"index":"text/html; charset=utf-8"' \
    '"missing":404'; do
    case $result in
      *"$part"*) ;;
      *) fail "the result lacks $part" ;;
    esac
  done
fi

kv=$XDG_DATA_HOME/com.ravlohub.app/kv/smoke.txt
[ "$(cat "$kv" 2>/dev/null)" = "round trip $version" ] || fail "$kv does not hold the page's value"
[ -f "$XDG_DATA_HOME/com.ravlohub.app/webkit/data/cookies.sqlite" ] ||
  fail "WebKit's data is not under the app's data folder"
[ ! -e "$HOME/.local/share/webkitgtk" ] || fail "WebKit wrote to the shared ~/.local/share/webkitgtk"
[ "$(stat -c %a "$XDG_RUNTIME_DIR/com.ravlohub.app")" = 700 ] || fail "the socket folder is not 0700"
[ "$(stat -c %a "$XDG_RUNTIME_DIR/com.ravlohub.app/deep-link.sock")" = 600 ] ||
  fail "the socket is not 0600"
# The per-run key (64 hex digits) must never reach a log.
if grep -qE '[0-9a-f]{64}' "$out" "$errlog"; then fail "a log holds something like the command key"; fi

if [ "$failures" -ne 0 ]; then
  echo "--- stdout"
  cat "$out"
  echo "--- stderr"
  cat "$errlog"
  exit 1
fi
echo "smoke test passed"
