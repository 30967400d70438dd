// What both readings of a channel give each video post: its id and its picture, and how
// many posts one scrape keeps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "scrape/settings.h"

namespace rh::scrape {

inline constexpr std::size_t kMaxYoutubePosts = 10;

// "yt-<profile name>-<k>", k counting the posts of one scrape from 0.
std::string youtube_post_id(std::string_view profile_name, std::size_t k);
// The still of a video on the thumbnail host.
std::string youtube_thumbnail(const ScrapeSettings& settings, std::string_view video_id);

}  // namespace rh::scrape
