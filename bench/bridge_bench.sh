#!/usr/bin/env bash
# The bridge round trip alone, without the start-up and memory measures of startup_bench.sh:
#   bridge_bench.sh <ravlohub> <bare_window> [runs=10]
# Each run starts the bare window (--bridge: a bare script message with reply) and then the
# app (RAVLOHUB_SMOKE=bench: 1,000 rh_kv_get calls over the real bridge) cold, under one
# Xvfb, waits for their round-trip lines and ends them. Prints every run's figures and the
# medians over the runs of the per-run median and p99 (native clock, ms).
# With BENCH_CPUS set (a taskset list, e.g. "6,7") both programs and their helper processes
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
  printf "run %d: bare %s app %s\n" "$i" "$(tail -n 1 "$work/bare")" "$(tail -n 1 "$work/app")" >&2
done

for m in median_ms p99_ms; do
  b=$(rh_bench_json_median "$m" "$work/bare")
  a=$(rh_bench_json_median "$m" "$work/app")
  printf "%-10s bare %s  app %s  ratio %s\n" "$m" "$b" "$a" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", a / b}')"
done
