#!/usr/bin/env bash
# The main window on the networks' sites, in the real app under Xvfb (RAVLOHUB_SMOKE=steps),
# against loopback HTTPS fixture sites standing in for Facebook, Instagram, YouTube and
# Google's sign-in page (hosts set by the settings file, the test CA trusted through
# extraCaFile):
#   login_smoke.sh <ravlohub binary> <repository root> sites
#     a new user signs up; "otvor_prihlasenie" sends the window to each network's site: the
#     curtain covers it, the page cleaner's bar appears, the site reaches no other command,
#     the curtain lifts once the feed is on screen, and the bar's way back returns to the
#     app's own page, signed in as before. The local backend hands out a signed page script
#     that the app must not run (it trusts only the key built into it).
#   login_smoke.sh <ravlohub binary> <repository root> race
#     a site's page calls the store as fast as it can while it navigates to the app's own
#     page: not one of its calls may be accepted.
# RH_SMOKE_KEEP=1 keeps the work folder.
#
# Everything runs in a network namespace of its own with only loopback up: no request can
# leave the machine. The fixture sites' hosts end in ".localhost", which the resolver of
# WebKit's network process answers with loopback by itself (a changed /etc/hosts does not
# reach that process).
set -euo pipefail

app=$1
root=$(cd "$2" && pwd)
mode=$3
here=$(cd "$(dirname "$0")" && pwd)
script_path=$here/$(basename "$0")

if [ "${RH_LOGIN_SMOKE_ISOLATED:-}" != 1 ]; then
  if ! command -v unshare >/dev/null; then
    echo "FAIL: unshare (util-linux) is missing: the check cannot isolate the network"
    exit 1
  fi
  if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    RH_LOGIN_SMOKE_ISOLATED=1 exec unshare --net -- bash "$script_path" "$@"
  fi
  if unshare -rn true 2>/dev/null; then
    RH_LOGIN_SMOKE_ISOLATED=1 exec unshare -rn -- bash "$script_path" "$@"
  fi
  echo "SKIP: login smoke test: no network namespace here"
  exit 0
fi

if ! command -v ip >/dev/null; then
  echo "FAIL: ip (iproute2) is missing: cannot bring loopback up in the namespace"
  exit 1
fi
ip link set lo up
others=$(ip -o link show | awk -F': ' '$2 != "lo" {print $2}')
if [ -n "$others" ]; then
  echo "FAIL: the namespace has interfaces besides loopback: $others"
  exit 1
fi

