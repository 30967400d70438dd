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
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/${RH_BACKEND_PORT:-54321}") 2>/dev/null && break
  sleep 0.1
done
build/app/ravlohub "$@"
