// rh-call: runs the real start-up, dispatcher and plugins on the headless shell and answers
// command calls read as JSON lines on standard input:
//   {"cmd":"rh_kv_get","args":{"key":"a"},"window":"main","url":"rhapp://localhost/index.html"}
// ("window" and "url" optional). Writes one JSON line per answer ({"ok":...} or {"err":...})
// and per event emitted to pages ({"event":...,"payload":...}), in the order they happen,
// and exits once its input has ended and every started call, task and event has come out.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/startup.h"
#include "common/json.h"
#include "shell/headless/headless_backend.h"

namespace {

std::mutex out_mu;

void print_line(const rh::Json& value) {
  std::string line = rh::to_json_text(value);
  std::lock_guard lock(out_mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  auto backend = std::make_unique<rh::shell::HeadlessBackend>();
  auto* headless = backend.get();
  auto built = rh::app::build_app(std::move(backend), {});
  if (!built) {
    std::fprintf(stderr, "rh-call: %s\n", built.error().c_str());
    return 1;
  }
  std::shared_ptr<rh::shell::Shell> shell = *built;
  shell->set_emit_observer([](const std::string& event, const rh::Json& payload) {
    print_line(rh::Json{{"event", event}, {"payload", payload}});
  });
  std::thread loop([shell] { shell->run(); });

  std::atomic<long> open_calls{0};
  const std::string main_url = std::string(rh::shell::kAppOrigin) + "/index.html";
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto input = rh::parse_json(line);
    if (!input || !input->is_object() || !input->contains("cmd") || !(*input)["cmd"].is_string()) {
      print_line(rh::Json{{"err", "rh-call: expected {\"cmd\": text, \"args\": object}"}});
      continue;
    }
    const rh::Json& in = *input;
    std::string window = in.value("window", std::string("main"));
    std::string url = in.value("url", main_url);
    rh::Json args = in.contains("args") ? in["args"] : rh::Json::object();
    ++open_calls;
    // The answer is printed by whichever thread settles the call. A call from another page
    // than the window shows loads that page first, as a page has to be there to call.
    headless->page_invoke(window, url, in["cmd"].get<std::string>(), args,
                          [&open_calls](std::string reply) {
                            auto parsed = rh::parse_json(reply);
                            print_line(parsed ? *parsed : rh::Json{{"err", reply}});
                            --open_calls;
                          });
  }
  while (open_calls.load() > 0 || shell->work().pending() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  headless->sync();
  std::fflush(stdout);
  std::fflush(stderr);
  // Detached threads may still run; nothing is torn down under them.
  std::_Exit(0);
}
