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
# shellcheck source=lib.sh
source "$here/lib.sh"

rh_smoke_isolate login "$script_path" "$@"

rh_smoke_loopback_only
rh_smoke_work login

hosts="www.facebook.localhost www.instagram.localhost www.youtube.localhost accounts.google.localhost"

rh_smoke_home
export RAVLOHUB_SMOKE=steps

rh_smoke_fixture_server "$work/routes.json" --cert-names "${hosts// /,}"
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
  openssl genpkey -algorithm ed25519 -out "$work/zen-signing.pem" 2>/dev/null
  printf 'window.__rhDownloaded = true;\ndocument.title = "downloaded";\n' >"$work/zen-script.js"
  rh_smoke_backend RH_BACKEND_ZEN_SCRIPT="$work/zen-script.js" \
    RH_BACKEND_ZEN_SIGNING_KEY="$work/zen-signing.pem"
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
