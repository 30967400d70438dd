#!/usr/bin/env bash
# The real app under Xvfb scraping Instagram profiles through its hidden window, against a
# loopback HTTPS site standing for Instagram (the test CA trusted through extraCaFile):
# the page's own request brings the timeline, the capture and extraction scripts answer and
# the posts are emitted; a page that never loads times out into the mobile interface; a login
# redirect and a broken page end as misses; two scrapes open their windows one at a time.
#   instagram_smoke.sh <ravlohub binary> <repository root>
# RH_SMOKE_KEEP=1 keeps the work folder.
#
# Everything runs in a network namespace of its own with only loopback up, so nothing the
# app does can leave the machine; the site's host ends in ".localhost", which both WebKit's
# resolver and the HTTP client answer with loopback.
set -euo pipefail

app=$1
root=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
script_path=$here/$(basename "$0")

# shellcheck source=lib.sh
source "$here/lib.sh"
rh_smoke_isolate instagram "$script_path" "$@"
rh_smoke_loopback_only
rh_smoke_work instagram
rh_smoke_home
export RAVLOHUB_SMOKE=script
rh_smoke_ubsan_suppressions
rh_smoke_fixture_server "$work/routes.json" --cert-names www.instagram.localhost,instagram.localhost

# The app's own wait: the extraction script alone may wait 13 s on a page whose data never
# comes (the login page), which a loaded machine's page loads must fit beside.
wait_ms=25000
python3 - "$work" "$root/tests/fixtures/instagram_view" "$wait_ms" <<'PY'
import json, sys
work, pages, wait_ms = sys.argv[1], sys.argv[2], int(sys.argv[3])
ports = json.load(open(work + "/fixture.json"))
site = "https://www.instagram.localhost:%d" % ports["https"]
api = "http://127.0.0.1:%d" % ports["http"]
host = "www.instagram.localhost"
html = {"Content-Type": "text/html; charset=utf-8"}

def page(path, name, **extra):
    body = open(pages + "/" + name, encoding="utf-8").read().replace("__SITE__", site)
    route = {"host": host, "path": path, "body": body, "headers": html}
    route.update(extra)
    return route

def timeline(user, count):
    edges = [{"node": {"code": "%sPost%d" % (user[:4].capitalize(), i + 1), "media_type": 1,
                       "taken_at": 1700000000 + 60 * i,
                       "caption": {"text": "%s post %d" % (user, i + 1)},
                       "image_versions2": {"candidates": [{"width": 640, "url": site + "/img/p.png"}]}}}
             for i in range(count)]
    return {"data": {"xdt_api__v1__feed__user_timeline_graphql_connection": {"edges": edges}}}

slow_user = {"data": {"user": {"username": "slowuser", "is_private": False,
    "edge_owner_to_timeline_media": {"edges": [{"node": {
        "shortcode": "SlowPost1", "display_url": site + "/img/p.png", "taken_at_timestamp": 1700000000,
        "edge_media_to_caption": {"edges": [{"node": {"text": "from the mobile interface"}}]}}}]}}}}
routes = [
    page("/fixtureuser/", "profile.html"),
    page("/seconduser/", "profile.html"),
    {"host": host, "path": "/graphql/query/", "query": "user=fixtureuser",
     "body": json.dumps(timeline("fixtureuser", 2)), "headers": {"Content-Type": "application/json"}},
    {"host": host, "path": "/graphql/query/", "query": "user=seconduser",
     "body": json.dumps(timeline("seconduser", 1)), "headers": {"Content-Type": "application/json"}},
    # Never finishes within the wait: the hidden window times out.
    page("/slowuser/", "profile.html", delayMs=wait_ms + 15000),
    {"host": host, "path": "/loginuser/", "redirect": site + "/accounts/login/"},
    page("/accounts/login/", "login.html"),
    page("/throwing/", "throwing.html"),
    {"path": "/img/p.png", "bodyFile": "og/pixel.png", "headers": {"Content-Type": "image/png"}},
    {"path": "/img/avatar.png", "bodyFile": "og/pixel.png", "headers": {"Content-Type": "image/png"}},
    {"path": "/api/v1/users/web_profile_info/", "query": "username=slowuser",
     "body": json.dumps(slow_user), "headers": {"Content-Type": "application/json"}},
]
json.dump(routes, open(work + "/routes.json", "w"))
json.dump({
    "instagramWeb": site, "instagramDomain": "instagram.localhost", "instagramApi": api,
    "hiddenViewWaitMs": wait_ms, "extraCaFile": work + "/certs/ca.pem",
    "blockPrivateAddresses": False, "previewPauseMs": 1,
    "previewSkipMarkers": ["localhost", "127.0.0.1"],
}, open(work + "/settings.json", "w"))
PY
export RAVLOHUB_SETTINGS=$work/settings.json
site=$(python3 -c 'import json,sys; print("https://www.instagram.localhost:%d" % json.load(open(sys.argv[1]))["https"])' "$work/fixture.json")

