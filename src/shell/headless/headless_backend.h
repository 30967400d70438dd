// A shell backend with no display, for tests and tools: the main loop is a plain queue,
// windows are records, and a test poses as a page by injecting calls and page loads.
#pragma once

#include <atomic>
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
    std::uint64_t document = 0;  // the document it is for
  };
  struct Record {
    std::vector<std::string> opened;                         // labels, in order of opening
    std::vector<std::string> closed;                         // labels, in order of closing
    std::vector<std::pair<std::string, std::string>> loads;  // (label, url) of every load
    std::vector<std::pair<std::string, std::string>> evals;  // (label, script)
    struct ScriptRun {
      std::string label, body;
      Json args;
    };
    std::vector<ScriptRun> script_runs;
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
  void run_script(const std::string& label, const std::string& body, const Json& args) override;
  bool has_web_engine() const override { return web_engine_.load(); }
  void call_page(const std::string& label, const std::string& function, const Json& arg,
                 std::uint64_t document) override;
  Status open_external(const std::string& url) override;

  // --- For tests (any thread). ---
  // A page of `url` in window `label` sends a bridge message as it is (with whatever key it
  // holds); the future gets the reply text ({"ok": ...} or {"err": ...}). When the window
  // holds another document, a document of `url` loads first.
  std::future<std::string> page_message(const std::string& label, const std::string& url,
                                        const Json& message);
  // A call with the key of the document of `url` (loaded first when the window holds
  // another one); `reply` gets the reply text.
  void page_invoke(const std::string& label, const std::string& url, const std::string& cmd,
                   const Json& args, std::function<void(std::string)> reply);
  // The same, answered as a Result.
  std::future<Result<Json>> page_call(const std::string& label, const std::string& url,
                                      const std::string& cmd, const Json& args);
  // A document of `url` loads in a window, as the platform would report it: its ticket is
  // asked for, then Started, Committed, Finished.
  void page_load(const std::string& label, const std::string& url);
  // The key held by the document a window shows (empty before its first page_load).
  std::string document_key(const std::string& label) const;
  // Runs everything queued so far on the main loop and waits for it.
  void sync();
  Record record() const;
  // Whether to pose as a shell whose windows hold pages (off: features that need a page
  // fail at once, as they would on a machine without a web engine).
  void set_web_engine(bool on) { web_engine_.store(on); }
  // Called (on the main thread) for every delivery to a page.
  void set_page_call_observer(std::function<void(const PageCall&)> observer);

 private:
  // On the main thread: a document of `url` unless the window shows one already.
  void ensure_document(const std::string& label, const std::string& url);
  void load_document(const std::string& label, const std::string& url);

  Shell* shell_ = nullptr;
  std::map<std::string, std::pair<std::string, DocumentTicket>> documents_;  // label -> url, ticket
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  Record record_;
  std::atomic<bool> web_engine_{false};
  std::function<void(const PageCall&)> observer_;
};

}  // namespace rh::shell
