# shellcheck shell=bash
# The set-up the benchmarks of the real app share; sourced by startup_bench.sh and
# bridge_bench.sh. Both start the bare window and the app one after the other, cold, under
# one Xvfb, and wait for a line of their output.
# The functions keep their state in the sourcing script's variables: `app`, `bare`, `runs`,
# `work`, and `pid`, the process group of the program running now, which the clean-up ends;
# rh_bench_start also sets `start_ns`, rh_bench_wait `loaded_ns`.

# rh_bench_setup <work name> <script> <ravlohub> <bare_window> [runs=10]: reads the
# benchmark's arguments into `app`, `bare` and `runs`; runs the script again with them under
# an Xvfb of its own unless there is a display; sets the environment WebKit needs under Xvfb
# (no accessibility bus, software drawing, no developer tools); and makes a new work folder
# /tmp/<work name>-XXXXXX in `work`, removed at exit after the program still running, if
# any, has been ended.
rh_bench_setup() {
  local name=$1 script=$2
  app=$(realpath "$3")
  bare=$(realpath "$4")
  runs=${5:-10}
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$script" "$app" "$bare" "$runs"
  fi

  export GTK_A11Y=none
  export WEBKIT_A11Y_BUS_ADDRESS=
  export GSK_RENDERER=cairo
  export WEBKIT_DISABLE_DMABUF_RENDERER=1
  unset RAVLOHUB_DEVTOOLS

  work=$(mktemp -d "/tmp/$name-XXXXXX")
  pid=
  trap rh_bench_cleanup EXIT
}

rh_bench_cleanup() {
  if [ -n "$pid" ]; then kill -- "-$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

# rh_bench_start <dir> <command...>: starts the command in a process group of its own (`pid`)
# with new, empty home, data, cache and runtime folders under <dir>, its output in
# <dir>/out.log and <dir>/err.log. `start_ns` is the launch time (ns since the epoch).
rh_bench_start() {
  local dir=$1
  shift
  mkdir -p "$dir"/{home,data,cache,run}
  chmod 700 "$dir"/{home,data,cache,run}
  # shellcheck disable=SC2034  # read by the sourcing script
  start_ns=$(date +%s%N)
  HOME=$dir/home XDG_DATA_HOME=$dir/data XDG_CACHE_HOME=$dir/cache XDG_RUNTIME_DIR=$dir/run \
    setsid "$@" >"$dir/out.log" 2>"$dir/err.log" &
  pid=$!
}

# rh_bench_wait <dir> <ready line> <poll interval, s> [loaded line]: reads <dir>/out.log of
# the program started last until the ready line is there or the program has ended (at most
# 6,000 times). With a loaded line, `loaded_ns` is when it was first seen (empty if never).
rh_bench_wait() {
  local out=$1/out.log ready=$2 poll=$3 loaded=${4:-}
  loaded_ns=
  for _ in $(seq 6000); do
    if [ -n "$loaded" ] && [ -z "$loaded_ns" ] && grep -qF "$loaded" "$out"; then
      loaded_ns=$(date +%s%N)
    fi
    grep -qF "$ready" "$out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep "$poll"
  done
  # The loaded line can arrive between the two reads above (for the bare window both are
  # one line): it arrived just now.
  if [ -n "$loaded" ] && [ -z "$loaded_ns" ] && grep -qF "$loaded" "$out"; then
    loaded_ns=$(date +%s%N)
  fi
}

# rh_bench_require <dir> <name> <line> <failure>: unless the line is in <dir>/out.log, prints
# "<name> <failure>" and the program's output, and ends the benchmark.
rh_bench_require() {
  local dir=$1
  if ! grep -qF "$3" "$dir/out.log"; then
    echo "$2 $4; its output:" >&2
    cat "$dir/out.log" "$dir/err.log" >&2
    exit 1
  fi
}

# Ends the program started last, with whatever it started.
rh_bench_stop() {
  kill -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

# rh_bench_json_median <key> <file>: the median, to three decimals, of the number after
# "<key>": on the file's lines.
rh_bench_json_median() {
  sed -E "s/.*\"$1\":([0-9.eE+-]+).*/\1/" "$2" | sort -g |
    awk '{v[NR] = $1} END {if (NR % 2) printf "%.3f", v[(NR + 1) / 2]; else printf "%.3f", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
