// The answers of Bluesky's public API read: the author feed into posts, the profile into
// its avatar address. Pure functions of the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape {

// The answer of the author-feed request, for the normalized handle `handle`.
ScrapeOutcome parse_bluesky_feed(std::string_view body, std::string_view handle,
                                 const ScrapeSettings& settings);

// The post's time: the record's creation time, else the post's "indexedAt".
std::optional<std::string> bsky_post_time(const std::optional<std::string>& created_at,
                                          const Json& post);
// The picture of an embed (images, video, external link, record with media).
std::optional<std::string> bsky_embed_image(const Json& embed);

// The avatar address of the profile request's answer, when it is an http(s) address.
std::optional<std::string> parse_bluesky_avatar(std::string_view body);

}  // namespace rh::scrape
