// rh-call: runs the real start-up, dispatcher and plugins on the headless shell and answers
// command calls read as JSON lines on standard input:
//   {"cmd":"rh_kv_get","args":{"key":"a"},"window":"main","url":"rhapp://localhost/index.html"}
// ("args", "window" and "url" optional). Writes one JSON line per answer ({"ok":...} or
// {"err":...}) and per event emitted to pages ({"event":...,"payload":...}), in the order
// they happen, and exits once its input has ended and every started call, task and event
// has come out. Standard output carries those lines only, each written whole; the app's log
// lines go to standard error.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/startup.h"
#include "common/json.h"
#include "common/result.h"
#include "shell/headless/headless_backend.h"

namespace {

std::mutex out_mu;
int json_fd = STDOUT_FILENO;

void print_line(const rh::Json& value) {
  std::string line = rh::to_json_text(value);
  line.push_back('\n');
  std::lock_guard lock(out_mu);
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(json_fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader went away
    done += static_cast<std::size_t>(n);
  }
}

// The app logs some lines to standard output; those go to standard error from here on, and
// the JSON lines to a descriptor of their own on the original output.
void keep_stdout_for_json() {
  std::fflush(stdout);
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return;
  json_fd = fd;
}

struct Input {
  std::string cmd, window, url;
  rh::Json args;
};

// The call of one input line, or the text of its error line.
rh::Result<Input> read_input(const std::string& line, const std::string& main_url) {
  auto parsed = rh::parse_json(line);
  if (!parsed || !parsed->is_object() || !parsed->contains("cmd") ||
      !(*parsed)["cmd"].is_string()) {
    return rh::err("rh-call: expected {\"cmd\": text, \"args\": object}");
  }
  Input in{(*parsed)["cmd"].get<std::string>(), "main", main_url, rh::Json::object()};
  for (const auto& [key, field] : {std::pair{"window", &in.window}, std::pair{"url", &in.url}}) {
    auto it = parsed->find(key);
    if (it == parsed->end()) continue;
    if (!it->is_string()) {
      return rh::err(std::string("rh-call: \"") + key + "\" must be text, got " +
                     rh::describe_json_value(*it));
    }
    *field = it->get<std::string>();
  }
  if (auto it = parsed->find("args"); it != parsed->end()) {
    if (!it->is_object()) {
      return rh::err("rh-call: \"args\" must be an object, got " + rh::describe_json_value(*it));
    }
    in.args = *it;
  }
  return in;
}

}  // namespace

int main() {
  keep_stdout_for_json();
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
    auto input = read_input(line, main_url);
    if (!input) {
      print_line(rh::Json{{"err", input.error()}});
      continue;
    }
    const std::string& window = input->window;
    const std::string& url = input->url;
    ++open_calls;
    // The answer is printed by whichever thread settles the call. A call from another page
    // than the window shows loads that page first, as a page has to be there to call.
    headless->page_invoke(window, url, input->cmd, input->args, [&open_calls](std::string reply) {
      auto parsed = rh::parse_json(reply);
      print_line(parsed ? *parsed : rh::Json{{"err", reply}});
      --open_calls;
    });
  }
  while (open_calls.load() > 0 || shell->work().pending() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  headless->sync();
  std::fflush(stdout);  // log lines, now on standard error
  std::fflush(stderr);
  // Detached threads may still run; nothing is torn down under them.
  std::_Exit(0);
}
