// Pinterest: the RSS feed of a profile's pins.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape {

// 1 to 100 bytes of ASCII letters, digits, "-", "." and "_", and not made of dots alone
// (a name is one path segment of the feed address).
bool is_pinterest_name(std::string_view name);

ScrapeOutcome scrape_pinterest(const ScrapeSettings& settings, std::string_view profile_name);
// The feed text of the normalized name `name`.
ScrapeOutcome parse_pinterest_feed(std::string_view feed, std::string_view name);

// The ASCII digits directly after the first "/pin/" of a link.
std::optional<std::string> pin_id_from_link(std::string_view link);
// Replaces every "/236x/" by "/736x/".
std::string upgrade_pin_image(std::string_view address);

}  // namespace rh::scrape
