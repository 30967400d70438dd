// Podcasts: the latest episodes of a show followed by its RSS address or by its show id.
// This file makes the scrape's requests in order; the lookups and readings are next to it.
#pragma once

#include <string_view>

#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape {

// A show id names no feed: its title (show page, else oEmbed) and publisher lead to a
// podcast-directory search whose match gives the feed address, kept in a process-wide cache.
ScrapeOutcome scrape_podcast(const ScrapeSettings& settings, std::string_view input);

}  // namespace rh::scrape
