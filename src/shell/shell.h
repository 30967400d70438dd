// The window shell: windows by label, the command bridge with its permission sets, events
// between native code and pages, scripts, the embedded interface and the plugins.
//
// Every method is thread-safe. Work on windows runs on the main (event-loop) thread; a
// call from another thread queues it there and returns without waiting, so the main thread
// never waits on a worker.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "config/app_config.h"
#include "shell/call.h"
#include "shell/state_store.h"
#include "shell/task_pool.h"

namespace rh::config {
class ResolvedPermissions;
}  // namespace rh::config

namespace rh::shell {

class Shell;
class Backend;

// The scheme and host under which the embedded interface is served.
inline constexpr std::string_view kAppScheme = "rhapp";
inline constexpr std::string_view kAppOrigin = "rhapp://localhost";

// Started: a load began; Committed: the new document replaced the old one; Finished: the
// load ended (also after a failure).
enum class PageLoad { Started, Committed, Finished };

// What the bridge of one top-frame document carries: a secret key that only this document
// holds, its public id (deliveries from native code name it) and the origin it is for.
// An empty key: the document may call nothing.
struct DocumentTicket {
  std::string key;
  std::uint64_t id = 0;
  std::string origin;
};

// The main window's answer to a navigation, before anything of it loads.
enum class NavigationVerdict {
  Allow,           // let it go on (a frame may load it; the main frame's response is checked)
  OpenExternally,  // a user's link to a page that may not load here: the link opener takes it
  LoadAppPage,     // a page heading for the app's origin: load the app's own page instead
};

struct WindowSpec {
  std::string label;
  std::string url;  // a file of the embedded interface ("index.html") or an absolute address
  std::string title = "RavloHub";
  int width = 800;
  int height = 600;
  bool visible = true;
  std::string user_agent;   // empty: the web view's own
  std::string init_script;  // runs at the start of every top-frame document
  // Called on the main thread for every load of the window's page.
  std::function<void(Shell&, const std::string& label, PageLoad, const std::string& url)>
      on_page_load;
};

using ListenerId = std::uint64_t;
using EventHandler = std::function<void(const Json& payload, const std::string& window)>;
// Where a page's event came from: the window and the address its document committed with.
struct EventSource {
  std::string window;
  std::string url;
};
using SourcedEventHandler = std::function<void(const Json& payload, const EventSource& source)>;

struct PluginApi {
  std::string name;
  Json config;  // null when the configuration holds no entry for the plugin
};

struct Plugin {
  std::string name;
  std::function<Status(Shell&, PluginApi)> setup;
  // Gets every permitted call of "plugin:<name>|...", with `call.name` the part after "|".
  // Returns true when it took over the call (moved it out); false leaves it unanswered and
  // the shell rejects it as not found.
  std::function<bool(Shell&, CommandCall&)> handler;
};

// Handler of the system's own commands (names without a "plugin:" prefix).
using CommandHandler = std::function<bool(CommandCall&)>;
using SetupHook = std::function<Status(Shell&)>;

// The text the page gets for a name nothing handles.
std::string command_not_found(std::string_view name);

// Counts work whose results are still to come out (tasks, scrape threads); tools that
// drive the shell without a window wait for it to reach zero.
class WorkCounter {
 public:
  class Guard {
   public:
    explicit Guard(WorkCounter* c) : c_(c) { c_->add(1); }
    Guard(Guard&& o) noexcept : c_(o.c_) { o.c_ = nullptr; }
    Guard(const Guard&) = delete;
    ~Guard() {
      if (c_) c_->add(-1);
    }

   private:
    WorkCounter* c_;
  };
  Guard guard() { return Guard(this); }
  long pending() const { return n_.load(); }

 private:
  void add(long d) { n_.fetch_add(d); }
  std::atomic<long> n_{0};
};

class Shell : public std::enable_shared_from_this<Shell> {
 public:
  struct Options {
    config::AppContext context;
    std::vector<Plugin> plugins;  // in order of registration
    CommandHandler command_handler;
    SetupHook setup;
  };

