// A shell backend with no display, for tests and tools: the main loop is a plain queue,
// windows are records, and a test poses as a page by injecting calls and page loads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace rh::shell {

class HeadlessBackend : public Backend {
 public:
  struct PageCall {
    std::string label, function;
    Json arg;
  };
  struct Record {
    std::vector<std::string> opened;                         // labels, in order of opening
    std::vector<std::string> closed;                         // labels, in order of closing
    std::vector<std::pair<std::string, std::string>> loads;  // (label, url) of every load
    std::vector<std::pair<std::string, std::string>> evals;  // (label, script)
    std::vector<PageCall> page_calls;  // events and channel messages delivered to pages
    std::vector<std::string> opened_externally;
    std::map<std::string, WindowSpec> windows;  // open windows
  };

  void attach(Shell& shell) override { shell_ = &shell; }
  void post_main(std::function<void()> fn) override;
  void run() override;
  void quit() override;
  Status open_window(const WindowSpec& spec, const std::string& url) override;
  void close_window(const std::string& label) override;
  void load_url(const std::string& label, const std::string& url) override;
  void eval(const std::string& label, const std::string& script) override;
  void call_page(const std::string& label, const std::string& function, const Json& arg,
                 const std::string& origin) override;
  Status open_external(const std::string& url) override;

  // --- For tests (any thread). ---
  // Sends a bridge message as the page `url` in window `label` would; the future gets the
  // reply text ({"ok": ...} or {"err": ...}). `key` defaults to the shell's command key.
  std::future<std::string> page_message(const std::string& label, const std::string& url,
                                        const Json& message);
  // A call with the right key, answered as a Result.
  std::future<Result<Json>> page_call(const std::string& label, const std::string& url,
                                      const std::string& cmd, const Json& args);
  // Reports a page load of a window, as the platform would (Started, Committed, Finished).
  void page_load(const std::string& label, const std::string& url);
  // Runs everything queued so far on the main loop and waits for it.
  void sync();
  Record record() const;
  // Called (on the main thread) for every delivery to a page.
  void set_page_call_observer(std::function<void(const PageCall&)> observer);

 private:
  Shell* shell_ = nullptr;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  Record record_;
  std::function<void(const PageCall&)> observer_;
};

}  // namespace rh::shell
