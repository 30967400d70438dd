// The fallback when a channel's feed gives nothing: the videos of the page's embedded data
// ("var ytInitialData = "), times estimated from their age texts. Pure functions of the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape {

// One video found in the embedded page data.
struct VideoItem {
  std::string video_id;
  std::string title;
  std::string age_text;  // "3 days ago", possibly empty
  bool operator==(const VideoItem&) const = default;
};

// The first JSON value after "var ytInitialData = ", nested at most 128 levels; what
// follows the value is ignored.
std::optional<Json> read_initial_data(std::string_view page);
// The videos of the embedded data, depth first, object members in ascending key order.
std::vector<VideoItem> collect_initial_data_videos(const Json& data);
// The posts of the embedded data of a channel page (at most 10), times counted back from
// `now` (seconds since 1970).
std::vector<ScrapedPost> initial_data_posts(std::string_view page, std::string_view profile_name,
                                            const ScrapeSettings& settings, std::uint64_t now);

}  // namespace rh::scrape
