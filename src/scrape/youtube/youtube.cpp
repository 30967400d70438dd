/*
 * Scrapes a channel in two stages: candidate pages are tried until one yields a channel id, then
 * the Atom feed of that id is fetched and parsed. The page that gave the id is kept as the second
 * source. When the feed request fails, answers with an error status or parses to no posts, the
 * videos are read from that page without another request. Failures reach the caller as an empty
 * list, with details in the log.
 */
#include "scrape/youtube/youtube.h"

#include <chrono>

#include "scrape/client/http_client.h"
#include "scrape/log.h"
#include "scrape/text/unicode.h"
#include "scrape/youtube/channel_page.h"
#include "scrape/youtube/feed.h"
#include "scrape/youtube/page_data.h"

namespace rh::scrape {

namespace {

constexpr std::size_t kMinPageBytes = 5000;

std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned value.
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

struct ChannelPage {
  std::string id;
  std::string page;
};

std::optional<ChannelPage> find_channel_page(const HttpClient& client,
                                             const ScrapeSettings& settings,
                                             std::string_view profile_name) {
  for (const std::string& url : youtube_candidate_pages(settings, profile_name)) {
    log_out("[RH YT] GET " + url);
    auto response = client.get(url, browser_page_headers());
    if (!response) {
      log_err("[RH YT] HTTP error for " + url + ": " + response.error());
      continue;
    }
    std::string page = to_valid_utf8(response->body);
    // The size is measured after the UTF-8 conversion: 4999 bytes moves on to the next address,
    // 5000 is searched for an id.
    if (page.size() < kMinPageBytes) {
      log_out("[RH YT] Small HTML for " + url + ": " + std::to_string(page.size()) +
              " bytes — skipping");
      continue;
    }
    // The first page with an id wins and no further address is requested; a page without one just
    // leads to the next.
    if (auto id = find_channel_id(settings, page)) return ChannelPage{*id, std::move(page)};
  }
  return std::nullopt;
}

std::vector<ScrapedPost> fallback_posts(std::string_view page, std::string_view profile_name,
                                        const ScrapeSettings& settings) {
  // The clock is read once, so the times of all posts in the list count back from the same moment.
  auto posts = initial_data_posts(page, profile_name, settings, now_seconds());
  log_out("[RH YT] RSS empty, parsed " + std::to_string(posts.size()) +
          " videos from channel page");
  return posts;
}

}  // namespace

std::vector<ScrapedPost> scrape_youtube(const ScrapeSettings& settings,
                                        std::string_view profile_name) {
  auto client = make_scrape_client(settings);
  if (!client) return {};
  auto channel = find_channel_page(*client, settings, profile_name);
  if (!channel) {
    log_err("[RH YT] Could not find channel ID for " + std::string(profile_name));
    return {};
  }
  log_out("[RH YT] Resolved channel ID: " + channel->id);
  // The id has passed the channel id check, so it holds just letters, digits, "_" and "-" and
  // needs no encoding in the query.
  const std::string feed_url = settings.youtube_web + "/feeds/videos.xml?channel_id=" + channel->id;
  log_out("[RH YT] Fetching RSS: " + feed_url);
  auto response =
      client->get(feed_url, {{"Accept", "application/atom+xml,application/xml,text/xml"}});
  if (!response) {
    log_err("[RH YT] RSS fetch error: " + response.error());
    return fallback_posts(channel->page, profile_name, settings);
  }
  // An HTTP error status still arrives as a response, so it needs its own test besides the one for
  // a failed request.
  if (response->status >= 400 && response->status <= 599) {
    log_err("[RH YT] RSS fetch error: HTTP status " + status_with_reason(response->status) +
            " for " + feed_url);
    return fallback_posts(channel->page, profile_name, settings);
  }
  auto posts = parse_youtube_feed(response->body, profile_name, settings);
  if (posts.empty()) return fallback_posts(channel->page, profile_name, settings);
  log_out("[RH YT] Parsed " + std::to_string(posts.size()) + " videos from RSS");
  return posts;
}

}  // namespace rh::scrape
