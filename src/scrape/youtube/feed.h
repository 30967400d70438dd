// A YouTube channel's Atom feed read into posts. A pure function of the text.
#pragma once

#include <string_view>
#include <vector>

#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape {

// The posts of the channel's Atom feed (at most 10).
std::vector<ScrapedPost> parse_youtube_feed(std::string_view feed, std::string_view profile_name,
                                            const ScrapeSettings& settings);

}  // namespace rh::scrape
