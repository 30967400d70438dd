#!/usr/bin/env bash
# Start-up benchmark of the desktop app against a bare WebKitGTK window, side by side:
#   startup_bench.sh <ravlohub> <bare_window> [runs=10]
# Under one Xvfb (started here when DISPLAY is unset), each run starts both programs cold
# (a new process and fresh, empty home, data, cache and runtime folders) and measures:
#   - start to load FINISHED of the main page: from main() as the program reports it, and
#     from the launch as seen here (polled every 5 ms, so a few ms coarse);
#   - RSS, PSS, USS (private pages; /proc/<pid>/smaps_rollup) and the private dirty pages of
#     the program and of WebKit's helper processes, 2 s after the load (PSS moves with
#     whatever else shares the libraries; USS also counts the pages of library code that
#     only this process has read, which stay clean and become shared once another process
#     runs the same code; private dirty is what the process wrote itself);
#   - idle CPU (% of one core) of the three processes together, and of each, over
#     IDLE_SECONDS (default 30) from IDLE_AFTER seconds after the load (default 60: the
#     memory is read at 2 s, and the script engine's one full collection of what the
#     app's start-up left behind, 40-65 ms of the web process's CPU, comes anywhere from 10
#     to 50 s after the load), with the main page left as it comes up. An idle page still has
#     work every 30 s in both programs (WebKit reads the web process's memory map; the
#     app's backend client checks its session), so a window of 30 s holds each once
#     wherever it starts, where a shorter one would hold it in some runs and not others;
#   - the round trip page -> native -> page, 1,000 calls back to back: for the app
#     rh_kv_get over the real bridge (RAVLOHUB_SMOKE=bench), for the bare window a bare
#     script message with reply (--bridge); median and p99 from the native clock (the gap
#     between two calls' arrivals is one whole round trip), and for the app the mean in the
#     page (WebKit's performance.now() is too coarse for single calls).
# Prints one table of medians over the runs.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
rh_bench_setup rh-bench "$0" "$@"

# Every process below $1 (WebKit starts its web process through bubblewrap).
descendants() {
  local p
  for p in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$p"
    descendants "$p"
  done
}

# "rss pss uss dirty" in kB of one process.
memory_of() {
  awk '/^Rss:/ {r = $2} /^Pss:/ {p = $2} /^Private_(Clean|Dirty):/ {u += $2}
       /^Private_Dirty:/ {d = $2}
       END {print r + 0, p + 0, u + 0, d + 0}' /proc/"$1"/smaps_rollup 2>/dev/null ||
    echo "0 0 0 0"
}

# Prints "rss pss uss dirty" in kB for the process itself, then its web process(es), then
# its network process(es).
measure_tree() {
  local root=$1 s w=(0 0 0 0) n=(0 0 0 0) m c k
  read -r -a s < <(memory_of "$root")
  for c in $(descendants "$root"); do
    read -r -a m < <(memory_of "$c")
    for k in 0 1 2 3; do
      case $(cat /proc/"$c"/comm 2>/dev/null) in
        WebKitWebProces*) w[k]=$((w[k] + m[k])) ;;
        WebKitNetworkPr*) n[k]=$((n[k] + m[k])) ;;
      esac
    done
  done
  echo "${s[*]} ${w[*]} ${n[*]}"
}

# CPU time in nanoseconds used so far by a whole process, the threads that have ended
# included (its process CPU clock, as clock_getcpuclockid gives it: clock ticks are 10 ms,
# too coarse for an idle page, and a sum over the live threads drops to less when a thread
# ends in between).
cpu_ns_of() {
  python3 -c 'import sys, time
try:
    print(time.clock_gettime_ns(((~int(sys.argv[1])) << 3) | 2))
except OSError:
    print(0)' "$1"
}

# CPU time used so far, in ns: "total ui web network" for a process, its web process(es),
# its network process(es), and all of its descendants together.
cpu_of_tree() {
  local root=$1 total=0 ui=0 web=0 net=0 c t
  for c in "$root" $(descendants "$root"); do
    t=$(cpu_ns_of "$c")
    total=$((total + t))
    if [ "$c" = "$root" ]; then
      ui=$((ui + t))
    else
      case $(cat /proc/"$c"/comm 2>/dev/null) in
        WebKitWebProces*) web=$((web + t)) ;;
        WebKitNetworkPr*) net=$((net + t)) ;;
      esac
    fi
  done
  echo "$total $ui $web $net"
}

idle_seconds=${IDLE_SECONDS:-30}
idle_after=${IDLE_AFTER:-60}

