#!/usr/bin/env bash
# The real app under Xvfb against the local backend (RAVLOHUB_SMOKE=script): a new user
# signs up, the app ends; the next start is still signed in.
#   account_smoke.sh <ravlohub binary> <repository root>
# The interface's built-in backend address is the local backend's default port.
set -euo pipefail

app=$1
root=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/rh-account-smoke-XXXXXX)
backend_pid=
cleanup() {
  if [ -n "$backend_pid" ]; then kill -- "-$backend_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home" "$work/data" "$work/cache" "$work/run" "$work/backend"
chmod 700 "$work/home" "$work/data" "$work/cache" "$work/run"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/run
export GTK_A11Y=none WEBKIT_A11Y_BUS_ADDRESS= GSK_RENDERER=cairo WEBKIT_DISABLE_DMABUF_RENDERER=1
# A sanitizer build reports a false vptr error inside WebKit's own teardown (see ubsan.supp).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/ubsan.supp"
export RAVLOHUB_SMOKE=script LANG=en_US.UTF-8
unset DISPLAY WAYLAND_DISPLAY RAVLOHUB_DEVTOOLS LC_ALL LC_MESSAGES LANGUAGE

port=54321
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "port $port is taken: cannot start the local backend there"
  exit 1
fi
# Its own process group, so that it ends with everything npm started.
(cd "$root/backend" && RH_BACKEND_PORT=$port RH_BACKEND_DATA=$work/backend \
  exec setsid npm start --silent) >"$work/backend.log" 2>&1 &
backend_pid=$!
for _ in $(seq 300); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

run() {
  cat "$here/ui/helpers.js" "$here/ui/$1.js" >"$work/$1.js"
  RAVLOHUB_SMOKE_SCRIPT=$work/$1.js timeout 120 xvfb-run -a \
    -s "-screen 0 1024x768x24 -nolisten tcp" "$app" >"$work/$1.out" 2>"$work/$1.err" || true
  grep -F "[RH] smoke: result" "$work/$1.out" || grep -F "[RH] smoke:" "$work/$1.out" || true
}

failures=0
first=$(run sign_up)
case $first in *'"signedUp":true'*) ;; *) echo "FAIL: sign-up: $first"; failures=1 ;; esac
second=$(run signed_in)
case $second in *'"page":"feed","email":true'*) ;; *) echo "FAIL: next start: $second"; failures=1 ;; esac
if [ "$failures" -ne 0 ]; then
  tail -20 "$work/backend.log"
  exit 1
fi
echo "account smoke test passed"
