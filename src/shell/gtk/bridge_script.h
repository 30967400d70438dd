// The page-side bridge script (bridge.js, embedded at build time) with this run's command
// key put in.
#pragma once

#include <string>
#include <string_view>

namespace rh::shell {

// The script text with `key` in place of its placeholder, as a JavaScript string literal.
std::string bridge_script(std::string_view key);

}  // namespace rh::shell
