#!/usr/bin/env bash
# Builds the app (interface included) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRH_BUILD_TESTS=OFF >/dev/null
cmake --build build/app -j"$(nproc)"
exec build/app/ravlohub "$@"
