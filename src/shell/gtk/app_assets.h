// Which embedded interface file answers a request of the app's own scheme.
#pragma once

#include <span>
#include <string_view>

#include "config/app_config.h"

namespace rh::shell {

// The file for a request path as sent (percent-encoded; "/" and "" answer "index.html"),
// or null. Names are only compared with the embedded list, never used as file paths, so
// "..", encoded or not, just matches nothing.
const config::EmbeddedFile* find_app_asset(std::span<const config::EmbeddedFile> assets,
                                           std::string_view path);

}  // namespace rh::shell
