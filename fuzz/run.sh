#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for SECONDS seconds
# (default 10), seeded from the test fixtures and fuzz/seeds/; prints one line per target
# with its seconds, executions and crashes. Exits non-zero when a target crashed; the
# crashing inputs are kept in build/fuzz/findings/ for a regression case in the unit tests.
#   fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
seconds=${1:-10}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RH_FUZZ_BUILD:-$root/build/fuzz}
cxx=${RH_FUZZ_CXX:-clang++-14}
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRH_BUILD_FUZZ=ON -DRH_BUILD_GTK=OFF -DRH_BUILD_TESTS=OFF &&
  cmake --build "$build" -j"${RH_FUZZ_JOBS:-$(nproc)}" --target rh_fuzz_targets; } >"$build/build.log" 2>&1; then
  tail -40 "$build/build.log" >&2
  echo "fuzz/run.sh: the build failed (whole log: $build/build.log)" >&2
  exit 1
fi

fixtures=$root/tests/fixtures
seeds() {  # the seed folders of a target
  case $1 in
    text) echo "$fixtures/og $fixtures/pinterest $fixtures/google_news $fixtures/podcast" ;;
    bluesky) echo "$fixtures/bluesky" ;;
    pinterest) echo "$fixtures/pinterest" ;;
    google_news) echo "$fixtures/google_news" ;;
    youtube) echo "$fixtures/youtube" ;;
    facebook) echo "$fixtures/facebook" ;;
    podcast) echo "$fixtures/podcast" ;;
    link_preview) echo "$fixtures/og" ;;
    instagram) echo "$root/fuzz/seeds/instagram $fixtures/instagram_view" ;;
    *) echo "$root/fuzz/seeds/$1" ;;
  esac
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzz}")
  done
fi

findings=$build/findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
printf '%-14s %8s %12s %8s\n' target seconds execs crashes
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  # shellcheck disable=SC2046
  "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
    -max_len=262144 -timeout=20 -artifact_prefix="$findings/$t-" "$work/$t" $(seeds "$t") \
    >"$work/$t.log" 2>&1 || true
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -1)
  crashes=$(find "$findings" -maxdepth 1 -name "$t-*" -newer "$work/$t" | wc -l)
  printf '%-14s %8s %12s %8s\n' "$t" "$seconds" "${execs:-?}" "$crashes"
  if [ "$crashes" -ne 0 ] || [ -z "$execs" ]; then
    failed=1
    grep -m1 -A12 'ERROR:\|==ERROR\|runtime error' "$work/$t.log" >&2 || tail -20 "$work/$t.log" >&2
  fi
done
exit "$failed"