  Shell(Options options, std::unique_ptr<Backend> backend);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates the configured windows, runs the plugins' set-ups in order, then the set-up
  // hook. Main thread, before run().
  Status start();
  // Runs the event loop until quit().
  void run();
  void quit();

  // Set before start(); the handler of the system's own commands.
  void set_command_handler(CommandHandler handler) {
    options_.command_handler = std::move(handler);
  }

  const config::AppContext& context() const { return options_.context; }
  std::string app_version() const { return options_.context.identity.version; }
  // The application's data folder: $XDG_DATA_HOME/<identifier>, else
  // ~/.local/share/<identifier>.
  Result<std::filesystem::path> data_dir() const;

  // Windows.
  Status create_window(WindowSpec spec);
  // Destroys a window at once. The loop goes on (it ends when the user closes "main").
  Status destroy_window(const std::string& label);
  bool has_window(const std::string& label) const;
  // Loads an absolute http(s) address, or a file of the embedded interface.
  Status navigate(const std::string& label, const std::string& url);
  // The document a window holds: its address as it committed, and how many documents have
  // committed in the window so far. Nothing when there is no such window.
  struct WindowPage {
    std::string url;
    std::uint64_t commits = 0;
  };
  std::optional<WindowPage> window_page(const std::string& label) const;
  // Dispatches a script to the window's current page; says only whether it could be sent.
  Status eval_script(const std::string& label, const std::string& script);
  // Runs `body` as the body of an async function in the window's current page, with a local
  // `args` holding `args` (passed as data, never spliced into the script's text).
  Status run_script(const std::string& label, const std::string& body, const Json& args);
  // Whether windows hold real web pages (false on a shell without a web engine).
  bool has_web_engine() const;

  // Events to pages: delivered to windows whose current page listens to the name.
  void emit(const std::string& event, const Json& payload);
  void emit_to(const std::string& label, const std::string& event, const Json& payload);
  // Native listeners of events that pages emit.
  ListenerId listen(const std::string& event, EventHandler handler);
  // The same, told the address of the emitting document as well.
  ListenerId listen_with_source(const std::string& event, SourcedEventHandler handler);
  void unlisten(ListenerId id);

  // Deep links: the addresses that launched the application (null when none), and new
  // ones handed on while it runs (emitted to pages as "deep-link://new-url").
  std::optional<std::vector<std::string>> launch_urls() const;
  void set_launch_urls(std::vector<std::string> urls);
  void deep_links_opened(std::vector<std::string> urls);

  // Opens an address with the desktop's default handler (no scope check here).
  Status open_external(const std::string& url);

  // Calls window.__rhBridge.<function>(arg) in the window's page, if that page is still
  // the document `document` when the call runs there.
  void call_page(const std::string& label, const std::string& function, const Json& arg,
                 std::uint64_t document);
  // Sees every event native code emits to pages, listened to or not (tools and tests).
  void set_emit_observer(std::function<void(const std::string&, const Json&)> observer);
  // Sees every command call a page makes (name as called, arguments, window), before it is
  // checked (tests and the smoke hooks).
  void set_call_observer(
      std::function<void(const std::string&, const Json&, const std::string&)> observer);

  void post_main(std::function<void()> fn);
  // Runs a task on the shared pool; counted as pending work until it ends.
  void spawn_task(std::function<void()> fn);
  WorkCounter& work() { return work_; }
  StateStore& state() { return state_; }
  Backend& backend() { return *backend_; }

  // --- Called by backends on the main thread. ---
  // A top-frame document of `url` is about to start in window `label`: its response is in
  // and nothing of it has run. Answers what its bridge must carry. A call is judged by the
  // document its key was issued to, never by what the window shows when the call arrives;
  // keys of earlier documents stop working once a later document commits.
  DocumentTicket begin_document(const std::string& label, const std::string& url);
  // A message posted by a page's bridge: {"key", "cmd", "args"}. `reply` gets the JSON
  // text {"ok": value} or {"err": text}, from any thread.
  void on_page_message(const std::string& label, std::string_view message,
                       std::function<void(std::string)> reply);
  void on_page_load(const std::string& label, PageLoad kind, const std::string& url);
  void on_window_closed(const std::string& label);
  // The navigation policy, asked before a navigation of any frame goes on (`user_link`: the
  // user clicked a link), and once more, with the final address, before a main-frame
  // document of `url` may load. Only the window "main" has a policy; other windows load
  // what their owners send them to.
  NavigationVerdict judge_navigation(const std::string& label, const std::string& url,
                                     bool user_link) const;
  bool may_load(const std::string& label, const std::string& url) const;

