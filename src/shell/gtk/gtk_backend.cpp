#include "shell/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit/webkit.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "config/permissions.h"

#include "shell/gtk/app_scheme.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/languages.h"
#include "shell/gtk/smoke.h"

namespace rh::shell {

namespace {

constexpr const char* kHandlerName = "rh";

// Native to page: data travels as named arguments, never as script text. The bridge of the
// document that is there when the call runs decides whether it is meant for it, before the
// data is parsed by anything of the page's.
constexpr const char* kCallPageBody =
    "const b = window.__rhBridge; if (b && b.doc === doc) b[fn](JSON.parse(arg));";

// One labelled window. Signal handlers get it as user data; it is disconnected from every
// object before it is freed.
struct Window {
  GtkBackend::Impl* impl;
  std::string label;
  std::string page;         // the window's own page, where it goes back to
  std::string init_script;  // re-added with each document's bridge
  GtkWindow* window;
  WebKitWebView* view;
  // The view's own manager: a script message does not say which view sent it, so each
  // view gets one with its window as the handler's user data.
  WebKitUserContentManager* content;
  // The load that just failed on a certificate now trusted is tried again: its end is not
  // the page's.
  bool retrying = false;
};

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string view_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

// A page's pending answer. Used and released on the main thread only: JSC values may be
// made there alone, and the reply must not be dropped elsewhere.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    // Only when the answer never came; WebKit then answers undefined.
    if (!reply_) return;
    struct Refs {
      WebKitScriptMessageReply* reply;
      JSCContext* context;
    };
    g_idle_add_once(
        [](gpointer p) {
          auto* refs = static_cast<Refs*>(p);
          webkit_script_message_reply_unref(refs->reply);
          g_object_unref(refs->context);
          delete refs;
        },
        new Refs{reply_, context_});
  }