work=$(mktemp -d /tmp/rh-login-smoke-XXXXXX)
backend_pid=
fixture_pid=
cleanup() {
  if [ -n "$backend_pid" ]; then kill -- "-$backend_pid" 2>/dev/null || true; fi
  if [ -n "$fixture_pid" ]; then kill "$fixture_pid" 2>/dev/null || true; fi
  if [ -n "${RH_SMOKE_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

hosts="www.facebook.localhost www.instagram.localhost www.youtube.localhost accounts.google.localhost"

mkdir -p "$work/home" "$work/data" "$work/cache" "$work/run" "$work/backend"
chmod 700 "$work/home" "$work/data" "$work/cache" "$work/run"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/run
export GTK_A11Y=none WEBKIT_A11Y_BUS_ADDRESS= GSK_RENDERER=cairo WEBKIT_DISABLE_DMABUF_RENDERER=1
export RAVLOHUB_SMOKE=steps LANG=en_US.UTF-8
unset DISPLAY WAYLAND_DISPLAY RAVLOHUB_DEVTOOLS LC_ALL LC_MESSAGES LANGUAGE
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

echo '[]' >"$work/routes.json"
python3 "$root/tests/fixtures/server.py" --routes "$work/routes.json" \
  --port-file "$work/fixture.json" --log "$work/requests.jsonl" \
  --https --cert-dir "$work/certs" --cert-names "${hosts// /,}" 2>"$work/fixture.err" &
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
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["https"])' "$work/fixture.json")

python3 - "$work" "$port" "$root/tests/fixtures/login" "$mode" <<'PY'
import json, sys
work, port, pages, mode = sys.argv[1:5]
base = lambda host: "https://%s:%s" % (host, port)
page = lambda host, path, name: {"host": host, "path": path, "bodyFile": pages + "/" + name,
                                 "headers": {"Content-Type": "text/html; charset=utf-8"}}
routes = [
    page("www.facebook.localhost", "/", "race.html" if mode == "race" else "facebook.html"),
    page("www.instagram.localhost", "/", "instagram.html"),
    page("www.youtube.localhost", "/feed/subscriptions", "youtube.html"),
    # Google's sign-in page of a user who is signed in already: straight on to the feed.
    {"host": "accounts.google.localhost", "path": "/ServiceLogin",
     "redirect": base("www.youtube.localhost") + "/feed/subscriptions"},
]
json.dump(routes, open(work + "/routes.json", "w"))
json.dump({
    "facebookWeb": base("www.facebook.localhost"), "facebookDomain": "facebook.localhost",
    "instagramWeb": base("www.instagram.localhost"), "instagramDomain": "instagram.localhost",
    "youtubeWeb": base("www.youtube.localhost"), "youtubeDomain": "youtube.localhost",
    "googleAccounts": base("accounts.google.localhost"),
    "extraCaFile": work + "/certs/ca.pem",
    # The default sources of a new account are scraped too: the one host of theirs not
    # named above goes to the fixture server (which has nothing for it).
    "googleNews": base("news.google.localhost"),
}, open(work + "/settings.json", "w"))
PY
export RAVLOHUB_SETTINGS=$work/settings.json

if [ "$mode" = sites ]; then
  # The local backend on the interface's default port, handing out a page script signed
  # with a key of this test's own, which the app does not trust.
  backend_port=54321
  if (exec 3<>"/dev/tcp/127.0.0.1/$backend_port") 2>/dev/null; then
    echo "port $backend_port is taken: cannot start the local backend there"
    exit 1
  fi
  openssl genpkey -algorithm ed25519 -out "$work/zen-signing.pem" 2>/dev/null
  printf 'window.__rhDownloaded = true;\ndocument.title = "downloaded";\n' >"$work/zen-script.js"
  (cd "$root/backend" && RH_BACKEND_PORT=$backend_port RH_BACKEND_DATA=$work/backend \
    RH_BACKEND_ZEN_SCRIPT=$work/zen-script.js RH_BACKEND_ZEN_SIGNING_KEY=$work/zen-signing.pem \
    exec setsid npm start --silent) >"$work/backend.log" 2>&1 &
  backend_pid=$!
  for _ in $(seq 600); do
    (exec 3<>"/dev/tcp/127.0.0.1/$backend_port") 2>/dev/null && break
    sleep 0.1
  done
  steps=login_steps.js
else
  steps=race_steps.js
fi

cat "$here/ui/helpers.js" "$here/ui/$steps" >"$work/steps.js"
status=0
RAVLOHUB_SMOKE_SCRIPT=$work/steps.js timeout ${RH_SMOKE_TIMEOUT:-600} xvfb-run -a \
  -s "-screen 0 1024x768x24 -nolisten tcp" "$app" >"$work/app.out" 2>"$work/app.err" || status=$?

fail() {
  echo "FAIL: $1 (app exit $status)"
  grep -F "[RH] smoke:" "$work/app.out" | tail -20 || true
  echo "--- app stderr (last 30 lines)"
  tail -30 "$work/app.err"
  if [ -n "$backend_pid" ]; then
    echo "--- backend (last 10 lines)"
    tail -10 "$work/backend.log"
  fi
  exit 1
}

result=$(grep -F "[RH] smoke: result " "$work/app.out" | head -1 | sed 's/^\[RH\] smoke: result //') || true
calls=$(grep -F "[RH] smoke: calls " "$work/app.out" | head -1 | sed 's/^\[RH\] smoke: calls //') || true
[ -n "$result" ] || fail "no result from the steps"

if [ "$mode" = race ]; then
  leftovers=$(ls "$work/data/com.ravlohub.app/kv" 2>/dev/null | grep '^race-' || true)
  [ -z "$leftovers" ] || fail "the leaving page wrote: $(echo $leftovers | head -c 200)"
  verdict=$(python3 - "$result" "$calls" <<'PY'
import json, sys
result, calls = json.loads(sys.argv[1]), json.loads(sys.argv[2] or "{}")
race = calls.get("rh_kv_set race", {"seen": 0, "whileApp": 0})
problems = []
if result.get("written"):
    problems.append("entries written by the leaving page: %s" % result["written"][:10])
if result.get("backAt") != "rhapp://localhost/index.html":
    problems.append("did not come back to the app's page: %s" % result.get("backAt"))
if race["seen"] == 0:
    problems.append("the race page made no calls: nothing was raced")
print("; ".join(problems) if problems else
      "ok: %d calls from the leaving page, %d of them arriving while the view already showed "
      "the app's address, 0 accepted" % (race["seen"], race["whileApp"]))
PY
)
  case $verdict in ok:*) echo "$verdict"; echo "bridge race smoke test passed" ;; *) fail "$verdict" ;; esac
  exit 0
