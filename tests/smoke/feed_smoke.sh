#!/usr/bin/env bash
# The feed page of the real app under Xvfb (RAVLOHUB_SMOKE=script) against the local
# backend and loopback fixture sites, in three starts of the app:
#  1. feed_check: a new user signs up, adds profiles of every scraped network by name and
#     by link, refreshes, and reads the timeline: cards with pictures, the podcast player,
#     the video frame, paging, the "new posts" pill and the not-found notice;
#  2. feeds_make: still signed in, the user makes a custom feed and places two profiles in
#     it; its tab narrows the panel and the timeline to them;
#  3. feeds_again: the tab and the placements are back, and the tab still narrows;
#  4. feed_lock: the user locks that feed with a password: the tabs and the sources panel
#     go and the timeline keeps only the feed's posts;
#  5. feed_lock_again: the app opens locked on that feed; a wrong password keeps the lock,
#     the right one lifts it.
#   feed_smoke.sh <ravlohub binary> <repository root>
# RH_SMOKE_SHOTS=<folder>: also saves PNG pictures of the screen at the checked moments;
# RH_SMOKE_KEEP=1: keeps the work folder (app output, backend log, fixture request log).
#
# The page scripts (tests/smoke/ui/feed*.js) ask this script for work through one entry
# of the app's key-value store, "rh-smoke-step": "shot:<name>" takes a picture, "sites:2"
# switches the fixture sites to their later state. The entry is removed once done, which
# is what the page waits for.
set -euo pipefail

app=$1
root=$2
here=$(cd "$(dirname "$0")" && pwd)
script_path=$here/$(basename "$0")
# shellcheck source=lib.sh
source "$here/lib.sh"

# Everything (backend, fixture sites, app) runs in a network namespace of its own with only
# loopback up. The fixture sites stand in for every network through the scrapers' settings,
# but the page itself can still reach out: the video frame loads the real video host's
# player.
rh_smoke_isolate feed "$script_path" "$@"

rh_smoke_loopback_only
rh_smoke_work feed

# rh_smoke_home sets en_US: the new user's news source is the United States edition.
rh_smoke_home
mkdir -p "$work/sites" "$work/fb"
export RAVLOHUB_SMOKE=script
rh_smoke_ubsan_suppressions

sites=$root/tests/fixtures/feed_smoke/sites.py

# The fixture server over http and https (the podcast player loads its episode over https).
rh_smoke_fixture_server "$work/sites/routes.json"
read -r http_port https_port < <(python3 -c \
  'import json,sys; d=json.load(open(sys.argv[1])); print(d["http"], d["https"])' \
  "$work/fixture.json")
base=http://127.0.0.1:$http_port
tls_base=https://127.0.0.1:$https_port
now=$(date +%s)
write_sites() {
  python3 "$sites" --out "$work/sites" --base "$base" --tls-base "$tls_base" --now "$now" \
    --round "$1"
}
write_sites 1
export RAVLOHUB_SETTINGS=$work/sites/settings.json

rh_smoke_backend

# Pictures: Xvfb keeps its screen in an XWD file (-fbdir); it is turned into a PNG here,
# cut to the app's window when xwininfo (x11-utils) can tell where it is.
shots=${RH_SMOKE_SHOTS:-}
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  shots=$(cd "$shots" && pwd)
  command -v xwininfo >/dev/null || echo "note: no xwininfo (x11-utils): pictures of the whole screen"
fi
cat >"$work/xwd_to_png.py" <<'PY'
import re, struct, sys, zlib
source, target, geometry = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(source, "rb").read()
# The XWD header: 25 big-endian 32-bit fields, the window name, then the colour map.
f = struct.unpack(">25I", data[:100])
header, depth, width, height = f[0], f[3], f[4], f[5]
byte_order, bpp, stride, ncolors = f[7], f[11], f[12], f[19]
masks = f[14:17]
if bpp != 32 or depth < 24:
    sys.exit("a screen of %d bits per pixel is not read here" % bpp)
