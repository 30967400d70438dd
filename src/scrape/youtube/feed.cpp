/*
 * Reads a channel's Atom feed into posts by plain text search, without an XML parser. Each pass
 * cuts out one entry, builds a post from its fields and moves on behind the closing tag, so posts
 * keep the feed's order. The loop ends at the post limit or when no complete entry is left, so a
 * feed cut off midway still yields the entries before the cut.
 */
#include "scrape/youtube/feed.h"

#include <string>

#include "scrape/text/text.h"
#include "scrape/text/unicode.h"
#include "scrape/youtube/posts.h"

namespace rh::scrape {

namespace {

constexpr std::string_view kFeedLinkMarker = "<link rel=\"alternate\" href=\"";

}  // namespace

std::vector<ScrapedPost> parse_youtube_feed(std::string_view feed, std::string_view profile_name,
                                            const ScrapeSettings& settings) {
  constexpr std::string_view open = "<entry>";
  constexpr std::string_view close = "</entry>";
  std::vector<ScrapedPost> posts;
  std::size_t pos = 0;
  while (posts.size() < kMaxYoutubePosts) {
    std::size_t start = feed.find(open, pos);
    if (start == std::string_view::npos) break;
    start += open.size();
    const std::size_t end = feed.find(close, start);
    if (end == std::string_view::npos) break;
    // The copy holds this entry alone, so a field missing here cannot be picked up from the next
    // one.
    const std::string entry = to_valid_utf8(feed.substr(start, end - start));
    pos = end + close.size();

    std::string link;
    if (std::size_t at = entry.find(kFeedLinkMarker); at != std::string::npos) {
      const std::size_t from = at + kFeedLinkMarker.size();
      const std::size_t to = entry.find('"', from);
      link = entry.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    const std::string video_id = extract_tag_text(entry, "yt:videoId").value_or("");
    ScrapedPost post = Json::object();
    post["id"] = youtube_post_id(profile_name, posts.size());
    post["body"] = extract_tag_text(entry, "title").value_or("");
    post["imageUrl"] = Json();
    post["videoThumbUrl"] = video_id.empty() ? Json() : Json(youtube_thumbnail(settings, video_id));
    post["permalink"] = link;
    // An entry without a publication time is given the current time.
    post["publishedAt"] = extract_tag_text(entry, "published").value_or(now_iso_utc());
    posts.push_back(std::move(post));
  }
  return posts;
}

}  // namespace rh::scrape
