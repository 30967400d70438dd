// The scrape command end to end on the headless app against the loopback fixture server:
// the time from a command to its result event for a small RSS feed, and a burst of 200
// commands at once (wall time, peak threads, peak resident memory).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "support/fixture_server.h"
#include "support/test_app.h"

namespace {

using Clock = std::chrono::steady_clock;
using rh::Json;

// Counts "rh-scraped-posts" events and lets the bench wait for a number of them.
class EventCounter {
 public:
  explicit EventCounter(rh::shell::Shell& shell) {
    shell.set_emit_observer([this](const std::string& event, const Json&) {
      if (event != "rh-scraped-posts") return;
      {
        std::lock_guard lock(mu_);
        ++count_;
      }
      cv_.notify_all();
    });
  }
  long count() {
    std::lock_guard lock(mu_);
    return count_;
  }
  bool wait_for(long target) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= target; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  long count_ = 0;
};

// The worker logs a line per scrape on standard output; keep the report readable.
class QuietStdout {
 public:
  QuietStdout() : saved_(dup(STDOUT_FILENO)) {
    fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

long status_field_kb(const std::string& name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  }
  return 0;
}

// One fixture server and one app for the whole run; the settings file is read once per
// process, so it is written before the first scrape.
struct Setup {
  std::unique_ptr<rh::test::FixtureServer> server;
  std::unique_ptr<rh::test::TestApp> app;
  std::unique_ptr<EventCounter> events;
};

Setup& setup() {
  static Setup s = [] {
    Setup out;
    auto server = rh::test::FixtureServer::start(
        Json::parse(R"([{"path": "/bench.user/feed.rss", "bodyFile": "pinterest/feed.rss"}])"));
    if (!server.ok()) {
      fprintf(stderr, "fixture server: %s\n", server.error().c_str());
      std::abort();
    }
    out.server = std::move(server).value();
    Json settings{{"pinterestWeb", out.server->base_url()}, {"blockPrivateAddresses", false}};
    auto file = out.server->write_file("settings.json", rh::to_json_text(settings));
    if (!file.ok()) std::abort();
    setenv("RAVLOHUB_SETTINGS", file->c_str(), 1);
    out.app = std::make_unique<rh::test::TestApp>();
    out.events = std::make_unique<EventCounter>(out.app->shell());
    return out;
  }();
  return s;
}

Json scrape_args(int i) {
  return Json{{"network", "Pinterest"},
              {"profileName", "bench.user"},
              {"sourceId", "bench-" + std::to_string(i)}};
}

void BM_CommandToEvent(benchmark::State& state) {
  Setup& s = setup();
  QuietStdout quiet;
  int i = 0;
  for (auto _ : state) {
    const long before = s.events->count();
    const auto start = Clock::now();
    auto answer = s.app->call("rh_scrape_profile", scrape_args(i++));
    if (!answer.ok() || !s.events->wait_for(before + 1)) {
      state.SkipWithError("no answer or no event");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_CommandToEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_Burst200(benchmark::State& state) {
  Setup& s = setup();
  QuietStdout quiet;
  const int burst = static_cast<int>(state.range(0));
  long peak_threads = 0;
  for (auto _ : state) {
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
      while (sampling) {
        peak_threads = std::max(peak_threads, status_field_kb("Threads"));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const long before = s.events->count();
    const auto start = Clock::now();
    for (int i = 0; i < burst; ++i) {
      // The command answers at once; the worker runs on a thread of its own.
      (void)s.app->call("rh_scrape_profile", scrape_args(i));
    }
    const bool all = s.events->wait_for(before + burst);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    sampling = false;
    sampler.join();
    if (!all) {
      state.SkipWithError("not every event came");
      break;
    }
  }
  state.counters["peak_threads"] = static_cast<double>(peak_threads);
  state.counters["peak_rss_MB"] = static_cast<double>(status_field_kb("VmHWM")) / 1024.0;
}
BENCHMARK(BM_Burst200)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
