// YouTube: a channel's latest videos. This file makes the scrape's requests; the readings
// of what they answer are in the files next to it.
#pragma once

#include <string_view>
#include <vector>

#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape {

// The channel id comes from the channel's public pages, the videos from its Atom feed, or,
// when the feed gives nothing, from the data object embedded in the channel page (times
// estimated from "3 days ago"). At most 10 posts (the worker reports "ok" whatever happens).
std::vector<ScrapedPost> scrape_youtube(const ScrapeSettings& settings,
                                        std::string_view profile_name);

}  // namespace rh::scrape