  // True for an address of the application's own embedded pages.
  static bool is_local_url(std::string_view url);
  // The address a window loads for a spec's url.
  static std::string resolve_page_url(const std::string& url);

 private:
  // A document's key: pending from begin_document until a document commits, then kept
  // for the committed document of its origin and dropped for every other.
  struct DocumentKey {
    std::string key;
    std::uint64_t id;
    std::string url;
    bool committed;
    // The permission sets resolved for this window and `url`, on the document's first call
    // (dropped whenever `url` changes).
    std::shared_ptr<const config::ResolvedPermissions> rights;
  };
  struct WindowState {
    WindowSpec spec;
    std::string url;  // the committed document's address
    std::uint64_t commits = 0;
    std::vector<DocumentKey> documents;
    std::map<std::string, std::uint64_t> listening;  // event -> document listening
  };
  struct NativeListener {
    ListenerId id;
    std::string event;
    SourcedEventHandler handler;
  };

  using CallObserver = std::function<void(const std::string&, const Json&, const std::string&)>;

  void handle_call(CommandCall call, const config::ResolvedPermissions& rights,
                   const CallObserver* observer);
  bool handle_builtin(CommandCall& call, std::string_view group, std::string_view name);
  void deliver_to_page(const std::string& label, const std::string& event, const Json& payload);
  void page_listen(const CommandCall& call, bool on);
  void page_emit(CommandCall& call, bool to_target);
  void dispatch_page_event(const EventSource& from, const std::string& event, const Json& payload);

  Options options_;
  std::unique_ptr<Backend> backend_;
  StateStore state_;
  TaskPool pool_;
  WorkCounter work_;

  mutable std::mutex mu_;
  std::map<std::string, WindowState> windows_;
  std::vector<NativeListener> listeners_;
  ListenerId next_listener_ = 1;
  std::optional<std::vector<std::string>> launch_urls_;
  std::uint64_t next_document_ = 1;
  std::function<void(const std::string&, const Json&)> emit_observer_;
  // Shared, so that a call takes it without copying the function.
  std::shared_ptr<const CallObserver> call_observer_;
};

// What a platform provides. Every method but post_main, run, quit and open_external is
// called on the main thread only.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual void attach(Shell& shell) = 0;
  virtual void post_main(std::function<void()> fn) = 0;
  virtual void run() = 0;
  virtual void quit() = 0;
  // Opens a window on `url` with the page-side bridge and the window's init script
  // (`spec.init_script`) at the start of every top-frame document. The bridge of each
  // document carries the ticket of Shell::begin_document, asked for once its response is in.
  virtual Status open_window(const WindowSpec& spec, const std::string& url) = 0;
  virtual void close_window(const std::string& label) = 0;
  virtual void load_url(const std::string& label, const std::string& url) = 0;
  virtual void eval(const std::string& label, const std::string& script) = 0;
  // Runs `body` as an async function's body with a local `args` (the JSON of `args`).
  virtual void run_script(const std::string& label, const std::string& body, const Json& args) = 0;
  // False for a backend whose windows are records with no page in them.
  virtual bool has_web_engine() const = 0;
  // Calls window.__rhBridge.<function>(arg) in the window's page, passing `arg` as data
  // (never spliced into script text); the page skips it unless it is the document
  // `document`.
  virtual void call_page(const std::string& label, const std::string& function, const Json& arg,
                         std::uint64_t document) = 0;
  virtual Status open_external(const std::string& url) = 0;
};

// 256 bits from the kernel as 64 hexadecimal digits: a key no page can guess.
std::string random_key();

// "scheme://host[:port]" of an address, lower-cased; empty when it has none.
std::string url_origin(std::string_view url);

}  // namespace rh::shell
