#!/usr/bin/env bash
# The bridge round trip alone, without the start-up and memory measures of startup_bench.sh:
#   bridge_bench.sh <ravlohub> <bare_window> [runs=10]
# Each run starts three programs cold, one after the other, under one Xvfb, waits for their
# round-trip lines and ends them:
#   bare     the bare window (--bridge): a bare script message with reply from an empty page;
#   app      the app (RAVLOHUB_SMOKE=bench): 1,000 rh_kv_get calls over the real bridge;
#   in_page  the app (RAVLOHUB_SMOKE=bench-bare): the bare message's loop in the app's own
#            page and process, so that app / in_page is the bridge's own share of a round
#            trip and in_page / bare what the app's page and process add to WebKit's part.
# Prints every run's figures and the medians over the runs of the per-run median and p99
# (native clock, ms).
# With BENCH_CPUS set (a taskset list, e.g. "6,7") every program and its helper processes
# run on those cores only: the scheduler's placement of the two processes that hand each
# message back and forth otherwise moves the figures by a third from run to run.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
rh_bench_setup rh-bridge-bench "$0" "$@"

# run_one <name> <line prefix> <command...>: appends the JSON after the prefix to $work/<name>.
run_one() {
  local name=$1 prefix=$2
  shift 2
  local dir=$work/$name.$i
  rh_bench_start "$dir" ${BENCH_CPUS:+taskset -c "$BENCH_CPUS"} "$@"
  rh_bench_wait "$dir" "$prefix" 0.01
  rh_bench_stop
  rh_bench_require "$dir" "$name" "$prefix" "gave no round trip"
  grep -F "$prefix" "$dir/out.log" | sed -E "s/.*round trip //" >>"$work/$name"
}

for i in $(seq "$runs"); do
  run_one bare "[bare] native round trip" "$bare" --bridge
  RAVLOHUB_SMOKE=bench run_one app "[RH] smoke: native round trip" "$app"
  RAVLOHUB_SMOKE=bench-bare run_one in_page "[RH] smoke: bare message round trip" "$app"
  printf "run %d: bare %s app %s in_page %s\n" "$i" "$(tail -n 1 "$work/bare")" \
    "$(tail -n 1 "$work/app")" "$(tail -n 1 "$work/in_page")" >&2
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
for m in median_ms p99_ms; do
  b=$(rh_bench_json_median "$m" "$work/bare")
  a=$(rh_bench_json_median "$m" "$work/app")
  p=$(rh_bench_json_median "$m" "$work/in_page")
  printf "%-10s bare %s  app %s  ratio %s  in_page %s  app/in_page %s  in_page/bare %s\n" \
    "$m" "$b" "$a" "$(ratio "$a" "$b")" "$p" "$(ratio "$a" "$p")" "$(ratio "$p" "$b")"
done
