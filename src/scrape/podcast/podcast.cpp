/*
 * Takes either a feed address, fetched directly, or a show id, which is first resolved to one. For
 * an id the cache is asked first; on a miss the title, the publisher and the directory search
 * follow in that order, and the address found is stored before the feed is fetched. Both routes
 * end in fetch_feed, which turns the HTTP answer into posts and a status. Typed addresses go
 * through the plain scrape client, directory addresses through a separate one.
 */
#include "scrape/podcast/podcast.h"

#include <optional>
#include <string>
#include <variant>

#include "scrape/client/http_client.h"
#include "scrape/log.h"
#include "scrape/podcast/directory.h"
#include "scrape/podcast/feed.h"
#include "scrape/podcast/feed_url_cache.h"
#include "scrape/podcast/show_page.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

// The scraping client with the private-address guard of the settings: for feed addresses
// that the directory named (the addresses users type are fetched as given).
Result<HttpClient> make_directory_feed_client(const ScrapeSettings& settings) {
  HttpClientOptions options = scrape_client_options(settings);
  options.block_private_addresses = settings.block_private_addresses;
  return make_client(std::move(options));
}

// Apart from 429, a failed fetch returns an empty outcome whose status is still Ok; only the log
// tells it from a feed without episodes.
ScrapeOutcome fetch_feed(const HttpClient& client, const std::string& feed_url,
                         const std::optional<std::string>& show_title,
                         std::string_view channel_permalink, std::string_view input) {
  auto response = client.get(feed_url, feed_accept_header());
  if (!response) {
    log_err("[RH SPO] feed HTTP error: " + response.error());
    return {};
  }
  const long status = response->status;
  if (status == 429) return {{}, ScrapeStatus::RateLimited};
  if (status < 200 || status > 299) {
    log_err("[RH SPO] feed status " + std::to_string(status));
    return {};
  }
  ScrapeOutcome outcome;
  outcome.posts = parse_podcast_feed(response->body, show_title, channel_permalink);
  log_out("[RH SPO] " + std::string(input) + " → " + std::to_string(outcome.posts.size()) +
          " episodes");
  return outcome;
}

}  // namespace

ScrapeOutcome scrape_podcast(const ScrapeSettings& settings, std::string_view input) {
  const std::string trimmed = trim_white_space(input);
  const bool is_feed = trimmed.starts_with("http://") || trimmed.starts_with("https://");
  if (!is_feed && !is_spotify_show_id(trimmed)) return {{}, ScrapeStatus::NotFound};
  auto client = make_scrape_client(settings);
  if (!client) return {};
  if (is_feed) return fetch_feed(*client, trimmed, std::nullopt, trimmed, trimmed);

  const std::string page_url = show_page_url(settings, trimmed);
  auto feed_client = make_directory_feed_client(settings);
  if (!feed_client) return {};
  std::optional<std::string> cached;
  {
    // The address is copied out and the block ends before any request, so a slow feed does not
    // hold up other scrapes at the lock.
    FeedUrlCache cache = lock_feed_url_cache();
    if (auto it = cache.urls.find(trimmed); it != cache.urls.end()) cached = it->second;
  }
  // No title was looked up on this path, so the feed's own channel title names the author.
  if (cached) return fetch_feed(*feed_client, *cached, std::nullopt, page_url, trimmed);

  TitleLookup lookup = fetch_spotify_show_title(*client, settings, trimmed);
  if (const auto* error = std::get_if<TitleLookupError>(&lookup)) {
    return {{}, *error == TitleLookupError::NotFound ? ScrapeStatus::NotFound : ScrapeStatus::Ok};
  }
  const std::string title = std::get<std::string>(lookup);
  std::string author;
  // The publisher only sharpens the search: if the client or the request fails, author stays empty
  // and the search goes ahead with the title.
  if (auto page_client = make_show_page_client(settings)) {
    if (auto page = page_client->get(page_url)) {
      author = show_author_from_page(to_valid_utf8(page->body));
    }
  }
  auto feed_url = find_podcast_feed_url(*client, settings, title, author);
  if (!feed_url) {
    log_out("[RH SPO] " + trimmed + " → \"" + title + "\": RSS feed not found (exclusive?)");
    return {{}, ScrapeStatus::NotFound};
  }
  {
    // The lock was free during the search, so two scrapes of one show may both get here; the later
    // one simply overwrites the entry.
    FeedUrlCache cache = lock_feed_url_cache();
    cache.urls[trimmed] = *feed_url;
  }
  log_out("[RH SPO] " + trimmed + " → " + title + " → " + *feed_url);
  return fetch_feed(*feed_client, *feed_url, title, page_url, trimmed);
}

}  // namespace rh::scrape
