// The native side's one way to the backend service: a GET of one of its serverless
// functions, answered with JSON. The interface reaches the same service with the same
// address and publishable key (build settings shared with it).
#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "scrape/client/http_client.h"

namespace rh::backend {

struct BackendSettings {
  std::string base_url;  // the service's origin, no trailing slash
  std::string publishable_key;
  long timeout_ms = 15000;  // every request, whole
};

// The address and key this build was made with.
BackendSettings built_in_backend_settings();

// A blocking client whose every request ends within `settings.timeout_ms`.
Result<scrape::HttpClient> make_backend_client(const BackendSettings& settings);

// GET <base>/functions/v1/<name> with the publishable key as bearer and as "apikey". The
// name goes into the path as it is, so it may carry further segments ("get-zen-script/all").
// Errors: "HTTP client init failed", "HTTP error: <transport error>",
// "HTTP <status> <reason>: <body>", "JSON parse error: <reader's text>".
Result<Json> call_backend_function(const BackendSettings& settings, std::string_view name);

// Reads untrusted JSON: nothing nests deeper than 64 levels and no object names a key
// twice; the error is the reader's text.
Result<Json> read_json_strictly(std::string_view text);

}  // namespace rh::backend
