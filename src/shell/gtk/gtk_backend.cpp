#include "shell/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "shell/gtk/app_scheme.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/languages.h"
#include "shell/gtk/smoke.h"

namespace rh::shell {

namespace {

constexpr const char* kHandlerName = "rh";

// Native to page: data travels as named arguments, never as script text.
constexpr const char* kCallPageBody =
    "window.__rhBridge && window.__rhBridge[fn](JSON.parse(arg));";

// One labelled window. Signal handlers get it as user data; it is disconnected from every
// object before it is freed.
struct Window {
  GtkBackend::Impl* impl;
  std::string label;
  GtkWindow* window;
  WebKitWebView* view;
  // The view's own manager: a script message does not say which view sent it, so each
  // view gets one with its window as the handler's user data.
  WebKitUserContentManager* content;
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
  std::string bridge;  // this run's page-side bridge script
  std::map<std::string, std::unique_ptr<Window>> windows;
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
  std::string text;
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    text = s;
    g_free(s);
  }
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  // The page that holds the view now; a message sent just before a navigation may meet
  // the next page's address, and the permission check then judges that page.
  std::string url = view_uri(w->view);
  std::string label = w->label;
  impl->shell->on_page_message(label, url, text, [impl, pending](std::string answer) {
    if (impl->on_main_thread())
      pending->answer(answer);
    else
      impl->post([pending, answer = std::move(answer)] { pending->answer(answer); });
  });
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
      break;
    default:
      return;
  }
  GtkBackend::Impl* impl = w->impl;
  std::string label = w->label;
  std::string url = view_uri(view);
  impl->shell->on_page_load(label, kind, url);
  if (kind == PageLoad::Finished && impl->smoke != SmokeMode::Off && label == "main" &&
      !impl->smoke_started) {
    impl->smoke_started = true;
    run_smoke(impl->smoke, *impl->shell, view, url);
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // Navigations the page cancels itself are routine, not failures.
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    std::fprintf(stderr, "[RH] load failed in window %s: %s\n", w->label.c_str(),
                 one_line(error->message).c_str());
  return FALSE;  // WebKit shows its error page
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

Result<std::unique_ptr<GtkBackend>> GtkBackend::create(const std::string& program_name) {
  // Before anything else of GLib: WebKit derives its default folders from it.
  g_set_prgname(program_name.c_str());
  if (!gtk_init_check()) return err("cannot open the display");
  // A steady caret: each blink of the focused field (the sign-in dialog opens with one)
  // has the whole window composed again, a fifth of a core for as long as it blinks.
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-cursor-blink", FALSE, nullptr);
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
  impl_->bridge = bridge_script(shell.command_key());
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

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  add_document_start_script(content, impl_->bridge);
  if (!spec.init_script.empty()) add_document_start_script(content, spec.init_script);

  auto w = std::make_unique<Window>();
  w->impl = impl_.get();
  w->label = spec.label;
  w->content = content;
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

void GtkBackend::call_page(const std::string& label, const std::string& function, const Json& arg,
                           const std::string& origin) {
  Window* w = impl_->find(label);
  if (!w) return;
  if (!origin.empty() && url_origin(view_uri(w->view)) != origin) return;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "fn", g_variant_new_string(function.c_str()));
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
