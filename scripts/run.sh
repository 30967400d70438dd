#!/usr/bin/env bash
# Builds the app (interface included) and starts it, with the local backend beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRH_BUILD_TESTS=OFF >/dev/null
cmake --build build/app -j"$(nproc)"
# The local backend runs beside the app and stops when the app exits.
(cd backend && exec node --import tsx src/main.ts) &
backend_pid=$!
trap 'kill "$backend_pid" 2>/dev/null || true' EXIT
# The app needs the backend answering before it starts. A first start sets up the database
# in an empty data folder, which can take half a minute on a busy machine: wait for the
# backend's health answer as long as it takes, unless the backend itself gives up.
health="http://127.0.0.1:${RH_BACKEND_PORT:-54321}/auth/v1/health"
key=${RH_BACKEND_KEY:-sb_publishable_LOCAL-DEVELOPMENT-ONLY-not-a-real-key}
said=
until curl -fsS -o /dev/null --max-time 2 -H "apikey: $key" "$health" 2>/dev/null; do
  if ! kill -0 "$backend_pid" 2>/dev/null; then
    status=0
    wait "$backend_pid" || status=$?
    echo "run.sh: the local backend did not start (exit status $status; its messages are above)." >&2
    echo "run.sh: not starting the app without it." >&2
    exit 1
  fi
  if [ -z "$said" ]; then
    echo "run.sh: waiting for the local backend to answer at $health (a first start sets up its database)..."
    said=1
  fi
  sleep 0.2
done
[ -z "$said" ] || echo "run.sh: the local backend is up."
build/app/ravlohub "$@"
