/*
 * Requests a handle's feed or profile and hands the body to the parsers. The handle is normalised
 * and checked first, so a bad name costs no request. scrape_bluesky makes its own client and maps
 * HTTP statuses to outcomes, while fetch_bluesky_avatar borrows the caller's.
 */
#include "scrape/bluesky/bluesky.h"

#include <string>

#include "scrape/bluesky/api_answers.h"
#include "scrape/bluesky/handles.h"
#include "scrape/client/url_encode.h"
#include "scrape/log.h"

namespace rh::scrape {

ScrapeOutcome scrape_bluesky(const ScrapeSettings& settings, std::string_view profile_name) {
  std::string handle = normalize_handle(profile_name);
  if (!is_bluesky_handle(handle)) return {{}, ScrapeStatus::NotFound};
  auto client = make_scrape_client(settings);
  if (!client) return {};
  // A valid handle may contain a colon, so it is encoded for the query.
  std::string url = settings.bluesky_api +
                    "/xrpc/app.bsky.feed.getAuthorFeed?actor=" + percent_encode(handle) +
                    "&limit=30&filter=posts_no_replies";
  log_out("[RH BSKY] GET " + url);
  auto response = client->get(url, {{"Accept", "application/json"}});
  if (!response) {
    log_err("[RH BSKY] HTTP error: " + response.error());
    return {};
  }
  long status = response->status;
  // These statuses must be tested before the range check, which would log them as unexpected and
  // lose their meaning.
  if (status == 429) return {{}, ScrapeStatus::RateLimited};
  if (status == 400 || status == 404) return {{}, ScrapeStatus::NotFound};
  if (status < 200 || status > 299) {
    log_err("[RH BSKY] unexpected status " + std::to_string(status));
    return {};
  }
  return parse_bluesky_feed(response->body, handle, settings);
}

std::optional<std::string> fetch_bluesky_avatar(const HttpClient& client,
                                                const ScrapeSettings& settings,
                                                std::string_view profile_name) {
  std::string handle = normalize_handle(profile_name);
  if (!is_bluesky_handle(handle)) return std::nullopt;
  auto response = client.get(settings.bluesky_api +
                             "/xrpc/app.bsky.actor.getProfile?actor=" + percent_encode(handle));
  if (!response) return std::nullopt;
  // The status is not looked at; an error body without an avatar string gives nothing.
  return parse_bluesky_avatar(response->body);
}

}  // namespace rh::scrape
