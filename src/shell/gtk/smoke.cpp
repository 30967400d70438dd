#include "shell/gtk/smoke.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace rh::shell {

namespace {

// Taken while the executable's statics are set up, just before main().
const auto kProcessStart = std::chrono::steady_clock::now();

// Runs in the main page as the body of an async function; returns a JSON text.
constexpr const char* kCheckScript = R"js(
const b = window.__rhBridge;
const out = { title: document.title, secure: window.isSecureContext,
              subtle: !!(window.crypto && window.crypto.subtle) };
const desc = Object.getOwnPropertyDescriptor(window, "__rhBridge");
out.locked = !desc.writable && !desc.configurable && Object.isFrozen(b);
out.version = await b.invoke("plugin:app|version");
await b.invoke("rh_kv_set", { key: "smoke", value: "round trip " + out.version });
out.kv = await b.invoke("rh_kv_get", { key: "smoke" });
try { await b.invoke("rh_no_such_command"); out.unknown = "answered"; }
catch (e) { out.unknown = e; }
const raw = window.webkit.messageHandlers.rh;
out.noKey = JSON.parse(await raw.postMessage(JSON.stringify({ cmd: "plugin:app|version", args: {} })));
out.wrongKey = JSON.parse(await raw.postMessage(
    JSON.stringify({ key: "0".repeat(64), cmd: "plugin:app|version", args: {} })));
out.channel = await b.invoke("plugin:ad-slots|ad_subscribe", { channel: b.channel(() => {}) });
out.launch = await b.invoke("plugin:deep-link|get_current");
let linked;
const link = new Promise((resolve) => { linked = resolve; });
const unlistenLink = await b.listen("deep-link://new-url", (payload) => linked(payload));
let pinged;
const ping = new Promise((resolve) => { pinged = resolve; });
const unlisten = await b.listen("rh-smoke-ping", (payload) => pinged(payload));
await b.emit("rh-smoke-ready", { n: 1 });
out.ping = await ping;
await unlisten();
// The test launches a second instance with a link once it reads "ready".
out.deepLink = await Promise.race(
    [link, new Promise((resolve) => setTimeout(() => resolve("no link came"), 30000))]);
await unlistenLink();
out.index = (await fetch("/")).headers.get("content-type");
out.missing = (await fetch("/no-such-file")).status;
return JSON.stringify(out);
)js";

constexpr const char* kBenchScript = R"js(
const b = window.__rhBridge;
await b.invoke("rh_kv_set", { key: "bench", value: "x".repeat(64) });
for (let i = 0; i < 20; i++) await b.invoke("rh_kv_get", { key: "bench" });
const n = 1000, times = [];
const start = performance.now();
for (let i = 0; i < n; i++) {
  const t = performance.now();
  await b.invoke("rh_kv_get", { key: "bench" });
  times.push(performance.now() - t);
}
const total = performance.now() - start;
times.sort((x, y) => x - y);
return JSON.stringify({ n, median_ms: times[n / 2], p99_ms: times[Math.ceil(n * 0.99) - 1],
                        mean_ms: total / n });
)js";

// Arrival times of the page's rh_kv_get calls in bench mode. The page sends each call as
// soon as the previous answer arrives, so the gap between two arrivals is one whole round
// trip (answer to the page, next call to native), timed with the native clock: the page's
// own clock is too coarse for it. Touched on the main thread only.
std::vector<std::chrono::steady_clock::time_point>& call_arrivals() {
  static std::vector<std::chrono::steady_clock::time_point> arrivals;
  return arrivals;
}

std::string native_round_trips() {
  auto& t = call_arrivals();
  // The last 1,001 arrivals bound the 1,000 timed round trips.
  if (t.size() < 1001) return "{}";
  std::vector<double> gaps;
  for (std::size_t i = t.size() - 1000; i < t.size(); ++i)
    gaps.push_back(std::chrono::duration<double, std::milli>(t[i] - t[i - 1]).count());
  std::sort(gaps.begin(), gaps.end());
  char text[160];
  std::snprintf(text, sizeof text, "{\"n\":%zu,\"median_ms\":%.4f,\"p99_ms\":%.4f}", gaps.size(),
                gaps[gaps.size() / 2], gaps[gaps.size() * 99 / 100 - 1]);
  return text;
}

void print_line(const std::string& text) {
  std::string line = "[RH] smoke: " + text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

struct Run {
  SmokeMode mode;
  Shell* shell;
};

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  Run run = *static_cast<Run*>(data);
  delete static_cast<Run*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    print_line(std::string(run.mode == SmokeMode::Bench ? "round trip " : "result ") + text);
    if (run.mode == SmokeMode::Bench) print_line("native round trip " + native_round_trips());
    g_free(text);
  } else {
    print_line(std::string("failed ") + (error ? error->message : "no answer"));
  }
  g_clear_error(&error);
  if (value) g_object_unref(value);
  if (run.mode == SmokeMode::Check || run.mode == SmokeMode::Script) {
    Status s = run.shell->destroy_window("main");
    if (!s) print_line("could not close: " + s.error());
    run.shell->quit();
  }
}

}  // namespace

SmokeMode smoke_mode_from_env() {
  const char* v = std::getenv("RAVLOHUB_SMOKE");
  if (!v) return SmokeMode::Off;
  if (std::strcmp(v, "1") == 0) return SmokeMode::Check;
  if (std::strcmp(v, "bench") == 0) return SmokeMode::Bench;
  if (std::strcmp(v, "script") == 0) return SmokeMode::Script;
  return SmokeMode::Off;
}

void run_smoke(SmokeMode mode, Shell& shell, WebKitWebView* view, const std::string& url) {
  if (mode == SmokeMode::Off) return;
  auto ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart)
          .count();
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.1f", ms);
  print_line("page loaded " + url + " after " + elapsed + " ms");
  if (mode == SmokeMode::Check) {
    // The page's handler above waits for this echo of its own event.
    shell.listen("rh-smoke-ready", [&shell](const Json& payload, const std::string& from) {
      shell.emit("rh-smoke-ping", Json{{"echo", payload}, {"from", from}});
      print_line("ready");
    });
  }
  std::string body = mode == SmokeMode::Bench ? kBenchScript : kCheckScript;
  if (mode == SmokeMode::Bench) {
    shell.set_call_observer([](const std::string& name, const Json& args, const std::string&) {
      if (name == "rh_kv_get" && args.is_object() && args.value("key", "") == "bench")
        call_arrivals().push_back(std::chrono::steady_clock::now());
    });
  }
  if (mode == SmokeMode::Script) {
    const char* path = std::getenv("RAVLOHUB_SMOKE_SCRIPT");
    std::ifstream in(path ? path : "");
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) {
      print_line("failed: no script in RAVLOHUB_SMOKE_SCRIPT");
      (void)shell.destroy_window("main");
      shell.quit();
      return;
    }
    body = text.str();
    shell.set_call_observer([](const std::string& name, const Json& args, const std::string&) {
      if (name.rfind("plugin:ad-slots|", 0) == 0)
        print_line("call " + name + " " + to_json_text(args));
    });
  }
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_script_done, new Run{mode, &shell});
}

}  // namespace rh::shell
