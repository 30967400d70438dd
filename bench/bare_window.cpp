// The baseline of the start-up benchmark: one GTK window with one WebKit view that loads
// an empty page from a custom scheme, and nothing else. Prints the time from main() to the
// view's load FINISHED, then stays open (so its memory can be read) until killed, or ends
// at once with --exit.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const auto kStart = std::chrono::steady_clock::now();
bool exit_after_load = false;
bool done = false;

constexpr char kPage[] = "<!doctype html><html><head><title>bare</title></head><body></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStart).count();
  std::printf("[bare] loaded after %.1f ms\n", ms);
  std::fflush(stdout);
  if (exit_after_load) done = true;
}

}  // namespace

int main(int argc, char** argv) {
  exit_after_load = argc > 1 && std::strcmp(argv[1], "--exit") == 0;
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

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, "bare");
  gtk_window_set_default_size(window, 800, 600);
  gtk_window_set_child(window, GTK_WIDGET(view));
  gtk_window_present(window);
  webkit_web_view_load_uri(view, "bare://localhost/");

  while (!done) g_main_context_iteration(nullptr, TRUE);
  return 0;
}