# One cold run: start, wait for `ready` in its output, read memory, end it.
#   run_one <name> <ready pattern> <loaded pattern> <command...>
run_one() {
  local name=$1 ready=$2 loaded=$3
  shift 3
  local dir=$work/$name.$i
  rh_bench_start "$dir" "$@"
  rh_bench_wait "$dir" "$ready" 0.005 "$loaded"
  rh_bench_require "$dir" "$name" "$ready" "did not get ready"
  sleep 2
  local mem t0 t1 idle
  mem=$(measure_tree "$pid")
  if [ "$idle_after" -gt 2 ]; then sleep $((idle_after - 2)); fi
  t0=$(cpu_of_tree "$pid")
  sleep "$idle_seconds"
  t1=$(cpu_of_tree "$pid")
  # All three together, then the UI, web and network processes each.
  idle=$(awk -v a="$t0" -v b="$t1" -v s="$idle_seconds" \
    'BEGIN {n = split(a, x, " "); split(b, y, " ")
            for (i = 1; i <= n; i++) printf "%s%.3f", (i > 1 ? " " : ""), (y[i] - x[i]) * 100 / 1e9 / s}')
  rh_bench_stop
  local out=$dir/out.log internal
  internal=$(grep -F "$loaded" "$out" | sed -E 's/.* after ([0-9.]+) ms.*/\1/')
  echo "$name $(((loaded_ns - start_ns) / 1000000)) $internal $mem $idle" >>"$work/results"
  if [ "$name" = app ]; then
    grep -F "[RH] smoke: round trip " "$out" | sed -E 's/.*round trip //' >>"$work/roundtrips"
    grep -F "[RH] smoke: native round trip " "$out" | sed -E 's/.*round trip //' >>"$work/native"
  else
    grep -F "[bare] native round trip " "$out" | sed -E 's/.*round trip //' >>"$work/bare_native"
  fi
}

: >"$work/results"
: >"$work/roundtrips"
: >"$work/native"
: >"$work/bare_native"
for i in $(seq "$runs"); do
  run_one bare "[bare] native round trip" "[bare] loaded" "$bare" --bridge
  RAVLOHUB_SMOKE=bench run_one app "[RH] smoke: native round trip" "[RH] smoke: page loaded" "$app"
  echo "run $i of $runs done" >&2
done

# Median of column $2 for rows named $1.
median() {
  awk -v n="$1" -v c="$2" '$1 == n {print $c}' "$work/results" | sort -g |
    awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
mb() { awk -v k="$1" 'BEGIN {printf "%.0f", k / 1024}'; }
json_median() { rh_bench_json_median "$1" "$work/${2:-roundtrips}"; }

row() {
  local label=$1 col=$2 unit=$3
  local b a
  b=$(median bare "$col")
  a=$(median app "$col")
  if [ "$unit" = MB ]; then b=$(mb "$b") a=$(mb "$a"); fi
  printf "| %-44s | %12s | %12s |\n" "$label ($unit)" "$b" "$a"
}

# Sum over the three processes of one memory kind: 0 RSS, 1 PSS, 2 USS, 3 private dirty.
total() {
  local name=$1 kind=$2
  awk -v n="$name" -v k="$kind" '$1 == n {print $(4 + k) + $(8 + k) + $(12 + k)}' \
    "$work/results" | sort -g |
    awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

echo
echo "Start-up of RavloHub against a bare WebKitGTK window: medians of $runs cold runs"
echo "($(nproc) cores, WebKitGTK $(pkg-config --modversion webkitgtk-6.0 2>/dev/null || echo '?'), Xvfb, GSK_RENDERER=cairo, WEBKIT_DISABLE_DMABUF_RENDERER=1)"
echo "(memory read 2 s after the load; idle CPU over ${idle_seconds} s from ${idle_after} s after it)"
echo
printf "| %-44s | %12s | %12s |\n" "measure" "bare window" "RavloHub"
printf "|%s|%s|%s|\n" "----------------------------------------------" "--------------" "--------------"
row "launch to main page load finished" 2 ms
row "main() to main page load finished" 3 ms
col=4
for proc in "UI process" WebKitWebProcess WebKitNetworkProcess; do
  for kind in RSS PSS USS "private dirty"; do
    row "$kind, $proc" "$col" MB
    col=$((col + 1))
  done
done
row "idle CPU, all three" 16 "% of a core"
col=17
for proc in "UI process" WebKitWebProcess WebKitNetworkProcess; do
  row "idle CPU, $proc" "$col" "% of a core"
  col=$((col + 1))
done
k=0
for kind in RSS PSS USS "private dirty"; do
  printf "| %-44s | %12s | %12s |\n" "$kind, all three (MB)" "$(mb "$(total bare $k)")" \
    "$(mb "$(total app $k)")"
  k=$((k + 1))
done
printf "| %-44s | %12s | %12s |\n" "round trip, median (ms)" "$(json_median median_ms bare_native)" \
  "$(json_median median_ms native)"
printf "| %-44s | %12s | %12s |\n" "round trip, p99 (ms)" "$(json_median p99_ms bare_native)" \
  "$(json_median p99_ms native)"
printf "| %-44s | %12s | %12s |\n" "rh_kv_get round trip, mean in the page (ms)" "-" "$(json_median mean_ms)"
