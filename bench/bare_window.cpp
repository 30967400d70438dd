// The baseline of the start-up benchmark: one GTK window with one WebKit view that loads
// an empty page from a custom scheme, and nothing else. Prints the time from main() to the
// view's load FINISHED, then stays open (so its memory can be read) until killed, or ends
// at once with --exit. With --bridge it then times the bare script-message round trip the
// app's bridge is measured against: the page posts a message with reply 1,000 times back
// to back and the native side answers each at once; the gaps between arrivals, on the
// native clock, are whole round trips. With --dir <folder> it serves that folder through its
// scheme instead and loads its index.html (e.g. ui/dist: the app's page without the app's
// native setup around it).
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const auto kStart = std::chrono::steady_clock::now();
bool exit_after_load = false;
bool time_bridge = false;
bool done = false;
std::string served_dir;
std::vector<std::chrono::steady_clock::time_point> arrivals;

constexpr char kLoop[] = R"js(
const post = (v) => window.webkit.messageHandlers.bare.postMessage(v);
for (let i = 0; i < 20; i++) await post("warm");
for (let i = 0; i < 1001; i++) await post("bench");
return "done";
)js";

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  char* text = jsc_value_to_string(value);
  if (std::strcmp(text, "bench") == 0) arrivals.push_back(std::chrono::steady_clock::now());
  g_free(text);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "ok");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

void on_loop_done(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) {
    std::printf("[bare] bridge loop failed: %s\n", error->message);
    g_error_free(error);
  } else if (arrivals.size() >= 2) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
      gaps.push_back(
          std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
    }
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps[gaps.size() / 2];
    const double p99 = gaps[static_cast<std::size_t>(std::ceil(gaps.size() * 0.99)) - 1];
    std::printf("[bare] native round trip {\"n\":%zu,\"median_ms\":%.4f,\"p99_ms\":%.4f}\n",
                gaps.size(), median, p99);
  }
  std::fflush(stdout);
}

constexpr char kPage[] =
    "<!doctype html><html><head><title>bare</title></head><body></body></html>";

const char* mime_of(const std::string& path) {
  static constexpr std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html"},       {".js", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"},    {".png", "image/png"},      {".woff2", "font/woff2"},
      {".json", "application/json"}};
  for (const auto& [ext, mime] : kTypes) {
    if (g_str_has_suffix(path.c_str(), ext)) return mime;
  }
  return "application/octet-stream";
}

void serve_file(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string file = served_dir + (path && std::strcmp(path, "/") != 0 ? path : "/index.html");
  gchar* bytes = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (std::strstr(file.c_str(), "..") != nullptr ||
      !g_file_get_contents(file.c_str(), &bytes, &size, &error)) {
    if (error == nullptr) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no file");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream =
      g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), mime_of(file));
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  if (!served_dir.empty()) return serve_file(request);
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStart).count();
  std::printf("[bare] loaded after %.1f ms\n", ms);
  std::fflush(stdout);
  if (exit_after_load) done = true;
  if (time_bridge) {
    webkit_web_view_call_async_javascript_function(view, kLoop, -1, nullptr, nullptr, nullptr,
                                                   nullptr, on_loop_done, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--exit") == 0) exit_after_load = true;
    if (std::strcmp(argv[i], "--bridge") == 0) time_bridge = true;
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) served_dir = argv[++i];
  }
  g_set_prgname("rh-bare-window");
  if (!gtk_init_check()) {
    std::fputs("bare_window: cannot open the display\n", stderr);
    return 1;
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  std::string data = std::string(g_get_user_data_dir()) + "/rh-bare-window";
  std::string cache = std::string(g_get_user_cache_dir()) + "/rh-bare-window";
  WebKitNetworkSession* session = webkit_network_session_new(data.c_str(), cache.c_str());

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "network-session", session, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_message),
                   nullptr);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, "bare");
  gtk_window_set_default_size(window, 800, 600);
  gtk_window_set_child(window, GTK_WIDGET(view));
  gtk_window_present(window);
  webkit_web_view_load_uri(
      view, served_dir.empty() ? "bare://localhost/" : "bare://localhost/index.html");

  while (!done) g_main_context_iteration(nullptr, TRUE);
  return 0;
}
