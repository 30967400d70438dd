#!/usr/bin/env bash
# The real app under Xvfb against the local backend (RAVLOHUB_SMOKE=script): a new user
# signs up, the app ends; the next start is still signed in.
#   account_smoke.sh <ravlohub binary> <repository root>
# The interface's built-in backend address is the local backend's default port.
# RH_SMOKE_KEEP=1 keeps the work folder.
set -euo pipefail

app=$1
root=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"

rh_smoke_work account
rh_smoke_home
export RAVLOHUB_SMOKE=script
rh_smoke_ubsan_suppressions
rh_smoke_backend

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
