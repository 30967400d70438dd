// The profile page's own HTML, read when neither JSON source gave posts: post markers in
// the page's embedded data, else the Open Graph tags, which give one post standing for the
// profile. Pure functions of the page text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scrape/scraped_post.h"

namespace rh::scrape::instagram {

// The still-escaped JSON text value right after the first `marker`: looked for within
// 2,000 bytes, at least 6 bytes long; nothing otherwise.
std::optional<std::string_view> raw_json_value_after(std::string_view text,
                                                     std::string_view marker);

// Up to ten posts from the page's "shortcode" markers, each with the picture and caption
// found between its own marker and the next one (8,000 bytes at most). A shortcode that
// gave no post (a bare reference) may still give one where it appears again.
std::vector<ScrapedPost> scan_profile_page(std::string_view page, std::string_view user_name,
                                           std::string_view site_web);

// The post of the page's Open Graph tags (picture, description or title), if any.
std::optional<ScrapedPost> open_graph_post(std::string_view page, std::string_view user_name,
                                           std::string_view profile_address);

}  // namespace rh::scrape::instagram
