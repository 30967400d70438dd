/*
 * Runs scripted checks and benchmarks in the loaded main page and prints the answers as single
 * lines on standard output. run_smoke starts one script for the chosen mode, and on_script_done
 * reports its answer, closing the app after the check and script modes and leaving it open after
 * the benchmarks. Steps mode goes through run_smoke_step instead, where on_step_done carries a
 * JSON state from one document to the next until a step says it is done. Arrival times and step
 * state are statics without a lock, so this code must stay on the main thread.
 */
#include "shell/gtk/smoke.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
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

// Twenty untimed calls warm the path up before the 1,000 timed ones. Once sorted, times[500] is
// the median and times[990 - 1] the 99th percentile, the 990th smallest. Each call is awaited
// before the next, so no two overlap.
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

// The same loop over a bare script message with reply, answered by bare_message_handler.
constexpr const char* kBareBenchScript = R"js(
const post = (v) => window.webkit.messageHandlers.rhBenchBare.postMessage(v);
for (let i = 0; i < 20; i++) await post("warm");
for (let i = 0; i < 1001; i++) await post("bench");
return JSON.stringify({ n: 1000 });
)js";

// Arrival times of the page's rh_kv_get calls in bench mode. The page sends each call as
// soon as the previous answer arrives, so the gap between two arrivals is one whole round
// trip (answer to the page, next call to native), timed with the native clock: the page's
// own clock is too coarse for it. Touched on the main thread only.
std::vector<std::chrono::steady_clock::time_point>& call_arrivals() {
  static std::vector<std::chrono::steady_clock::time_point> arrivals;
  return arrivals;
}

// Answers at once with a fixed string, so that the gaps between messages hold no command work.
// Only the text "bench" is recorded; the 20 "warm" messages are answered but leave no arrival.
// TRUE tells WebKit that the reply is taken care of.
gboolean bare_message_handler(WebKitUserContentManager*, JSCValue* value,
                              WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  if (text && std::strcmp(text, "bench") == 0)
    call_arrivals().push_back(std::chrono::steady_clock::now());
  g_free(text);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "ok");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// Turns the arrivals into a JSON text, or {} when too few came. In bench mode 20 warm-up and 1,000
// timed calls are recorded, so i runs from 20 to 1,019 and the first gap starts at the last
// warm-up call. In bench-bare mode 1,001 are recorded and i runs from 1 to 1,000. The figures are
// then gaps[500] and gaps[989], the ranks the page's script uses too.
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

// Line breaks become spaces because one message must stay one line, and a script's answer or an
// error text may hold its own. The flush matters when standard output is a pipe: the line would
// otherwise sit in the buffer while a test waits for "ready".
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

// Ends the one script of run_smoke and takes back the Run allocated there. A script that throws,
// or returns something other than a string, ends in the "failed" branch.
void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  Run run = *static_cast<Run*>(data);
  delete static_cast<Run*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    if (run.mode == SmokeMode::Bench) {
      print_line(std::string("round trip ") + text);
      print_line("native round trip " + native_round_trips());
    } else if (run.mode == SmokeMode::BenchBare) {
      // The page's answer is only a sign that the loop ended; the figures come from the recorded
      // arrivals.
      print_line("bare message round trip " + native_round_trips());
    } else {
      print_line(std::string("result ") + text);
    }
    g_free(text);
  } else {
    print_line(std::string("failed ") + (error ? error->message : "no answer"));
  }
  g_clear_error(&error);
  if (value) g_object_unref(value);
  // Destroying the window from code drops its record first, and Shell::on_window_closed quits only
  // for a window still on record, so quit has to be called here as well.
  if (run.mode == SmokeMode::Check || run.mode == SmokeMode::Script) {
    Status s = run.shell->destroy_window("main");
    if (!s) print_line("could not close: " + s.error());
    run.shell->quit();
  }
}

// Steps mode, touched on the main thread only.
struct Steps {
  bool loaded = false;
  // Set by finish_steps; from then on no step starts and a late answer is dropped.
  bool done = false;
  // The document the last step ran in: a load that fails before it commits (a certificate
  // refused at first sight) finishes on the document that is still there.
  std::uint64_t stepped_commits = 0;
  std::string body;
  std::string state = "{}";
  // Calls seen by name: all of them, and those that arrived while the main view already
  // showed one of the app's own addresses.
  std::map<std::string, std::pair<long, long>> calls;
};

Steps& steps() {
  static Steps s;
  return s;
}

struct StepRun {
  Shell* shell;
  std::string url;
};

void finish_steps(Shell& shell, const std::string& result) {
  Steps& s = steps();
  s.done = true;
  Json calls = Json::object();
  for (const auto& [name, counts] : s.calls)
    calls[name] = Json{{"seen", counts.first}, {"whileApp", counts.second}};
  print_line("calls " + to_json_text(calls));
  print_line("result " + result);
  Status closed = shell.destroy_window("main");
  if (!closed) print_line("could not close: " + closed.error());
  shell.quit();
}

