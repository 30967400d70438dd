// The page scripts of the login navigation: the curtain, the console filter and the page
// cleaner (built-in copy), embedded at build time from scripts/*.js, and the wrappers that
// give them their settings and keep them to the networks' pages.
#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "config/app_config.h"

namespace rh::login {

// `login_curtain_script`, `console_filter_script` and the built-in `zen_script`, as built,
// each after the shared functions it calls (install_console_filter.js, put_up_curtain.js).
std::string_view login_curtain_script();
std::string_view console_filter_script();
std::string_view built_in_zen_script();

// What the page cleaner reads of the settings: the networks (id, name, bare domain, the
// address to fall back to), the way back to the interface and the development server.
Json zen_script_settings(const config::AppContext& ctx);

// `body`, run only when the page it arrives in is an https page of one of the networks'
// hosts. The test runs in that page, so a script sent just before a navigation does
// nothing in the page that comes next unless that is a network's page too. The hosts
// travel as JSON literals.
std::string for_network_pages(const config::NetworkHosts& hosts, std::string_view body);

// One pass of the back-link loop: the way back to the interface, then the console filter.
std::string back_link_pass(const config::AppContext& ctx);
// The curtain, put up at once on the network's page that is being left.
std::string curtain_pass(const config::AppContext& ctx);
// `zen_script` (built-in or downloaded) called with its settings as the argument RH_CONFIG.
std::string zen_call(const config::AppContext& ctx, std::string_view zen_script);
// One pass of the page-cleaner loop: the way back, then zen_call, on network pages only.
std::string zen_pass(const config::AppContext& ctx, std::string_view zen_script);

}  // namespace rh::login
