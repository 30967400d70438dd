// A YouTube channel's public pages: the addresses tried for a profile name, and the channel
// id read out of a page. Pure functions of the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scrape/settings.h"

namespace rh::scrape {

// The profile name with one "@" in front unless it already starts with one.
std::string youtube_handle(std::string_view profile_name);
// The profile name without any leading "@".
std::string youtube_bare_name(std::string_view profile_name);
// The channel pages tried in order, each name percent-encoded as one path segment.
std::vector<std::string> youtube_candidate_pages(const ScrapeSettings& settings,
                                                 std::string_view profile_name);

// An ASCII letter or digit, "_" or "-": the bytes of channel ids.
bool is_youtube_id_char(char c);
// "UC" followed by letters, digits, "_" or "-", 20 to 30 bytes in all.
bool is_youtube_channel_id(std::string_view text);
// The first value after an occurrence of `marker` (up to the next double quote) that is a
// channel id.
std::optional<std::string> find_channel_id_after(std::string_view page, std::string_view marker);
// The channel id of a channel page: its channelId meta tag, the data markers, then the
// first "/channel/" link of the site.
std::optional<std::string> find_channel_id(const ScrapeSettings& settings, std::string_view page);

}  // namespace rh::scrape
