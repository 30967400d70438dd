/*
 * Joins the given parts as they stand, without encoding or checks; profile "abc" with k = 0 gives
 * "yt-abc-0".
 */
#include "scrape/youtube/posts.h"

namespace rh::scrape {

std::string youtube_post_id(std::string_view profile_name, std::size_t k) {
  return "yt-" + std::string(profile_name) + "-" + std::to_string(k);
}

std::string youtube_thumbnail(const ScrapeSettings& settings, std::string_view video_id) {
  return settings.youtube_thumbs + "/vi/" + std::string(video_id) + "/hqdefault.jpg";
}

}  // namespace rh::scrape