  void answer(const std::string& text) {
    if (!reply_) return;
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
    reply_ = nullptr;
    context_ = nullptr;
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

struct GtkBackend::Impl {
  Shell* shell = nullptr;
  std::thread::id main_thread;
  std::atomic<bool> quit_requested{false};

  std::mutex mu;
  std::deque<std::function<void()>> queue;
  bool drain_scheduled = false;

  WebKitWebContext* context = nullptr;
  WebKitNetworkSession* session = nullptr;
  // Certificates chaining to the extra CA (a setting) are trusted per host once seen.
  GTlsDatabase* extra_ca = nullptr;
  std::map<std::string, std::unique_ptr<Window>> windows;
  std::set<std::string> trusted_hosts;
  SmokeMode smoke = SmokeMode::Off;
  bool smoke_started = false;
  bool devtools = false;

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }

  Window* find(const std::string& label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }

  void post(std::function<void()> fn);
  void forget(const std::string& label);
};

namespace {

gboolean drain_queue(gpointer data) {
  auto* impl = static_cast<GtkBackend::Impl*>(data);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(impl->mu);
    batch.swap(impl->queue);
    impl->drain_scheduled = false;
  }
  for (auto& fn : batch) fn();
  return G_SOURCE_REMOVE;
}

void add_document_start_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<Window*>(data);
  GtkBackend::Impl* impl = w->impl;
  // Read in place: the shell is done with the text when on_page_message returns.
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  // Nothing here says which document sent it, and the view may already show the next one:
  // the key inside the message names its document.
  std::string label = w->label;
  impl->shell->on_page_message(
      label, text ? std::string_view(text) : std::string_view(),
      [impl, pending](std::string answer) {
        if (impl->on_main_thread())
          pending->answer(answer);
        else
          impl->post([pending, answer = std::move(answer)] { pending->answer(answer); });
      });
  g_free(text);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  PageLoad kind;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      kind = PageLoad::Started;
      break;
    case WEBKIT_LOAD_COMMITTED:
      kind = PageLoad::Committed;
      break;
    case WEBKIT_LOAD_FINISHED:
      kind = PageLoad::Finished;
      if (w->retrying) {
        w->retrying = false;
        return;
      }
      break;
    default:
      return;
  }
  GtkBackend::Impl* impl = w->impl;
  std::string label = w->label;
  std::string url = view_uri(view);
  impl->shell->on_page_load(label, kind, url);
  if (kind == PageLoad::Finished && impl->smoke == SmokeMode::Steps && label == "main") {
    run_smoke_step(*impl->shell, view, url);
    return;
  }
  if (kind == PageLoad::Finished && impl->smoke != SmokeMode::Off && label == "main" &&
      !impl->smoke_started) {
    impl->smoke_started = true;
    run_smoke(impl->smoke, *impl->shell, view, url);
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // Navigations the page cancels itself are routine, not failures; those the navigation
  // policy refused were logged when they were refused.
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
      !g_error_matches(error, WEBKIT_POLICY_ERROR,
                       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    std::fprintf(stderr, "[RH] load failed in window %s: %s\n", w->label.c_str(),
                 one_line(error->message).c_str());
  return FALSE;  // WebKit shows its error page
}

std::string cut(std::string_view text, std::size_t n = 80) {
  if (text.size() <= n) return std::string(text);
  std::size_t end = n;
  // Never split a UTF-8 sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

// The next top-frame document of the window gets this bridge; WebKit hands the scripts to
// the web process before the answer to the policy decision that is being made, so the
// document that the decision lets in starts with them.
void install_scripts(Window* w, const std::string& bridge) {
  webkit_user_content_manager_remove_all_scripts(w->content);
  add_document_start_script(w->content, bridge);
  if (!w->init_script.empty()) add_document_start_script(w->content, w->init_script);
}

void open_outside(GtkBackend::Impl* impl, const std::string& url) {
  if (Status s = impl->shell->open_external(url); !s)
    std::fprintf(stderr, "[RH] could not open %s outside: %s\n", cut(url).c_str(),
                 one_line(s.error()).c_str());
}

gboolean on_navigation_action(Window* w, WebKitPolicyDecision* decision, bool new_window) {
  GtkBackend::Impl* impl = w->impl;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri_text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = uri_text ? uri_text : "";
  const bool gesture = webkit_navigation_action_is_user_gesture(action);
  if (new_window) {
    // No page opens windows of its own here; in the main window a user's link goes to the
    // link opener.
    webkit_policy_decision_ignore(decision);
    if (w->label == "main" && gesture &&
        config::opener_allows(impl->shell->context().opener_scope, uri))
      open_outside(impl, uri);
    return TRUE;
  }
  const bool user_link = gesture && webkit_navigation_action_get_navigation_type(action) ==
                                        WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  switch (impl->shell->judge_navigation(w->label, uri, user_link)) {
    case NavigationVerdict::Allow:
      webkit_policy_decision_use(decision);
      return TRUE;
    case NavigationVerdict::OpenExternally:
      webkit_policy_decision_ignore(decision);
      open_outside(impl, uri);
      return TRUE;
    case NavigationVerdict::LoadAppPage: {
      webkit_policy_decision_ignore(decision);
      std::string label = w->label;
      std::string page = w->page;
      // Not from inside the view's own signal.
      impl->post([impl, label, page] { (void)impl->shell->navigate(label, page); });
      return TRUE;
    }
  }
  return FALSE;
}

gboolean on_response(Window* w, WebKitPolicyDecision* decision) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  GtkBackend::Impl* impl = w->impl;
  const char* uri_text =
      webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision));
  std::string uri = uri_text ? uri_text : "";
  if (!impl->shell->may_load(w->label, uri)) {
    std::fprintf(stderr, "[RH] window %s may not load %s: refused\n", w->label.c_str(),
                 cut(uri).c_str());
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (!webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
    // Nothing is downloaded through a window.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  install_scripts(w, bridge_script(impl->shell->begin_document(w->label, uri)));
  webkit_policy_decision_use(decision);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* w = static_cast<Window*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return on_navigation_action(w, decision, false);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return on_navigation_action(w, decision, true);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return on_response(w, decision);
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // new windows were refused by the policy; none is made here either
}

// A certificate that chains to the extra CA (a setting: tests bring their own CA) is
// trusted for its host, and the page loads again; any other keeps WebKit's error page.
gboolean on_tls_errors(WebKitWebView*, char* failing_uri, GTlsCertificate* certificate,
                       GTlsCertificateFlags, gpointer data) {
  auto* w = static_cast<Window*>(data);
  GtkBackend::Impl* impl = w->impl;
  std::string uri = failing_uri ? failing_uri : "";
  std::string host = config::url_host(uri);
  if (!impl->extra_ca || host.empty() || impl->trusted_hosts.count(host)) return FALSE;
  GError* error = nullptr;
  GSocketConnectable* identity = g_network_address_parse_uri(uri.c_str(), 443, &error);
  g_clear_error(&error);
  if (!identity) return FALSE;
  GTlsCertificateFlags flags = g_tls_database_verify_chain(
      impl->extra_ca, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
      G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
  g_object_unref(identity);
  bool trusted = !error && flags == 0;
  g_clear_error(&error);
  if (!trusted) {
    std::fprintf(stderr, "[RH] the certificate of %s is not trusted\n", host.c_str());
    return FALSE;
  }
  impl->trusted_hosts.insert(host);
  w->retrying = true;
  webkit_network_session_allow_tls_certificate_for_host(impl->session, certificate, host.c_str());
  std::string label = w->label;
  impl->post([impl, label, uri] {
    if (Window* again = impl->find(label)) webkit_web_view_load_uri(again->view, uri.c_str());
  });
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* w = static_cast<Window*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                        ? "exceeded its memory limit"
                        : "was ended";
  std::fprintf(stderr, "[RH] the web process of window %s %s\n", w->label.c_str(), why);
}

gboolean on_close_request(GtkWindow*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  GtkBackend::Impl* impl = w->impl;
  std::string label = w->label;
  impl->forget(label);
  impl->shell->on_window_closed(label);
  return TRUE;  // torn down by forget(), outside this signal
}

struct Teardown {
  GtkWindow* window;
  WebKitWebView* view;
};

void tear_down(gpointer data) {
  auto* t = static_cast<Teardown*>(data);
  // Without this the view's web process stays alive for the life of the app.
  webkit_web_view_terminate_web_process(t->view);
  gtk_window_destroy(t->window);
  g_object_unref(t->view);
  delete t;
}

void log_js_error(const char* what, const std::string& label, GError* error) {
  if (!error) return;
  std::fprintf(stderr, "[RH] %s in window %s failed: %s\n", what, label.c_str(),
               one_line(error->message).c_str());
}

void on_eval_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> label(static_cast<std::string*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  log_js_error("script", *label, error);
  g_clear_error(&error);
  if (value) g_object_unref(value);
}

void on_call_page_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> label(static_cast<std::string*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  log_js_error("page call", *label, error);
  g_clear_error(&error);
  if (value) g_object_unref(value);
}

}  // namespace

void GtkBackend::Impl::post(std::function<void()> fn) {
  bool schedule = false;
  {
    std::lock_guard lock(mu);
    queue.push_back(std::move(fn));
    schedule = !drain_scheduled;
    drain_scheduled = true;
  }
  // One idle source drains everything queued so far, in order. Never
  // g_main_context_invoke: it runs at once on the calling thread when no loop runs.
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, this, nullptr);
}

