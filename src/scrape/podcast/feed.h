// A podcast's RSS feed read into episode posts, each keyed by a hash of its guid (else its
// link, else its title). Pure functions of the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scrape/scraped_post.h"

namespace rh::scrape {

// The episodes of a feed (at most 10). `show_title`, when the title was looked up, names
// the author; `channel_permalink` stands in for items without a link.
std::vector<ScrapedPost> parse_podcast_feed(std::string_view feed,
                                            const std::optional<std::string>& show_title,
                                            std::string_view channel_permalink);

// 64-bit FNV-1a of the bytes as 16 lower-case hexadecimal digits.
std::string fnv1a64_hex(std::string_view bytes);

}  // namespace rh::scrape
