// Bluesky: the author feed of a handle from the public API, and the profile's avatar. This
// file makes the one request of each; the answers are read in api_answers.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scrape/client/http_client.h"
#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape {

ScrapeOutcome scrape_bluesky(const ScrapeSettings& settings, std::string_view profile_name);

// The profile's avatar address, looked up with the caller's client; nothing on any failure.
std::optional<std::string> fetch_bluesky_avatar(const HttpClient& client,
                                                const ScrapeSettings& settings,
                                                std::string_view profile_name);

}  // namespace rh::scrape