void GtkBackend::Impl::forget(const std::string& label) {
  auto it = windows.find(label);
  if (it == windows.end()) return;
  std::unique_ptr<Window> w = std::move(it->second);
  windows.erase(it);
  g_signal_handlers_disconnect_by_data(w->content, w.get());
  g_signal_handlers_disconnect_by_data(w->view, w.get());
  g_signal_handlers_disconnect_by_data(w->window, w.get());
  gtk_widget_set_visible(GTK_WIDGET(w->window), FALSE);
  g_idle_add_once(tear_down, new Teardown{w->window, WEBKIT_WEB_VIEW(g_object_ref(w->view))});
}

GtkBackend::GtkBackend() : impl_(std::make_unique<Impl>()) {}

GtkBackend::~GtkBackend() = default;

namespace {

// Large blocks go back to the system when freed. glibc otherwise raises its mmap and trim
// thresholds after the first large free, and what the start-up freed then stays in the
// heap for good: about 3.5 MB in the web process, 2 MB here. The trim threshold is set
// higher: at glibc's 128 kB an idle page's timers can keep handing heap tops back and
// faulting them in again, each return a TLB flush on every core; the memory read after
// start-up is the same either way. The web and network processes read the settings from
// the environment they start with. A user's own stays.
void keep_malloc_thresholds() {
  constexpr int kMmapThreshold = 128 * 1024;       // glibc's own starting value
  constexpr int kTrimThreshold = 8 * 1024 * 1024;  // freed heap tops kept up to this
  const char* set = std::getenv("GLIBC_TUNABLES");
  if (set && std::strstr(set, "glibc.malloc.mmap_threshold=") != nullptr) return;
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  std::string tunables = "glibc.malloc.mmap_threshold=" + std::to_string(kMmapThreshold) +
                         ":glibc.malloc.trim_threshold=" + std::to_string(kTrimThreshold);
  if (set && *set) tunables = std::string(set) + ":" + tunables;
  g_setenv("GLIBC_TUNABLES", tunables.c_str(), TRUE);
}

}  // namespace