// Takes the answer of one step. The StepRun made by run_smoke_step is owned from here and freed on
// every way out.
void on_step_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<StepRun> run(static_cast<StepRun*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  Steps& s = steps();
  std::optional<Json> answer;
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    answer = parse_json(text);
    g_free(text);
  }
  if (!s.done) {
    if (!answer || !answer->is_object()) {
      // A step that navigates away loses its answer; the next document's step goes on.
      print_line("step at " + run->url.substr(0, 80) + " ended without an answer" +
                 (error ? std::string(": ") + error->message : std::string()));
    } else {
      // A step that returns no state leaves the previous one in force.
      if (answer->contains("state")) s.state = to_json_text((*answer)["state"]);
      print_line("step at " + run->url.substr(0, 80) + " answered");
      // A missing "done" counts as false, and the run waits for the next document; a missing
      // result is printed as null.
      if (answer->value("done", false)) {
        Json r = answer->contains("result") ? (*answer)["result"] : Json();
        finish_steps(*run->shell, to_json_text(r));
      }
    }
  }
  g_clear_error(&error);
  if (value) g_object_unref(value);
}

}  // namespace

// Runs the script in the document now shown, at most once per commit. Both counters start at 0, so
// nothing runs before the first commit. That commit makes the count 1 and a step runs; a load that
// then fails without committing finishes with the count still 1 and is skipped, and the next
// commit, 2, runs the next step.
void run_smoke_step(Shell& shell, WebKitWebView* view, const std::string& url) {
  Steps& s = steps();
  if (s.done) return;
  auto page = shell.window_page("main");
  if (!page || page->commits == s.stepped_commits) return;
  s.stepped_commits = page->commits;
  // The script is read and the observer installed on the first step only, so calls made before
  // that are not counted.
  if (!s.loaded) {
    s.loaded = true;
    const char* path = std::getenv("RAVLOHUB_SMOKE_SCRIPT");
    std::ifstream in(path ? path : "");
    std::ostringstream text;
    text << in.rdbuf();
    // A file that cannot be opened shows in the stream, an empty one only in the text, hence both
    // tests.
    if (!in || text.str().empty()) {
      print_line("failed: no script in RAVLOHUB_SMOKE_SCRIPT");
      finish_steps(shell, "null");
      return;
    }
    // The state crosses as text and is parsed inside the page, so each step works on its own copy.
    s.body = "const state = JSON.parse(stateText);\n" + text.str();
    shell.set_call_observer([view](const std::string& name, const Json& args, const std::string&) {
      // Store calls are told apart by the first part of their key ("rh_kv_set race").
      std::string label = name;
      if (args.is_object() && args.contains("key") && args["key"].is_string()) {
        const std::string& key = args["key"].get_ref<const std::string&>();
        // With rh_kv_set, key "race-17" gives "rh_kv_set race". Without a dash find returns npos,
        // and the minimum then cuts the key at 40 characters.
        label.append(" ").append(key, 0, std::min<std::size_t>(key.find('-'), 40));
      }
      // The view's address changes as a load starts, before its document commits: a
      // call judged by that address would have passed for the app's.
      const char* shown = webkit_web_view_get_uri(view);
      auto& counts = steps().calls[label];
      ++counts.first;
      if (shown && Shell::is_local_url(shown)) ++counts.second;
    });
  }
  // The entries of this dictionary become variables of the script, so their names must match what
  // the body reads.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "stateText", g_variant_new_string(s.state.c_str()));
  g_variant_builder_add(&args, "{sv}", "url", g_variant_new_string(url.c_str()));
  print_line("step at " + url.substr(0, 80));
  webkit_web_view_call_async_javascript_function(view, s.body.c_str(), -1,
                                                 g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, on_step_done, new StepRun{&shell, url});
}

// Matches whole values: "1" is the check and "bench" the benchmark, while an unset or unknown
// value leaves the hooks off.
SmokeMode smoke_mode_from_env() {
  const char* v = std::getenv("RAVLOHUB_SMOKE");
  if (!v) return SmokeMode::Off;
  if (std::strcmp(v, "1") == 0) return SmokeMode::Check;
  if (std::strcmp(v, "bench") == 0) return SmokeMode::Bench;
  if (std::strcmp(v, "bench-bare") == 0) return SmokeMode::BenchBare;
  if (std::strcmp(v, "script") == 0) return SmokeMode::Script;
  if (std::strcmp(v, "steps") == 0) return SmokeMode::Steps;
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
  if (mode == SmokeMode::BenchBare) {
    body = kBareBenchScript;
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    // Connected before the handler is registered, so no message can arrive unheard. The signal
    // detail, the registered name and the name used in the script must be the same.
    g_signal_connect(content, "script-message-with-reply-received::rhBenchBare",
                     G_CALLBACK(bare_message_handler), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "rhBenchBare",
                                                                           nullptr);
  }
  if (mode == SmokeMode::Script) {
    const char* path = std::getenv("RAVLOHUB_SMOKE_SCRIPT");
    std::ifstream in(path ? path : "");
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) {
      // Ends the app rather than leave a test waiting for an answer that cannot come.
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
  // The null world name selects the page's own script world. on_script_done frees the Run.
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_script_done, new Run{mode, &shell});
}

}  // namespace rh::shell
