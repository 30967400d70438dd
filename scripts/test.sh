#!/usr/bin/env bash
# Runs every test: the native tests (built with AddressSanitizer and UBSan), the smoke test
# of the real app under Xvfb, the interface's tests, the local backend's tests and a short
# run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DRH_SANITIZE=ON >/dev/null
cmake --build build/test -j"$(nproc)"
(cd build/test && ctest --output-on-failure -j"$(nproc)" --timeout 300)
(cd ui && npm test --silent)
(cd backend && npm test --silent)
# A short fuzzing budget per target (RH_FUZZ_SECONDS, default 10).
fuzz/run.sh "${RH_FUZZ_SECONDS:-10}"
