// Instagram: a followed profile's newest posts from the first of four sources that gives
// any: the hidden window running the site's own page, the mobile interface's JSON, the
// profile page's post markers, and its Open Graph tags. A rate-limit answer of the mobile
// interface ends the scrape at once. Nothing here fails outward.
#pragma once

#include <string>
#include <string_view>

#include "scrape/scraped_post.h"
#include "scrape/settings.h"
#include "shell/shell.h"

namespace rh::scrape::instagram {

inline constexpr std::string_view kMobileUserAgent =
    "Instagram 309.0.0.40.113 Android (33/13; 420dpi; 1080x2340; samsung; SM-A536B; a53x; "
    "s5e8825; en_US; 543429499)";

// At most ten posts. `shell` may be null (no hidden window then).
ScrapeOutcome scrape_instagram_profile(shell::Shell* shell, const ScrapeSettings& settings,
                                       std::string_view user_name);

// Whether the hidden window may be opened for a user name: 1 to 30 ASCII letters, digits,
// "_" or ".".
bool is_plain_user_name(std::string_view user_name);

// "<instagramWeb>/<user name as one path segment>/".
std::string profile_address(const ScrapeSettings& settings, std::string_view user_name);

}  // namespace rh::scrape::instagram
