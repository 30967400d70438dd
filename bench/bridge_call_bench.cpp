// The shell's own work for one bridge call, without a web engine: from the message text as
// the page's bridge posts it to the reply text, for a system command answered inline (as
// rh_kv_get is, here with a fixed 64-character value instead of the file), a shell command
// with its permission-set check, a call with a wrong key and a message in another layout.
// Beside them, a plain parse of the same message text as a yardstick.
//   build/rel/bench/rh_bridge_call_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "config/app_config.h"
#include "plugins/ad-slots/src/permissions.h"
#include "shell/headless/headless_backend.h"
#include "shell/shell.h"

namespace {

using namespace rh;

constexpr const char* kPage = "rhapp://localhost/index.html";

config::AppContext bench_context() {
  config::AppContext ctx;
  ctx.identity = config::app_identity();
  ctx.hosts = config::network_hosts(config::NetworkSites{});
  ctx.windows.push_back({"main", "index.html", "RavloHub", 800, 600, true, true, true});
  ctx.plugin_manifests["ad-slots"] = ad_slots::permission_manifest();
  ctx.capabilities = config::permission_sets(ctx.hosts, ctx.plugin_manifests);
  ctx.opener_scope = config::opener_scope();
  return ctx;
}

// A shell with the main window on the app's page, driven on this thread as its main thread
// (nothing is ever queued to run).
struct Bench {
  Bench() {
    shell::Shell::Options options;
    options.context = bench_context();
    const std::string value(64, 'x');
    options.command_handler = [value](shell::CommandCall& call) {
      if (call.name != "rh_kv_get") return false;
      call.resolve(value);
      return true;
    };
    shell = std::make_shared<shell::Shell>(std::move(options),
                                           std::make_unique<shell::HeadlessBackend>());
    shell::WindowSpec spec;
    spec.label = "main";
    spec.url = "index.html";
    (void)shell->create_window(std::move(spec));
    key = shell->begin_document("main", kPage).key;
    shell->on_page_load("main", shell::PageLoad::Committed, kPage);
  }

  // As the page's bridge writes it.
  std::string message(const std::string& with_key, const std::string& cmd,
                      const std::string& args) const {
    return R"({"key":")" + with_key + R"(","cmd":")" + cmd + R"(","args":)" + args + "}";
  }

  void run(benchmark::State& state, const std::string& text) {
    std::size_t replied = 0;
    for (auto _ : state) {
      shell->on_page_message("main", text, [&replied](std::string reply) {
        replied += reply.size();
        benchmark::DoNotOptimize(reply.data());
      });
    }
    benchmark::DoNotOptimize(replied);
    if (replied == 0) state.SkipWithError("no reply");
  }

  std::shared_ptr<shell::Shell> shell;
  std::string key;
};

void BM_BridgeCall_InlineCommand(benchmark::State& state) {
  Bench b;
  b.run(state, b.message(b.key, "rh_kv_get", R"({"key":"bench"})"));
}
BENCHMARK(BM_BridgeCall_InlineCommand);

void BM_BridgeCall_ShellCommand(benchmark::State& state) {
  Bench b;
  b.run(state, b.message(b.key, "plugin:deep-link|get_current", "{}"));
}
BENCHMARK(BM_BridgeCall_ShellCommand);

void BM_BridgeCall_WrongKey(benchmark::State& state) {
  Bench b;
  b.run(state, b.message(std::string(64, '0'), "rh_kv_get", R"({"key":"bench"})"));
}
BENCHMARK(BM_BridgeCall_WrongKey);

void BM_BridgeCall_OtherLayout(benchmark::State& state) {
  Bench b;
  b.run(state,
        to_json_text(Json{{"key", b.key}, {"cmd", "rh_kv_get"}, {"args", {{"key", "bench"}}}}));
}
BENCHMARK(BM_BridgeCall_OtherLayout);

void BM_ParseMessageText(benchmark::State& state) {
  Bench b;
  const std::string text = b.message(b.key, "rh_kv_get", R"({"key":"bench"})");
  for (auto _ : state) benchmark::DoNotOptimize(parse_json(text, 128));
}
BENCHMARK(BM_ParseMessageText);

}  // namespace

BENCHMARK_MAIN();
