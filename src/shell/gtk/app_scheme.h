// The app's own scheme ("rhapp"): serves the embedded interface to the web views.
#pragma once

#include <span>

#include <webkit/webkit.h>

#include "config/app_config.h"

namespace rh::shell {

// Registers the scheme on `context` as secure and CORS-enabled (so its pages are a secure
// context) and serves `assets` from memory. Call before any view loads; `assets` must
// outlive the context.
void register_app_scheme(WebKitWebContext* context, std::span<const config::EmbeddedFile> assets);

}  // namespace rh::shell