pixels = data[header + 12 * ncolors:]
x0, y0, w, h = 0, 0, width, height
m = re.match(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", geometry)
if m:
    w, h, x0, y0 = (int(v) for v in m.groups())
    x0, y0 = max(0, x0), max(0, y0)
    w, h = min(w, width - x0), min(h, height - y0)
# Where each colour sits in a pixel's bytes: from its mask and the pixels' byte order.
shift = [(mask & -mask).bit_length() - 1 for mask in masks]
offset = [s // 8 if byte_order == 0 else 3 - s // 8 for s in shift]
rows = []
for y in range(y0, y0 + h):
    line = pixels[y * stride + 4 * x0: y * stride + 4 * (x0 + w)]
    rgb = bytearray(3 * w)
    for i in range(3):
        rgb[i::3] = line[offset[i]::4]
    rows.append(b"\0" + bytes(rgb))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
with open(target + ".tmp", "wb") as out:
    out.write(png)
PY
take_shot() {
  local name=$1 geometry=
  [ -n "$shots" ] || return 0
  if [ ! -f "$work/fb/Xvfb_screen0" ]; then
    echo "note: no screen file from Xvfb (-fbdir): no picture $name"
    return 0
  fi
  if command -v xwininfo >/dev/null && [ -s "$work/display" ]; then
    geometry=$(DISPLAY=$(cat "$work/display") XAUTHORITY=$work/Xauthority \
      xwininfo -root -tree 2>/dev/null | awk '/"RavloHub"/ {
        for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+[+]/) { print $i; exit } }') || geometry=
  fi
  if python3 "$work/xwd_to_png.py" "$work/fb/Xvfb_screen0" "$shots/$name.png" "$geometry"; then
    mv "$shots/$name.png.tmp" "$shots/$name.png"
  else
    echo "note: could not save the picture $name"
  fi
}

step_file=$work/data/com.ravlohub.app/kv/rh-smoke-step.txt
do_step() {
  local step=$1
  case $step in
    shot:*) take_shot "${step#shot:}" ;;
    sites:2) write_sites 2 ;;
    *) echo "note: unknown step from the page: $step" ;;
  esac
}

# One start of the app: runs the page script made of helpers.js, feed_helpers.js and the
# named parts of tests/smoke/ui, does the steps it asks for, and checks its answer.
#   run_page <name> <time limit in seconds> <part>...
expect=$(python3 "$sites" --expect --tls-base "$tls_base")
run_page() {
  local name=$1 limit=$2 part
  shift 2
  local script=$work/$name.js
  {
    printf 'const EXPECT = %s;\n' "$expect"
    printf 'const FIXTURE_BASE = "%s";\n' "$base"
    for part in helpers feed_helpers "$@"; do cat "$here/ui/$part.js"; done
  } >"$script"

  # xvfb-run picks the display; its number is read back from the Xvfb process for xwininfo.
  rm -f "$work/display"
  RAVLOHUB_SMOKE_SCRIPT=$script timeout "$limit" xvfb-run -a -f "$work/Xauthority" \
    -s "-screen 0 1280x960x24 -nolisten tcp -fbdir $work/fb" "$app" \
    >"$work/$name.out" 2>"$work/$name.err" &
  app_pid=$!
  while kill -0 "$app_pid" 2>/dev/null; do
    if [ ! -f "$work/display" ]; then
      display=$(ps -eo args | awk -v mark="-fbdir $work/fb" \
        '$1 ~ /(^|\/)Xvfb$/ && index($0, mark) { print $2; exit }')
      [ -n "$display" ] && echo "$display" >"$work/display"
    fi
    if [ -s "$step_file" ]; then
      step=$(cat "$step_file")
      do_step "$step"
      rm -f "$step_file"
    fi
    sleep 0.2
  done
  local status=0
  wait "$app_pid" || status=$?
  app_pid=

  local result
  result=$(grep -F "[RH] smoke: result" "$work/$name.out" || grep -F "[RH] smoke:" "$work/$name.out" || true)
  case $result in
    *'"passed":true'*)
      echo "$name: $result"
      ;;
    *)
      echo "FAIL: $name (app exit $status):"
      printf '%s\n' "${result:-no answer from the page}"
      echo "--- app stderr (last 40 lines)"
      tail -40 "$work/$name.err"
      echo "--- app stdout (last 60 lines)"
      tail -60 "$work/$name.out"
      echo "--- backend (last 10 lines)"
      tail -10 "$work/backend.log"
      return 1
      ;;
  esac
}

run_page feed_check 600 feed_check
# The next starts restore the session of the first from the key-value store.
run_page feeds_make 240 feeds_helpers feeds_make
run_page feeds_again 240 feeds_helpers feeds_again
run_page feed_lock 240 feeds_helpers feed_lock_helpers feed_lock
run_page feed_lock_again 240 feeds_helpers feed_lock_helpers feed_lock_again
echo "feed smoke test passed"
