// The page scripts of the hidden Instagram window, embedded at build.
#pragma once

#include <string_view>

namespace rh::scrape::instagram {

// Runs at the start of every document of the window: keeps copies of the page's own data
// responses.
std::string_view capture_script();
// Runs once the first page has loaded, as the body of an async function with a local
// `args` = {"user": user name, "token": the window's answer token}; answers "rh-ig-result".
std::string_view extraction_script();

}  // namespace rh::scrape::instagram