Result<std::unique_ptr<GtkBackend>> GtkBackend::create(const std::string& program_name) {
  keep_malloc_thresholds();
  // Before anything else of GLib: WebKit derives its default folders from it.
  g_set_prgname(program_name.c_str());
  if (!gtk_init_check()) return err("cannot open the display");
  // A steady caret, by a blink too slow to ever come: each blink of the focused field (the
  // sign-in dialog opens with one) has the whole window composed again, and turning the
  // blink off outright has the web view redraw a focused field at every frame instead.
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-cursor-blink-time", G_MAXINT, nullptr);
  }
  std::unique_ptr<GtkBackend> backend(new GtkBackend());
  backend->impl_->main_thread = std::this_thread::get_id();
  backend->impl_->smoke = smoke_mode_from_env();
  const char* devtools = std::getenv("RAVLOHUB_DEVTOOLS");
  backend->impl_->devtools = devtools && std::strcmp(devtools, "1") == 0;
  return backend;
}

void GtkBackend::attach(Shell& shell) {
  impl_->shell = &shell;
  impl_->context = webkit_web_context_get_default();
  std::vector<std::string> names;
  for (const char* const* n = g_get_language_names(); n && *n; ++n) names.emplace_back(*n);
  std::vector<std::string> tags = language_tags(names);
  if (!tags.empty()) {
    std::vector<const char*> list;
    for (const auto& t : tags) list.push_back(t.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(impl_->context, list.data());
  }
  register_app_scheme(impl_->context, shell.context().assets);

  // One persistent session for every view, so that sign-in cookies are shared and kept.
  const std::string& id = shell.context().identity.identifier;
  auto data = shell.data_dir();
  if (data) {
    std::string data_dir = (*data / "webkit" / "data").string();
    std::string cache_dir = (std::filesystem::path(g_get_user_cache_dir()) / id).string();
    impl_->session = webkit_network_session_new(data_dir.c_str(), cache_dir.c_str());
    std::string cookies = data_dir + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_network_session_get_cookie_manager(impl_->session), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    std::fprintf(stderr, "[RH] web data is kept in memory only: %s\n", data.error().c_str());
    impl_->session = webkit_network_session_new_ephemeral();
  }
  if (const std::string& ca = shell.context().sites.extra_ca_file; !ca.empty()) {
    GError* error = nullptr;
    impl_->extra_ca = g_tls_file_database_new(ca.c_str(), &error);
    if (!impl_->extra_ca)
      std::fprintf(stderr, "[RH] the extra CA file is not used: %s\n",
                   error ? one_line(error->message).c_str() : "unreadable");
    g_clear_error(&error);
  }
}

void GtkBackend::post_main(std::function<void()> fn) {
  impl_->post(std::move(fn));
}

void GtkBackend::run() {
  while (!impl_->quit_requested.load()) g_main_context_iteration(nullptr, TRUE);
}

void GtkBackend::quit() {
  impl_->quit_requested.store(true);
  // Wakes the iteration in run() so that it sees the flag, even from another thread.
  g_main_context_wakeup(nullptr);
}

Status GtkBackend::open_window(const WindowSpec& spec, const std::string& url) {
  if (impl_->find(spec.label)) return err("a window labelled " + spec.label + " is open");

  WebKitSettings* settings = webkit_settings_new();
  if (!spec.user_agent.empty()) webkit_settings_set_user_agent(settings, spec.user_agent.c_str());
  webkit_settings_set_enable_developer_extras(settings, impl_->devtools);
  // A page brought back from the cache would keep the key of a document that has gone; it
  // loads afresh instead, with a key of its own.
  webkit_settings_set_enable_page_cache(settings, FALSE);

  WebKitUserContentManager* content = webkit_user_content_manager_new();

  auto w = std::make_unique<Window>();
  w->impl = impl_.get();
  w->label = spec.label;
  w->page = spec.url;
  w->init_script = spec.init_script;
  w->content = content;
  // Until a response brings a document its key, a document here may call nothing.
  install_scripts(w.get(), bridge_script(DocumentTicket{}));
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl_->context,
                                         "network-session", impl_->session, "settings", settings,
                                         "user-content-manager", content, nullptr));
  // The view holds both from here on.
  g_object_unref(settings);
  g_object_unref(content);

  // Connected before registering, so that no message can come before its handler.
  std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), w.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                              nullptr)) {
    g_signal_handlers_disconnect_by_data(content, w.get());
    g_object_ref_sink(w->view);
    g_object_unref(w->view);
    return err("could not register the command bridge of window " + spec.label);
  }
  g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), w.get());
  g_signal_connect(w->view, "load-failed", G_CALLBACK(on_load_failed), w.get());
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());
  g_signal_connect(w->view, "create", G_CALLBACK(on_create), w.get());
  g_signal_connect(w->view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), w.get());
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   w.get());

  w->window = GTK_WINDOW(gtk_window_new());
  gtk_widget_set_name(GTK_WIDGET(w->window), spec.label.c_str());
  gtk_window_set_title(w->window, spec.title.c_str());
  gtk_window_set_default_size(w->window, spec.width, spec.height);
  gtk_window_set_child(w->window, GTK_WIDGET(w->view));
  g_signal_connect(w->window, "close-request", G_CALLBACK(on_close_request), w.get());
  // A hidden window is never presented; its page still loads and runs.
  if (spec.visible) gtk_window_present(w->window);

  WebKitWebView* view = w->view;
  impl_->windows[spec.label] = std::move(w);
  webkit_web_view_load_uri(view, url.c_str());
  return {};
}

