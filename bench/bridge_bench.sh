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

app=$(realpath "$1")
bare=$(realpath "$2")
runs=${3:-10}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$app" "$bare" "$runs"
fi

export GTK_A11Y=none
export WEBKIT_A11Y_BUS_ADDRESS=
export GSK_RENDERER=cairo
export WEBKIT_DISABLE_DMABUF_RENDERER=1
unset RAVLOHUB_DEVTOOLS

work=$(mktemp -d /tmp/rh-bridge-bench-XXXXXX)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -- "-$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# run_one <name> <line prefix> <command...>: appends the JSON after the prefix to $work/<name>.
run_one() {
  local name=$1 prefix=$2
  shift 2
  local dir=$work/$name.$i
  mkdir -p "$dir"/{home,data,cache,run}
  chmod 700 "$dir"/{home,data,cache,run}
  HOME=$dir/home XDG_DATA_HOME=$dir/data XDG_CACHE_HOME=$dir/cache XDG_RUNTIME_DIR=$dir/run \
    setsid ${BENCH_CPUS:+taskset -c "$BENCH_CPUS"} "$@" >"$dir/out.log" 2>"$dir/err.log" &
  pid=$!
  for _ in $(seq 6000); do
    grep -qF "$prefix" "$dir/out.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  kill -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  if ! grep -qF "$prefix" "$dir/out.log"; then
    echo "$name gave no round trip; its output:" >&2
    cat "$dir/out.log" "$dir/err.log" >&2
    exit 1
  fi
  grep -F "$prefix" "$dir/out.log" | sed -E "s/.*round trip //" >>"$work/$name"
}

for i in $(seq "$runs"); do
  run_one bare "[bare] native round trip" "$bare" --bridge
  RAVLOHUB_SMOKE=bench run_one app "[RH] smoke: native round trip" "$app"
  printf "run %d: bare %s app %s\n" "$i" "$(tail -n 1 "$work/bare")" "$(tail -n 1 "$work/app")" >&2
done

median_of() {
  sed -E "s/.*\"$1\":([0-9.eE+-]+).*/\1/" "$work/$2" | sort -g |
    awk '{v[NR] = $1} END {if (NR % 2) printf "%.3f", v[(NR + 1) / 2]; else printf "%.3f", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

for m in median_ms p99_ms; do
  b=$(median_of "$m" bare)
  a=$(median_of "$m" app)
  printf "%-10s bare %s  app %s  ratio %s\n" "$m" "$b" "$a" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", a / b}')"
done
