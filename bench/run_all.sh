#!/usr/bin/env bash
# Builds a Release tree with the benchmarks, runs every benchmark and prints one table of
# measures beside the baselines measured in the same run (bare window, bare script-message
# round trip, memchr over the same bytes, the refresh engine's composeFeed) and the goals.
#   bench/run_all.sh [build dir=build/bench] [start-up runs=10]
# Takes about 45 minutes on an idle machine; the figures are only as steady as the
# machine is quiet.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
runs=${2:-10}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRH_BUILD_BENCH=ON -DRH_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
out=$(mktemp -d /tmp/rh-bench-all-XXXXXX)
trap 'rm -rf "$out"' EXIT

# The native benchmarks run in three passes spread over the whole run: at the start, after
# the start-up runs and at the end. The host of a virtual machine can slow compute-bound code
# for minutes at a time while a memory-bound memchr keeps its speed; outside load only ever
# makes a run slower, so each row takes its fastest pass.
native_pass() {
  echo "native benchmarks, pass $1 of 3..." >&2
  mkdir -p "$out/pass$1"
  for b in rh_text_bench rh_youtube_podcast_bench rh_facebook_bench rh_instagram_bench \
    rh_bridge_call_bench; do
    [ -x "$build/bench/$b" ] || continue
    "$build/bench/$b" --benchmark_out="$out/pass$1/$b.json" --benchmark_out_format=json \
      --benchmark_min_time=0.5 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      >/dev/null 2>&1
  done
}
native_pass 1
echo "start-up against the bare window ($runs runs)..." >&2
bash bench/startup_bench.sh "$build/ravlohub" "$build/bench/bare_window" "$runs" >"$out/startup.txt" 2>/dev/null
native_pass 2
# The round trips again, with the bare message also sent from the app's own page: once
# unpinned, and once with every program on the last two cores, away from the placement noise
# of an unpinned run.
echo "bridge round trips ($runs runs)..." >&2
bash bench/bridge_bench.sh "$build/ravlohub" "$build/bench/bare_window" "$runs" \
  >"$out/bridge.txt" 2>/dev/null
cpus="$(($(nproc) - 2)),$(($(nproc) - 1))"
echo "bridge round trips on cores $cpus ($runs runs)..." >&2
BENCH_CPUS=$cpus bash bench/bridge_bench.sh "$build/ravlohub" "$build/bench/bare_window" "$runs" \
  >"$out/bridge_pinned.txt" 2>/dev/null
echo "refresh engine..." >&2
(cd ui && node bench/run.mjs) >"$out/engine.txt"
native_pass 3

python3 - "$out" <<'EOF'
import json, os, re, sys
out = sys.argv[1]

# Each benchmark ran five times in each pass: the median of the five, under the benchmark's
# own name, from the pass where that median was fastest.
def bench(file):
    best = {}
    for n in (1, 2, 3):
        path = os.path.join(out, f"pass{n}", file)
        if not os.path.exists(path):
            continue
        for b in json.load(open(path))["benchmarks"]:
            name = b["run_name"]
            if b.get("aggregate_name") == "median" and (name not in best or b["real_time"] < best[name]["real_time"]):
                best[name] = b
    return best

def mbs(b):
    return b["bytes_per_second"] / 1e6 if b else None

rows = []
def row(measure, value, baseline, ratio, goal):
    rows.append((measure, value, baseline, ratio, goal))

text = bench("rh_text_bench.json")
for mb in (1, 10):
    memchr = mbs(text.get(f"BM_MemchrScan/{mb}"))
    for name, label, goal in (("BM_HtmlToText", "html_to_text", 0.25), ("BM_RssItemWalk", "RSS item walk", 0.25)):
        v = mbs(text.get(f"{name}/{mb}"))
        if v and memchr:
            row(f"{label}, {mb} MB", f"{v:.0f} MB/s", f"memchr {memchr:.0f} MB/s", f"{v / memchr:.1%}", f">= {goal:.0%}")

yp = bench("rh_youtube_podcast_bench.json")
memchr = mbs(yp.get("BM_MemchrScan/2"))
v = mbs(yp.get("BM_YouTubePageDataFallback"))
if v and memchr:
    row("YouTube page-data fallback, 2 MB", f"{v:.0f} MB/s", f"memchr {memchr:.0f} MB/s", f"{v / memchr:.1%}", ">= 25%")
for name, label in (("BM_PodcastFeedParse", "podcast feed"), ("BM_PinterestFeedParse", "Pinterest feed"), ("BM_GoogleNewsFeedParse", "Google News feed")):
    a, b = yp.get(f"{name}/5"), yp.get(f"{name}/50")
    if a and b:
        row(f"{label}, 5 MB vs 50 MB", f"{a['real_time']:.0f} / {b['real_time']:.0f} {a['time_unit']}", "-",
            f"{b['real_time'] / a['real_time']:.2f}x", "independent of size")