void GtkBackend::close_window(const std::string& label) {
  impl_->forget(label);
}

void GtkBackend::load_url(const std::string& label, const std::string& url) {
  if (Window* w = impl_->find(label)) webkit_web_view_load_uri(w->view, url.c_str());
}

void GtkBackend::eval(const std::string& label, const std::string& script) {
  Window* w = impl_->find(label);
  if (!w) return;
  webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, on_eval_done,
                                      new std::string(label));
}

void GtkBackend::run_script(const std::string& label, const std::string& body, const Json& args) {
  Window* w = impl_->find(label);
  if (!w) return;
  // The arguments travel as one JSON text, read back in the page: data, never script text.
  const std::string full = "const args = JSON.parse(argsText);\n" + body;
  GVariantBuilder vars;
  g_variant_builder_init(&vars, G_VARIANT_TYPE("a{sv}"));
  std::string text = to_json_text(args);
  g_variant_builder_add(&vars, "{sv}", "argsText", g_variant_new_string(text.c_str()));
  webkit_web_view_call_async_javascript_function(
      w->view, full.data(), static_cast<gssize>(full.size()), g_variant_builder_end(&vars), nullptr,
      nullptr, nullptr, on_call_page_done, new std::string(label));
}

void GtkBackend::call_page(const std::string& label, const std::string& function, const Json& arg,
                           std::uint64_t document) {
  Window* w = impl_->find(label);
  if (!w) return;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "fn", g_variant_new_string(function.c_str()));
  // A JavaScript number: ids stay far below 2^53.
  g_variant_builder_add(&args, "{sv}", "doc", g_variant_new_double(static_cast<double>(document)));
  // to_json_text gives valid UTF-8, as a GVariant string must be.
  std::string text = to_json_text(arg);
  g_variant_builder_add(&args, "{sv}", "arg", g_variant_new_string(text.c_str()));
  webkit_web_view_call_async_javascript_function(
      w->view, kCallPageBody, -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
      on_call_page_done, new std::string(label));
}

Status GtkBackend::open_external(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
  std::string text = error ? error->message : "no application opens " + url;
  g_clear_error(&error);
  return err(text);
}

}  // namespace rh::shell
