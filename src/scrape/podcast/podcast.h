// Podcasts: the latest episodes of a show followed by its RSS address or by its
// 22-character show id. A show id names no feed: its title (show page, else oEmbed) and
// publisher lead to a podcast-directory search whose match gives the feed address, kept in
// a process-wide cache. This file makes the scrape's requests in that order; the lookups
// and readings are in the files next to it.
#pragma once

#include <string_view>

#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape {

ScrapeOutcome scrape_podcast(const ScrapeSettings& settings, std::string_view input);

}  // namespace rh::scrape