# The readers that time a memchr over the same bytes in each of their own iterations.
counted = (
    ("rh_facebook_bench.json", "Facebook", {0: "page data", 1: "basic-HTML articles", 2: "basic-HTML data-ft"}),
    ("rh_instagram_bench.json", "Instagram", {0: "user document", 1: "timeline document"}),
)
for file, site, kinds in counted:
    for name, b in bench(file).items():
        # BM_<reader>/<kind>/<MB>/manual_time, the arguments possibly named ("kind:0")
        fields = [p.split(":")[-1] for p in name.split("/")]
        if len(fields) < 3 or "vs_memchr_%" not in b or not fields[1].isdigit():
            continue
        label = kinds.get(int(fields[1]), "kind " + fields[1])
        row(f"{site} {label}, {fields[2]} MB", f"{b['MB/s']:.0f} MB/s", f"memchr {b['memchr_MB/s']:.0f} MB/s",
            f"{b['vs_memchr_%']:.1f}%", ">= 25%")

startup = open(os.path.join(out, "startup.txt")).read()
def st(label):
    m = re.search(r"\| " + re.escape(label) + r"[^|]*\|\s*([-\d.]+)\s*\|\s*([-\d.]+)\s*\|", startup)
    return (float(m.group(1)), float(m.group(2))) if m and m.group(1) != "-" else None
for label, goal in (("USS, all three", 1.2), ("PSS, all three", 1.2), ("RSS, all three", 1.2)):
    v = st(label)
    if v:
        row(f"memory {label} (MB)", f"{v[1]:.0f}", f"bare window {v[0]:.0f}", f"{v[1] / v[0]:.2f}x", f"<= {goal}x")
# USS less the library code only one process has read: shown beside it, no goal of its own.
v = st("private dirty, all three")
if v:
    row("memory private dirty, all three (MB)", f"{v[1]:.0f}", f"bare window {v[0]:.0f}", f"{v[1] / v[0]:.2f}x", "-")
v = st("idle CPU, all three")
if v:
    row("idle CPU (% of a core)", f"{v[1]:.3f}", f"bare window {v[0]:.3f}", f"{v[1] / max(v[0], 0.001):.1f}x", "<= 1.5x")
for label in ("round trip, median", "round trip, p99"):
    v = st(label)
    if v:
        row(f"bridge {label} (ms)", f"{v[1]:.3f}", f"bare message {v[0]:.3f}", f"{v[1] / v[0]:.2f}x", "<= 1.1x")

native = bench("rh_bridge_call_bench.json").get("BM_BridgeCall_InlineCommand")
bare_rt = st("round trip, median")
if native and bare_rt:
    us = native["real_time"] / (1000 if native["time_unit"] == "ns" else 1)
    row("bridge's native work per call, hot loop (us)", f"{us:.2f}", f"bare message {bare_rt[0] * 1000:.0f} us",
        f"{us / (bare_rt[0] * 1000):.1%}", "off the hot path")
# bridge_bench.sh's summary lines: {"median_ms": {"bare": .., "app": .., "in_page": ..}, "p99_ms": ..}
def bridge(file):
    text = open(os.path.join(out, file)).read()
    return {m.group(1): {k: float(v) for k, v in re.findall(r"(?:^|\s)(bare|app|in_page) ([\d.]+)", m.group(2))}
            for m in re.finditer(r"^(median_ms|p99_ms)\s+(.*)$", text, re.M)}
unpinned, pinned = bridge("bridge.txt"), bridge("bridge_pinned.txt")
for metric, label in (("median_ms", "median"), ("p99_ms", "p99")):
    v = pinned.get(metric)
    if v and "bare" in v and "app" in v:
        row(f"bridge round trip, {label}, 2 cores (ms)", f"{v['app']:.3f}", f"bare message {v['bare']:.3f}",
            f"{v['app'] / v['bare']:.2f}x", "<= 1.1x")
# The bare message sent from the app's own page: what the app's page and process add to
# WebKit's part of a round trip, and the bridge's own share measured against it.
for runs_of, where in ((unpinned, ""), (pinned, ", 2 cores")):
    v = runs_of.get("median_ms")
    if v and {"bare", "app", "in_page"} <= v.keys():
        b, a, p = v["bare"], v["app"], v["in_page"]
        row(f"bare message in the app's page, median{where} (ms)", f"{p:.3f}", f"bare message {b:.3f}",
            f"{p / b:.2f}x", "-")
        row(f"bridge vs that bare message, median{where} (ms)", f"{a:.3f}", f"in the app's page {p:.3f}",
            f"{a / p:.2f}x", "-")

engine = open(os.path.join(out, "engine.txt")).read()
refresh = {int(m.group(1)): float(m.group(2)) for m in re.finditer(r"result handling of a whole refresh, (\d+) sources\s+\d+\s+([\d.]+)", engine)}
compose = {int(m.group(1)): float(m.group(2)) for m in re.finditer(r"composeFeed, (\d+) sources[^\n]*?\s+\d+\s+([\d.]+)\s+[\d.]+\n", engine)}
if 1000 in refresh and 4000 in refresh:
    base = f"composeFeed 1000: {compose.get(1000, float('nan')):.1f} ms"
    row("refresh result handling, 1,000 / 4,000 sources", f"{refresh[1000]:.0f} / {refresh[4000]:.0f} ms", base,
        f"{refresh[4000] / refresh[1000]:.2f}x", "<= 5x")

widths = [max(len(str(r[i])) for r in rows + [("measure", "value", "baseline", "ratio", "goal")]) for i in range(5)]
def line(cells):
    print("| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |")
line(("measure", "value", "baseline", "ratio", "goal"))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    line(r)
EOF
