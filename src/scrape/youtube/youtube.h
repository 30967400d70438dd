// YouTube: a channel's latest videos. The channel id comes from the channel's public pages,
// the videos from its Atom feed, or, when the feed gives nothing, from the data object
// embedded in the channel page (times estimated from "3 days ago"). The fetch steps make
// the requests; the parse steps are pure functions of the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "scrape/client/http_client.h"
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

// At most 10 posts (the worker reports "ok" whatever happens).
std::vector<ScrapedPost> scrape_youtube(const ScrapeSettings& settings,
                                        std::string_view profile_name);

// The profile name with one "@" in front unless it already starts with one.
std::string youtube_handle(std::string_view profile_name);
// The profile name without any leading "@".
std::string youtube_bare_name(std::string_view profile_name);
// The channel pages tried in order, each name percent-encoded as one path segment.
std::vector<std::string> youtube_candidate_pages(const ScrapeSettings& settings,
                                                 std::string_view profile_name);

// "UC" followed by letters, digits, "_" or "-", 20 to 30 bytes in all.
bool is_youtube_channel_id(std::string_view text);
// The first value after an occurrence of `marker` (up to the next double quote) that is a
// channel id.
std::optional<std::string> find_channel_id_after(std::string_view page, std::string_view marker);
// The channel id of a channel page: its channelId meta tag, the data markers, then the
// first "/channel/" link of the site.
std::optional<std::string> find_channel_id(const ScrapeSettings& settings, std::string_view page);

// The posts of the channel's Atom feed (at most 10).
std::vector<ScrapedPost> parse_youtube_feed(std::string_view feed, std::string_view profile_name,
                                            const ScrapeSettings& settings);

// The first JSON value after "var ytInitialData = ", nested at most 128 levels; what
// follows the value is ignored.
std::optional<Json> read_initial_data(std::string_view page);
// The videos of the embedded data, depth first, object members in ascending key order.
std::vector<VideoItem> collect_initial_data_videos(const Json& data);
// Seconds of an age text ("Streamed 5 hours ago"); 0 when none is recognised. Saturates.
std::uint64_t relative_age_seconds(std::string_view age_text);
// The posts of the embedded data of a channel page (at most 10), times counted back from
// `now` (seconds since 1970).
std::vector<ScrapedPost> initial_data_posts(std::string_view page, std::string_view profile_name,
                                            const ScrapeSettings& settings, std::uint64_t now);

// The channel's picture, looked up with the caller's client; nothing on any failure.
std::optional<std::string> fetch_youtube_avatar(const HttpClient& client,
                                                const ScrapeSettings& settings,
                                                std::string_view profile_name);
// The og:image value when there is one, else the first avatar thumbnail of the page data.
std::optional<std::string> youtube_avatar_from_page(const std::optional<std::string>& og_image,
                                                    std::string_view page);

}  // namespace rh::scrape