cat "$here/ui/helpers.js" "$here/ui/instagram_scrapes.js" >"$work/scrapes.js"
RAVLOHUB_SMOKE_SCRIPT=$work/scrapes.js timeout 300 xvfb-run -a \
  -s "-screen 0 1024x768x24 -nolisten tcp" "$app" >"$work/app.out" 2>"$work/app.err" || true
out=$work/app.out
result=$(grep -F "[RH] smoke: result" "$out" || true)

failures=0
fail() {
  echo "FAIL: $1"
  failures=1
}
expect_result() {
  case $result in *"$1"*) ;; *) fail "result lacks $1" ;; esac
}
# The scraper's log lines go to the app's standard output or error.
logs=$(cat "$work/app.out" "$work/app.err")
expect_line() {
  grep -qF -- "$1" <<<"$logs" || fail "no line: $1"
}

expect_result '"ig-fixtureuser":{"status":"ok","ids":["ig-fixtureuser-FixtPost1","ig-fixtureuser-FixtPost2"],"bodies":["fixtureuser post 1","fixtureuser post 2"],"inlined":true,"avatar":true}'
expect_result '"ig-seconduser":{"status":"ok","ids":["ig-seconduser-SecoPost1"]'
expect_result '"ig-slowuser":{"status":"ok","ids":["ig-slowuser-SlowPost1"],"bodies":["from the mobile interface"],"inlined":true'
expect_result '"ig-loginuser":{"status":"not_found","ids":[]'
expect_result '"ig-throwing":{"status":"not_found","ids":[]'
expect_line "[RH IG] ✅ WEBVIEW (desktop) succeeded: 2 posts"
expect_line "[RH IG] ✅ WEBVIEW (desktop) succeeded: 1 posts"
expect_line "[RH IG WEBVIEW] desktop webview error: timeout after ${wait_ms}ms → falling back"
expect_line "[RH IG] ✅ API succeeded: 1 posts"
expect_line "finished=true url=$site/accounts/login/"
expect_line "[RH IG EMBED] username=loginuser MISS status=204 body=\"MISS: parsedScripts="
expect_line "[RH IG WEBVIEW] status=-8 body_len="
# One window at a time: the second of the two started together opens after the first
# answered, and its label is the next number.
first_done=$(grep -nF "[RH IG WEBVIEW] status=200" <<<"$logs" | head -1 | cut -d: -f1)
second_open=$(grep -nF "[RH WV] page scrape_instagram_1 finished=false" <<<"$logs" | head -1 | cut -d: -f1)
grep -qF "[RH WV] page scrape_instagram_0 finished=true" <<<"$logs" || fail "no first window"
if [ -z "$first_done" ] || [ -z "$second_open" ] || [ "$second_open" -lt "$first_done" ]; then
  fail "the second window opened before the first answered (lines ${first_done:-none}, ${second_open:-none})"
fi

if [ "$failures" -ne 0 ]; then
  echo "result: $result"
  grep -E "RH (IG|WV)" <<<"$logs" | head -80
  exit 1
fi
echo "instagram smoke test passed"
