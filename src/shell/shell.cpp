/*
 * Keeps the record of windows and their documents, and carries commands, events and navigation
 * between pages, native code and a Backend. Window operations check the record under mu_ on the
 * caller's thread, then queue the platform work with post_main. A page's key comes from
 * begin_document; on_page_message turns a message with that key into a CommandCall, and
 * handle_call checks its rights and sends it to a plugin, a built-in group or the app. A commit
 * reported to on_page_load ends the keys and subscriptions of the document before. Backend calls,
 * handlers and observers run with mu_ released.
 */
#include "shell/shell.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/utf8.h"
#include "config/permissions.h"
#include "shell/args.h"

namespace rh::shell {

std::string command_not_found(std::string_view name) {
  std::string out = "Command ";
  out.append(quoted_input(name)).append(" not found");
  return out;
}

std::string url_origin(std::string_view url) {
  config::UrlParts parts = config::split_url(url);
  if (parts.scheme.empty() || parts.host.empty()) return {};
  // Keep an explicit port: two local servers on one host are two origins.
  return parts.scheme + "://" + parts.host + (parts.port.empty() ? "" : ":" + parts.port);
}

std::string random_key() {
  unsigned char bytes[32];
  std::size_t got = 0;
  // getrandom may hand out fewer bytes than asked for, so the loop fills the rest. With no random
  // source the process stops rather than issue a predictable key. The 32 bytes become 64 hex
  // digits, high half first: 0xa7 gives "a7".
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) {
      std::fputs("[RH] no random source for the command keys\n", stderr);
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

namespace {

// Documents that started but never committed (a refused or cancelled load): only the
// newest few may still commit.
constexpr std::size_t kMaxPendingDocuments = 8;

// How deep a bridge message may nest, its envelope included.
constexpr std::size_t kMaxMessageDepth = 128;

}  // namespace

Shell::Shell(Options options, std::unique_ptr<Backend> backend)
    : options_(std::move(options)), backend_(std::move(backend)) {}

Shell::~Shell() = default;

// The backend is attached before any window is made, as it reports back to this Shell. Windows are
// registered before the plugins and the app are set up, so setup code can find them by label. The
// first failure ends the start and is returned; what was set up before it stays.
Status Shell::start() {
  backend_->attach(*this);
  for (const config::WindowConfig& w : options_.context.windows) {
    WindowSpec spec;
    spec.label = w.label;
    spec.url = w.page;
    spec.title = w.title;
    spec.width = w.width;
    spec.height = w.height;
    spec.visible = w.visible;
    if (Status s = create_window(std::move(spec)); !s) return s;
  }
  for (const Plugin& plugin : options_.plugins) {
    if (!plugin.setup) continue;
    if (Status s = plugin.setup(*this, PluginApi{plugin.name, Json()}); !s) return s;
  }
  if (options_.setup) return options_.setup(*this);
  return {};
}

void Shell::run() {
  backend_->run();
}
void Shell::quit() {
  backend_->quit();
}

// Only an absolute path counts, so a relative or empty XDG_DATA_HOME falls through to HOME. With
// XDG_DATA_HOME=/data and identifier demo the result is /data/demo; with only HOME=/home/u it is
// /home/u/.local/share/demo. The folder is not created here.
Result<std::filesystem::path> Shell::data_dir() const {
  const std::string& id = options_.context.identity.identifier;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return std::filesystem::path(xdg) / id;
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return err("could not resolve the home folder: HOME is not set");
  return std::filesystem::path(home) / ".local" / "share" / id;
}

// Compares whole origins, so an address that merely starts with the app's origin text does not
// pass.
bool Shell::is_local_url(std::string_view url) {
  return url_origin(url) == kAppOrigin;
}

// A text without a scheme is a path in the app: "a.html" and "/a.html" both give the app origin
// followed by /a.html, and an empty text gives its root.
std::string Shell::resolve_page_url(const std::string& url) {
  if (!config::url_scheme(url).empty()) return url;
  std::string out(kAppOrigin);
  if (url.empty() || url.front() != '/') out += '/';
  return out + url;
}

Status Shell::create_window(WindowSpec spec) {
  if (spec.label.empty()) return err("window label is empty");
  std::string url = resolve_page_url(spec.url);
  std::string scheme = config::url_scheme(url);
  if (scheme != "http" && scheme != "https" && scheme != kAppScheme)
    return err("invalid url: " + spec.url);
  {
    std::lock_guard lock(mu_);
    if (windows_.count(spec.label)) return err("a window labelled " + spec.label + " exists");
    // The label is taken before the platform window exists, so a second call with it fails at once
    // and other calls can already name the window. spec is copied here because the closure below
    // takes it by move.
    windows_[spec.label] = WindowState{spec, url, 0, {}, {}};
  }
  post_main([this, spec = std::move(spec), url] {
    // By now the caller has been told of success, so a failure can only be logged; erasing the
    // record frees the label.
    if (Status s = backend_->open_window(spec, url); !s) {
      std::fprintf(stderr, "[RH] window %s failed: %s\n", spec.label.c_str(), s.error().c_str());
      std::lock_guard lock(mu_);
      windows_.erase(spec.label);
    }
  });
  return {};
}

Status Shell::destroy_window(const std::string& label) {
  {
    std::lock_guard lock(mu_);
    // The record goes at once and the platform window later, so queued work that checks has_window
    // in between does nothing.
    if (!windows_.erase(label)) return err("window not found: " + label);
  }
  post_main([this, label] { backend_->close_window(label); });
  return {};
}

bool Shell::has_window(const std::string& label) const {
  std::lock_guard lock(mu_);
  return windows_.count(label) > 0;
}

Status Shell::navigate(const std::string& label, const std::string& url) {
  std::string target = resolve_page_url(url);
  std::string scheme = config::url_scheme(target);
  if ((scheme != "http" && scheme != "https" && scheme != kAppScheme) ||
      config::url_host(target).empty())
    return err("invalid url: " + url);
  if (!has_window(label)) return err("window not found: " + label);
  post_main([this, label, target] {
    // Looked up again because the window may have been destroyed while this was queued.
    if (has_window(label)) backend_->load_url(label, target);
  });
  return {};
}

std::optional<Shell::WindowPage> Shell::window_page(const std::string& label) const {
  std::lock_guard lock(mu_);
  auto w = windows_.find(label);
  if (w == windows_.end()) return std::nullopt;
  return WindowPage{w->second.url, w->second.commits};
}

Status Shell::eval_script(const std::string& label, const std::string& script) {
  if (!has_window(label)) return err("window not found: " + label);
  post_main([this, label, script] {
    if (has_window(label)) backend_->eval(label, script);
  });
  return {};
}

Status Shell::run_script(const std::string& label, const std::string& body, const Json& args) {
  if (!has_window(label)) return err("window not found: " + label);
  post_main([this, label, body, args] {
    if (has_window(label)) backend_->run_script(label, body, args);
  });
  return {};
}

bool Shell::has_web_engine() const {
  return backend_->has_web_engine();
}

void Shell::call_page(const std::string& label, const std::string& function, const Json& arg,
                      std::uint64_t document) {
  post_main([this, label, function, arg, document] {
    if (has_window(label)) backend_->call_page(label, function, arg, document);
  });
}

void Shell::set_emit_observer(std::function<void(const std::string&, const Json&)> observer) {
  std::lock_guard lock(mu_);
  emit_observer_ = std::move(observer);
}

void Shell::set_call_observer(
    std::function<void(const std::string&, const Json&, const std::string&)> observer) {
  // Held by shared pointer so that on_page_message can take it under the lock and call it
  // afterwards, even if it is replaced meanwhile. An empty function is stored as null and turns
  // observing off.
  auto shared = observer ? std::make_shared<const CallObserver>(std::move(observer)) : nullptr;
  std::lock_guard lock(mu_);
  call_observer_ = std::move(shared);
}

void Shell::emit(const std::string& event, const Json& payload) {
  std::function<void(const std::string&, const Json&)> observer;
  {
    std::lock_guard lock(mu_);
    observer = emit_observer_;
  }
  // The observer hears the event at once, on the caller's thread. The windows are picked later,
  // when the queued part runs, so a page that subscribes in between still gets the event.
  if (observer) observer(event, payload);
  post_main([this, event, payload] {
    std::vector<std::pair<std::string, std::uint64_t>> targets;
    {
      std::lock_guard lock(mu_);
      for (const auto& [label, w] : windows_)
        if (auto it = w.listening.find(event); it != w.listening.end())
          targets.emplace_back(label, it->second);
    }
    for (const auto& [label, document] : targets)
      backend_->call_page(label, "dispatchEvent", Json{{"event", event}, {"payload", payload}},
                          document);
  });
}

void Shell::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  post_main([this, label, event, payload] { deliver_to_page(label, event, payload); });
}

void Shell::deliver_to_page(const std::string& label, const std::string& event,
                            const Json& payload) {
  std::uint64_t document;
  {
    std::lock_guard lock(mu_);
    auto w = windows_.find(label);
    if (w == windows_.end()) return;
    auto it = w->second.listening.find(event);
    if (it == w->second.listening.end()) return;
    document = it->second;
  }
  backend_->call_page(label, "dispatchEvent", Json{{"event", event}, {"payload", payload}},
                      document);
}

ListenerId Shell::listen(const std::string& event, EventHandler handler) {
  return listen_with_source(
      event, [handler = std::move(handler)](const Json& payload, const EventSource& source) {
        handler(payload, source.window);
      });
}

ListenerId Shell::listen_with_source(const std::string& event, SourcedEventHandler handler) {
  std::lock_guard lock(mu_);
  ListenerId id = next_listener_++;
  listeners_.push_back({id, event, std::move(handler)});
  return id;
}

void Shell::unlisten(ListenerId id) {
  std::lock_guard lock(mu_);
  std::erase_if(listeners_, [id](const NativeListener& l) { return l.id == id; });
}

void Shell::dispatch_page_event(const EventSource& from, const std::string& event,
                                const Json& payload) {
  // Handlers are copied out so that they can call listen, unlisten or emit without locking mu_
  // twice; they run in order of registration on this thread.
  std::vector<SourcedEventHandler> handlers;
  {
    std::lock_guard lock(mu_);
    for (const NativeListener& l : listeners_)
      if (l.event == event) handlers.push_back(l.handler);
  }
  for (const SourcedEventHandler& h : handlers) h(payload, from);
}

std::optional<std::vector<std::string>> Shell::launch_urls() const {
  std::lock_guard lock(mu_);
  return launch_urls_;
}

void Shell::set_launch_urls(std::vector<std::string> urls) {
  std::lock_guard lock(mu_);
  // An empty list is stored as none, so that get_current answers null and not [].
  if (urls.empty())
    launch_urls_.reset();
  else
    launch_urls_ = std::move(urls);
}

void Shell::deep_links_opened(std::vector<std::string> urls) {
  if (urls.empty()) return;
  emit("deep-link://new-url", Json(urls));
}

Status Shell::open_external(const std::string& url) {
  return backend_->open_external(url);
}

void Shell::post_main(std::function<void()> fn) {
  backend_->post_main(std::move(fn));
}

void Shell::spawn_task(std::function<void()> fn) {
  pool_.spawn(
      [fn = std::move(fn), guard = std::make_shared<WorkCounter::Guard>(work_.guard())] { fn(); });
}

// ---- Page side -------------------------------------------------------------------------

DocumentTicket Shell::begin_document(const std::string& label, const std::string& url) {
  // Issues the key for a document about to load; on_page_message accepts it from here on. An
  // unknown window gets an empty ticket, whose key matches nothing.
  std::lock_guard lock(mu_);
  auto w = windows_.find(label);
  if (w == windows_.end()) return {};
  std::vector<DocumentKey>& docs = w->second.documents;
  auto pending = std::count_if(docs.begin(), docs.end(), [](auto& d) { return !d.committed; });
  // New entries go to the end, so the first uncommitted one is the oldest. With eight pending, a
  // ninth load drops that one; a committed document is never dropped here.
  if (pending >= static_cast<long>(kMaxPendingDocuments)) {
    docs.erase(std::find_if(docs.begin(), docs.end(), [](auto& d) { return !d.committed; }));
  }
  DocumentKey doc{random_key(), next_document_++, url, false, nullptr};
  docs.push_back(doc);
  return {doc.key, doc.id, url_origin(url)};
}

void Shell::on_page_message(const std::string& label, std::string_view message,
                            std::function<void(std::string)> reply) {
  auto deliver = [reply = std::move(reply)](Result<Json> r) { reply(bridge_reply_text(r)); };
  BridgeMessage msg;
  if (!msg.read(message, kMaxMessageDepth)) return deliver(err("malformed bridge message"));
  CommandCall call;
  std::shared_ptr<const config::ResolvedPermissions> rights;
  std::shared_ptr<const CallObserver> observer;
  {
    // The key is compared, never logged or echoed. It names the document that sent the
    // message: what the window shows by now may be another one.
    std::lock_guard lock(mu_);
    auto w = windows_.find(label);
    DocumentKey* doc = nullptr;
    const std::optional<std::string_view> key = msg.key();
    // A missing or empty key is refused before any comparison, and ends in the same answer as a
    // stale key or an unknown window.
    if (w != windows_.end() && key && !key->empty()) {
      for (DocumentKey& d : w->second.documents)
        if (d.key == *key) doc = &d;
    }
    if (doc) {
      // The window and the document's address decide what it may call, and neither changes
      // while the key lives: the sets are resolved once, on its first call.
      if (!doc->rights)
        doc->rights = std::make_shared<const config::ResolvedPermissions>(
            options_.context, config::CallOrigin{label, doc->url, is_local_url(doc->url)});
      // Shared pointers are copied out, so rights and observer stay alive through the call even if
      // a commit or a new observer replaces them once the lock is released.
      rights = doc->rights;
      call.url = doc->url;
      call.document = doc->id;
      observer = call_observer_;
    }
  }
  if (!rights) return deliver(err("call refused: the page does not hold the command key"));
  const std::optional<std::string_view> cmd = msg.cmd();
  if (!cmd) return deliver(err("malformed bridge message"));
  call.name = *cmd;
  if (std::optional<Json>& args = msg.args())
    call.args = std::move(*args);
  else
    call.args = Json::object();
  call.window = label;
  call.responder = std::make_shared<Responder>(std::move(deliver));
  handle_call(std::move(call), *rights, observer.get());
}

void Shell::handle_call(CommandCall call, const config::ResolvedPermissions& rights,
                        const CallObserver* observer) {
  // Runs before the rights are checked, so refused calls are observed as well.
  if (observer) (*observer)(call.name, call.args, call.window);
  const std::string full = call.name;
  try {
    if (full.rfind("plugin:", 0) == 0) {
      auto bar = full.find('|');
      if (bar == std::string::npos) return call.reject(command_not_found(full));
      if (Status s = rights.check_plugin_call(full, call.args); !s) return call.reject(s.error());
      // "plugin:app|version" has its bar at 10: substr(7, 3) gives the group "app", and the text
      // after the bar gives "version". The rights were checked on the full name just before.
      std::string group = full.substr(7, bar - 7);
      call.name = full.substr(bar + 1);
      // The shell's own groups (app, event, opener, deep-link) are served here; a plugin
      // with a handler serves its group.
      for (const Plugin& plugin : options_.plugins) {
        if (plugin.name != group || !plugin.handler) continue;
        if (plugin.handler(*this, call)) return;
        // Rejects only while the call still holds its responder: a handler that moved it away
        // answers on its own.
        if (call.responder) call.reject(command_not_found(call.name));
        return;
      }
      if (handle_builtin(call, group, call.name)) return;
      return call.reject(command_not_found(full));
    }
    if (Status s = rights.check_app_command(full); !s) return call.reject(s.error());
    if (options_.command_handler && options_.command_handler(call)) return;
    if (call.responder) call.reject(command_not_found(full));
  } catch (const std::exception& e) {
    // An exception becomes a rejection, so it does not travel on into the backend and the page
    // still gets an answer.
    if (call.responder) call.reject(std::string("command failed: ") + e.what());
  } catch (...) {
    if (call.responder) call.reject("command failed");
  }
}

// Returns true once the call is answered, by a result or a rejection; false means that the name is
// unknown and handle_call rejects it. The comma in the returns runs the answer first and then
// yields true.
bool Shell::handle_builtin(CommandCall& call, std::string_view group, std::string_view name) {
  const config::AppIdentity& id = options_.context.identity;
  if (group == "app") {
    if (name == "version") return call.resolve(id.version), true;
    if (name == "name") return call.resolve(id.product_name), true;
    if (name == "identifier") return call.resolve(id.identifier), true;
    return false;
  }
  if (group == "event") {
    if (name == "listen" || name == "unlisten") return page_listen(call, name == "listen"), true;
    if (name == "emit" || name == "emit_to") return page_emit(call, name == "emit_to"), true;
    return false;
  }
  if (group == "opener" && name == "open_url") {
    auto url = arg_text(call.args, name, "url");
    if (!url) return call.reject(url.error()), true;
    Status s = open_external(*url);
    s ? call.resolve(nullptr) : call.reject(s.error());
    return true;
  }
  if (group == "deep-link" && name == "get_current") {
    auto urls = launch_urls();
    call.resolve(urls ? Json(*urls) : Json());
    return true;
  }
  return false;
}

void Shell::page_listen(const CommandCall& call, bool on) {
  auto event = arg_text(call.args, on ? "listen" : "unlisten", "event");
  if (!event) return call.reject(event.error());
  {
    std::lock_guard lock(mu_);
    auto w = windows_.find(call.window);
    if (w != windows_.end()) {
      // There is one entry per event and window: listening again replaces the document id, and
      // unlisten removes the entry whichever document asks. Removing a name that is not there is
      // no error.
      if (on)
        w->second.listening[*event] = call.document;
      else
        w->second.listening.erase(*event);
    }
  }
  call.resolve(nullptr);
}

namespace {

// Names that only native code emits to pages.
bool is_native_event(std::string_view event) {
  return event == "rh-scraped-posts" || event.rfind("deep-link://", 0) == 0;
}

}  // namespace

void Shell::page_emit(CommandCall& call, bool to_target) {
  std::string_view cmd = to_target ? "emit_to" : "emit";
  if (to_target) {
    auto target = arg_json(call.args, cmd, "target");
    if (!target) return call.reject(target.error());
    // A page reaches native listeners only; naming another window is refused.
    std::string label =
        target->is_string() ? target->get<std::string>()
        : target->is_object() && target->contains("label") && (*target)["label"].is_string()
            ? (*target)["label"].get<std::string>()
            : std::string();
    // A target without a usable label became an empty string, which create_window accepts for no
    // window, so it is refused too.
    if (label != call.window) return call.reject("a page may not emit events to another window");
  }
  auto event = arg_text(call.args, cmd, "event");
  if (!event) return call.reject(event.error());
  // Native names are refused for every window. Beyond those, "main" may emit any name and another
  // window only "rh-ig-result": "rh-smoke-ready" passes from main and is refused elsewhere.
  if (is_native_event(*event) || (call.window != "main" && *event != "rh-ig-result"))
    return call.reject("event " + *event + " may not be emitted by this page");
  Json payload =
      call.args.is_object() && call.args.contains("payload") ? call.args["payload"] : Json();
  call.resolve(nullptr);
  dispatch_page_event(EventSource{call.window, call.url}, *event, payload);
}

void Shell::on_page_load(const std::string& label, PageLoad kind, const std::string& url) {
  std::function<void(Shell&, const std::string&, PageLoad, const std::string&)> handler;
  {
    std::lock_guard lock(mu_);
    auto w = windows_.find(label);
    if (w == windows_.end()) return;
    if (kind == PageLoad::Committed) {
      w->second.url = url;
      ++w->second.commits;
      // Subscriptions belonged to the document that is now gone; the new one has to make its own.
      w->second.listening.clear();
      // The document that committed holds a key issued for its origin since the last commit;
      // every other key is now of a document that is gone, or never came.
      const std::string origin = url_origin(url);
      std::vector<DocumentKey> kept;
      for (DocumentKey& d : w->second.documents) {
        // Suppose A is committed while B and C are pending, C for another origin. When a page of
        // B's origin commits, A goes because it already had its commit, C because its origin
        // differs, and only B stays. An address without an origin keeps no key, so calls from it
        // are refused.
        if (d.committed || origin.empty() || url_origin(d.url) != origin) continue;
        d.committed = true;
        d.url = url;
        d.rights.reset();  // resolved for the address it had before
        kept.push_back(std::move(d));
      }
      w->second.documents = std::move(kept);
    }
    // Copied under the lock and called without it, since the handler gets the Shell and may call
    // back into it.
    handler = w->second.spec.on_page_load;
  }
  if (handler) handler(*this, label, kind, url);
}

// Decides whether a navigation of window "main" is diverted; other windows are always allowed.
// Allow only means that nothing is diverted: whether "main" may load the address at all is
// answered by may_load.
NavigationVerdict Shell::judge_navigation(const std::string& label, const std::string& url,
                                          bool user_link) const {
  if (label != "main") return NavigationVerdict::Allow;
  std::string current;
  std::string own_page;
  {
    std::lock_guard lock(mu_);
    auto w = windows_.find(label);
    if (w == windows_.end()) return NavigationVerdict::Allow;
    current = w->second.url;
    own_page = resolve_page_url(w->second.spec.url);
  }
  if (is_local_url(url)) {
    // The interface may move within its own pages; any other page going there gets the
    // app's own page, never an address it chose.
    if (is_local_url(current) || url == own_page) return NavigationVerdict::Allow;
    return NavigationVerdict::LoadAppPage;
  }
  // The address is opened outside the app only if three things hold: the user followed a link,
  // "main" may not load the address, and the opener scope allows it. The last argument is false
  // because local addresses have returned above.
  if (user_link && !config::main_window_may_load(options_.context, url, false) &&
      config::opener_allows(options_.context.opener_scope, url))
    return NavigationVerdict::OpenExternally;
  return NavigationVerdict::Allow;
}

bool Shell::may_load(const std::string& label, const std::string& url) const {
  if (label != "main") return true;
  return config::main_window_may_load(options_.context, url, is_local_url(url));
}

// A window removed by destroy_window is off the record before this runs, so closing "main" from
// code does not quit the app by itself; a close that starts on the platform side does.
void Shell::on_window_closed(const std::string& label) {
  bool existed;
  {
    std::lock_guard lock(mu_);
    existed = windows_.erase(label) > 0;
  }
  if (existed && label == "main") backend_->quit();
}

}  // namespace rh::shell
