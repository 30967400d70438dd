/*
 * Answers WebKit's requests for the app's own scheme from files embedded in the binary.
 * Registration stores the file list with the context; WebKit then passes it to serve for each
 * request, which looks the path up and has respond send either the file or a plain 404.
 */
#include "shell/gtk/app_scheme.h"

#include <string>

#include "shell/gtk/app_assets.h"
#include "shell/shell.h"

namespace rh::shell {

namespace {

constexpr std::string_view kNotFound = "Not found\n";
constexpr const char* kTextMime = "text/plain; charset=utf-8";

// Carries the list through WebKit's untyped data pointer. It only views the files, so the array
// behind it must outlive the registration.
struct Assets {
  std::span<const config::EmbeddedFile> files;
};

// `fetch()` sees only headers set through SoupMessageHeaders, not the content type alone.
void respond(WebKitURISchemeRequest* request, guint status, const char* reason,
             std::string_view mime, std::string_view body) {
  // The stream reads `body` in place, without copying or freeing it, and may do so after this
  // function returns. Callers must therefore pass bytes that stay alive, as the embedded files and
  // the constant text do.
  GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), body.size(), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  // A string_view need not end in a zero byte, which the C functions below expect.
  std::string mime_text(mime);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, mime_text.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime_text.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(body.size()).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The files change only with the binary; revalidating costs nothing from memory.
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only this function's own references; the request keeps what it still needs.
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const Assets* assets = static_cast<const Assets*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const config::EmbeddedFile* file = nullptr;
  // An address of another origin under the same scheme gets the same 404 as an unknown path.
  if (uri && path && url_origin(uri) == kAppOrigin) file = find_app_asset(assets->files, path);
  if (!file) return respond(request, 404, "Not Found", kTextMime, kNotFound);
  respond(request, 200, "OK", file->mime, file->bytes);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, std::span<const config::EmbeddedFile> assets) {
  const std::string scheme(kAppScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked secure, the scheme is not blocked as mixed content; marked CORS-enabled, it can be
  // requested across origins under the CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // Lives as long as the context, which lives as long as the process.
  auto* data = new Assets{assets};
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, data,
                                         [](gpointer p) { delete static_cast<Assets*>(p); });
}

}  // namespace rh::shell