fi

fallback=$(grep -F "[RH] ⚠ Zen script fetch failed:" "$work/app.err" || true)
verdict=$(python3 - "$result" "$fallback" <<'PY'
import json, re, sys
out, fallback = json.loads(sys.argv[1]), sys.argv[2]
problems = []
def want(cond, what):
    if not cond:
        problems.append(what)
want(out.get("signedUp") is True, "sign-up")
sites = {"Facebook": ("https://www.facebook.localhost/", "fb"),
         "Instagram": ("https://www.instagram.localhost/", "ig"),
         "YouTube": ("https://www.youtube.localhost/feed/subscriptions", "yt")}
for name, (site, active) in sites.items():
    r = out.get(name) or {}
    want(r.get("site") == site, "%s: the window went to %s" % (name, r.get("site")))
    want(r.get("curtain") and r.get("coveredUntilFeed"), "%s: the curtain" % name)
    bar = r.get("bar") or {}
    want(bar.get("active") == active and bar.get("networks") == ["Facebook", "Instagram", "YouTube"]
         and bar.get("back") and bar.get("reload"), "%s: the bar %s" % (name, bar))
    refused = r.get("refused") or {}
    want(len(refused) == 8 and all(re.fullmatch(r"Command \S+ not allowed by ACL", v)
                                   for v in refused.values()),
         "%s: the site reached a command: %s" % (name, refused))
    want(r.get("backUrl") == "rhapp://localhost", "%s: the way back %s" % (name, r.get("backUrl")))
    want(r.get("downloadedScriptRan") is False, "%s: the unchecked download ran" % name)
    want(r.get("lifted") is True, "%s: the curtain lifted" % name)
    back = r.get("back") or {}
    want(back.get("url") == "rhapp://localhost/index.html",
         "%s: the way back loaded %s" % (name, back.get("url")))
    want(back.get("page") == "feed" and back.get("signedInAsBefore") is True,
         "%s: signed in as before (%s)" % (name, back))
    want(r.get("interfaceUntouched") is True, "%s: the site's scripts reached the interface" % name)
want(re.search(r"(no public key is built in|does not verify) .* — using bundled fallback", fallback),
     "the downloaded script's refusal was not logged: %r" % fallback)
print("; ".join(problems) if problems else "ok")
PY
)
[ "$verdict" = ok ] || fail "$verdict"
echo "$result" | head -c 2000
echo
echo "login smoke test passed"
