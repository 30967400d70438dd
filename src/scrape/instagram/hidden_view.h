// The hidden Instagram window: the profile page opens in a never-shown web view with a
// phone browser's identity, the capture script keeps the page's own data responses, the
// extraction script answers "rh-ig-result" once the page has loaded, and the window is
// destroyed as soon as the answer is in or the wait runs out. One window at a time per
// process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "scrape/settings.h"
#include "shell/shell.h"

namespace rh::scrape::instagram {

inline constexpr std::string_view kHiddenViewUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Version/17.5 Mobile/15E148 Safari/604.1";
inline constexpr std::string_view kHiddenViewLabelPrefix = "scrape_instagram_";
inline constexpr std::string_view kResultEvent = "rh-ig-result";

struct HiddenViewResult {
  std::string body;
  std::int64_t status = 0;
};

// Opens the window on the profile page and waits for its answer (`hiddenViewWaitMs`).
// Errors: "bad url: ...", "window build failed: ..." (also on a shell without a web engine,
// at once) and "timeout after <wait>ms". Never two windows at once: a second caller waits
// for the first window to be gone.
Result<HiddenViewResult> fetch_via_hidden_view(shell::Shell& shell, const ScrapeSettings& settings,
                                               std::string_view user_name);

// The answer an "rh-ig-result" payload carries for the window awaiting `user_name` with
// `token`: nothing unless it is an object whose "expected" is exactly the user name and
// whose "token" is the window's. The status is -5 when "status" is not a 64-bit integer;
// the body is empty when "body" is not a text.
std::optional<HiddenViewResult> read_ig_result(const Json& payload, std::string_view user_name,
                                               std::string_view token);

// Whether a document of `url` is a page of Instagram's site (same scheme, host and port as
// the `instagramWeb` setting).
bool is_instagram_page(std::string_view url, const ScrapeSettings& settings);

// How many windows have been drawn so far; the next label ends in this number.
std::uint64_t hidden_view_windows_drawn();

}  // namespace rh::scrape::instagram
