// Facebook: a followed profile's latest public posts. The basic-HTML site is read first
// (with an old Android browser's identity); when it gives fewer than two posts, the full
// site is read (with the desktop identity) and its posts come out of the page data. Link
// previews and picture inlining then run on the result. Nothing here fails outward.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "scrape/client/http_client.h"
#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape::facebook {

inline constexpr std::string_view kBasicUserAgent =
    "Mozilla/5.0 (Linux; U; Android 4.4.2; en-us; SCH-I535 Build/KOT49H) AppleWebKit/534.30 "
    "(KHTML, like Gecko) Version/4.0 Mobile Safari/534.30";

// The whole branch of the worker: both passes, then link previews and inlined pictures.
// At most 10 posts; the status is "ok", or "private" with no posts.
ScrapeOutcome scrape_facebook_profile(const ScrapeSettings& settings, std::string_view handle);

// The two passes without the steps that follow them.
ScrapeOutcome run_facebook_passes(const ScrapeSettings& settings, std::string_view handle);
// The full-site pass; `login_wall` tells whether the basic-HTML site asked for a login.
ScrapeOutcome scrape_facebook_full_site(const ScrapeSettings& settings, std::string_view handle,
                                        bool login_wall);
// Link previews, then every post picture fetched into a "data:" address with the profile's
// page as referer. Nothing happens to a "private" result but emptying it.
void finish_facebook_posts(ScrapeOutcome& outcome, std::string_view handle,
                           const ScrapeSettings& settings);

// The handle as given, with its first character upper-cased, and lower-cased: distinct
// texts in that order.
std::vector<std::string> facebook_handle_variants(std::string_view handle);
// A basic-HTML page under 15,000 bytes whose first 20,000 characters ask for a login.
bool is_login_wall(std::string_view page);
// GET of a full-site page with the browser page headers; the body whatever the status.
Result<std::string> fetch_facebook_page(const HttpClient& client, const std::string& address);
// The full site's own address a small page's script sends the browser to, if any.
std::optional<std::string> script_redirect_target(std::string_view page,
                                                  const ScrapeSettings& settings);

// The steps that tidy the full site's posts, in order: comments that repeat an earlier
// post's exact time, likely comments (unless every post is one), estimated times taken
// from real neighbours, and ids "fb-<profile variant>-<position>". Returns the log lines.
std::vector<std::string> tidy_full_site_posts(std::vector<ScrapedPost>& posts,
                                              std::string_view profile_variant);

}  // namespace rh::scrape::facebook
