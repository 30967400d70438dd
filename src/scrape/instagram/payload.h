// Instagram's JSON documents about a profile, in both of their shapes: the user document
// (a user object with "edge_owner_to_timeline_media"), which the mobile interface answers
// and the page script may find in a page, and the timeline document (a connection named
// "polaris_timeline_connection" or "xdt_api__v1__feed__user_timeline_graphql_connection").
// Pure functions of the text; nothing here fails outward.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "scrape/scraped_post.h"

namespace rh::scrape::instagram {

// At most ten posts and the profile's status ("private" and "not_found" come with no
// posts). `site_web` is Instagram's site address (permalinks are "<site_web>/p/<code>/").
ScrapeOutcome parse_instagram_payload(std::string_view text, std::string_view user_name,
                                      std::string_view site_web);

// The two readings behind it, which give the same outcome and log: the document read in
// place with simdjson (nothing when simdjson does not take it, say for a number past 64 bits,
// which the other reading takes as a floating-point number), and the document parsed whole
// into a Json. Bytes that are not UTF-8 are read as U+FFFD by both.
std::optional<ScrapeOutcome> parse_instagram_payload_in_place(std::string_view text,
                                                              std::string_view user_name,
                                                              std::string_view site_web);
ScrapeOutcome parse_instagram_payload_whole(std::string_view text, std::string_view user_name,
                                            std::string_view site_web);

// True when an object up to depth 2 below `value` has "is_private": true (arrays are not
// searched).
bool has_private_flag(const Json& value, int depth = 0);
// "pk" (a non-negative integer or digit text), else a digit text "id" with an optional
// leading "POLARIS_".
std::optional<std::uint64_t> media_id_of(const Json& node);
std::optional<std::string> display_uri_of(const Json& node);
std::optional<std::string> widest_candidate_url(const Json& node);
// The element of greatest "width" (later ones win ties); nothing for an empty array.
const Json* widest_video_version(const Json& versions);
// "profile_pic_url_hd" or "profile_pic_url" of the object whose "username" is the user
// name (ASCII case ignored), searched depth-first up to depth 30.
std::optional<std::string> find_profile_avatar(const Json& value, std::string_view user_name,
                                               int depth = 0);

// A media id written in the shortcode alphabet, most significant digit first (0 is "A").
std::string shortcode_of_media_id(std::uint64_t id);

}  // namespace rh::scrape::instagram
