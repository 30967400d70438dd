# shellcheck shell=bash
# The set-up the smoke tests of the real app share; sourced by login_smoke.sh, feed_smoke.sh,
# instagram_smoke.sh and account_smoke.sh, which set `root` (the repository) and `here` (this folder) first.
# The functions keep their state in the sourcing script's variables: `work`, and the ids
# `app_pid`, `backend_pid` and `fixture_pid` of what it started, which the clean-up ends.
# shellcheck disable=SC2154  # root and here come from the sourcing script

# rh_smoke_isolate <name> <script> <args...>: runs the script again, with the same
# arguments, in a network namespace of its own, unless it already runs in one. Nothing the
# app or a page does can then leave the machine: a setting missed would send a request to a
# real site, which fails at once instead. As root the namespace must be available; otherwise
# a user namespace maps us to root inside, and without one the test is skipped.
rh_smoke_isolate() {
  local name=$1 script=$2 refused
  shift 2
  if [ "${RH_SMOKE_ISOLATED:-}" = 1 ]; then return 0; fi
  if ! command -v unshare >/dev/null; then
    echo "FAIL: unshare (util-linux) is missing: the check cannot isolate the network"
    exit 1
  fi
  if [ "$(id -u)" -eq 0 ]; then
    if ! refused=$(unshare --net true 2>&1); then
      echo "FAIL: no network namespace even as root: $refused"
      exit 1
    fi
    RH_SMOKE_ISOLATED=1 exec unshare --net -- bash "$script" "$@"
  fi
  if unshare -rn true 2>/dev/null; then
    RH_SMOKE_ISOLATED=1 exec unshare -rn -- bash "$script" "$@"
  fi
  echo "SKIP: $name smoke test: no network namespace (not root, and user namespaces are off)"
  exit 0
}

# Inside a network namespace of the test's own: loopback up, and nothing else there to reach.
# Proxies would be useless in the namespace; a loopback address must not go through one.
rh_smoke_loopback_only() {
  if ! command -v ip >/dev/null; then
    echo "FAIL: ip (iproute2) is missing: cannot bring loopback up in the namespace"
    exit 1
  fi
  ip link set lo up
  local others
  others=$(ip -o link show | awk -F': ' '$2 != "lo" {print $2}')
  if [ -n "$others" ]; then
    echo "FAIL: the namespace has interfaces besides loopback: $others"
    exit 1
  fi
  unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
}

# rh_smoke_work <name>: a new work folder /tmp/rh-<name>-smoke-XXXXXX in `work`, removed at
# exit (kept with RH_SMOKE_KEEP=1) after what the test started there has been ended.
rh_smoke_work() {
  work=$(mktemp -d "/tmp/rh-$1-smoke-XXXXXX")
  app_pid=
  backend_pid=
  fixture_pid=
  trap rh_smoke_cleanup EXIT
}

rh_smoke_cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$backend_pid" ]; then kill -- "-$backend_pid" 2>/dev/null || true; fi
  if [ -n "$fixture_pid" ]; then kill "$fixture_pid" 2>/dev/null || true; fi
  if [ -n "${RH_SMOKE_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}

# A new home with its own XDG folders under `work`, and the environment WebKit needs to run
# under Xvfb: no accessibility bus, software drawing, no display of the caller's.
rh_smoke_home() {
  mkdir -p "$work/home" "$work/data" "$work/cache" "$work/run" "$work/backend"
  chmod 700 "$work/home" "$work/data" "$work/cache" "$work/run"
  export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
  export XDG_RUNTIME_DIR=$work/run
  export GTK_A11Y=none WEBKIT_A11Y_BUS_ADDRESS='' GSK_RENDERER=cairo WEBKIT_DISABLE_DMABUF_RENDERER=1
  export LANG=en_US.UTF-8
  unset DISPLAY WAYLAND_DISPLAY RAVLOHUB_DEVTOOLS LC_ALL LC_MESSAGES LANGUAGE
}

# A sanitizer build reports a false vptr error inside WebKit's own teardown (see ubsan.supp).
rh_smoke_ubsan_suppressions() {
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$here/ubsan.supp"
}

# rh_smoke_fixture_server <routes file> [option...]: tests/fixtures/server.py over http and
# https, its routes read from the file (none at first), its certificates in $work/certs;
# the options go to the server as they are. Its ports end up in $work/fixture.json, its
# request log in $work/requests.jsonl.
rh_smoke_fixture_server() {
  local routes=$1
  shift
  echo '[]' >"$routes"
  python3 "$root/tests/fixtures/server.py" --routes "$routes" \
    --port-file "$work/fixture.json" --log "$work/requests.jsonl" \
    --https --cert-dir "$work/certs" "$@" 2>"$work/fixture.err" &
  fixture_pid=$!
  for _ in $(seq 300); do
    [ -s "$work/fixture.json" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/fixture.json" ]; then
    echo "FAIL: the fixture server did not start"
    cat "$work/fixture.err"
    exit 1
  fi
}

# rh_smoke_backend [NAME=value...]: the local backend on the interface's default port, with
# its data in $work/backend and the settings given, in a process group of its own so that
# the clean-up ends everything npm started. Waits until the port answers.
# shellcheck disable=SC2120  # the settings are optional
rh_smoke_backend() {
  local port=54321
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "port $port is taken: cannot start the local backend there"
    exit 1
  fi
  (cd "$root/backend" && exec env RH_BACKEND_PORT=$port RH_BACKEND_DATA="$work/backend" "$@" \
    setsid npm start --silent) >"$work/backend.log" 2>&1 &
  backend_pid=$!
  for _ in $(seq 600); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
}
