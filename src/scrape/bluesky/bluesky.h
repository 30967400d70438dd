// Bluesky: the author feed of a handle from the public API, and the profile's avatar.
// The fetch steps make one request each; the parse steps are pure functions of the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "scrape/client/http_client.h"
#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape {

// Trims white space, removes every leading "@" and lower-cases (Bluesky and Pinterest).
std::string normalize_handle(std::string_view text);
// 1 to 253 bytes of ASCII letters, digits, "-", ".", "_" and ":".
bool is_bluesky_handle(std::string_view handle);
// 1 to 512 bytes of ASCII letters, digits, ".", "-", "_", ":" and "~", not "." or "..".
bool is_bluesky_record_key(std::string_view key);

ScrapeOutcome scrape_bluesky(const ScrapeSettings& settings, std::string_view profile_name);
// The answer of the author-feed request, for the normalized handle `handle`.
ScrapeOutcome parse_bluesky_feed(std::string_view body, std::string_view handle,
                                 const ScrapeSettings& settings);

// The post's time: the record's creation time, else the post's "indexedAt".
std::optional<std::string> bsky_post_time(const std::optional<std::string>& created_at,
                                          const Json& post);
// The picture of an embed (images, video, external link, record with media).
std::optional<std::string> bsky_embed_image(const Json& embed);

// The profile's avatar address, looked up with the caller's client; nothing on any failure.
std::optional<std::string> fetch_bluesky_avatar(const HttpClient& client,
                                                const ScrapeSettings& settings,
                                                std::string_view profile_name);
std::optional<std::string> parse_bluesky_avatar(std::string_view body);

}  // namespace rh::scrape
