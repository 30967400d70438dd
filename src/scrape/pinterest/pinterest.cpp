/*
 * Fetches a profile's RSS feed and turns its items into posts. scrape_pinterest normalizes and
 * checks the name, requests the feed and maps the HTTP status to an outcome; a success status
 * hands the body on to parse_pinterest_feed. That walks the items in feed order, and item_post
 * either builds a post or drops the item. When there is no client, the request fails or the status
 * is unexpected, the outcome is a default one without posts.
 */
#include "scrape/pinterest/pinterest.h"

#include "common/utf8.h"
#include "scrape/bluesky/handles.h"
#include "scrape/client/http_client.h"
#include "scrape/client/url_encode.h"
#include "scrape/log.h"
#include "scrape/text/rss_items.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

// Counts the posts kept, not the items read: dropped items do not use up the limit.
constexpr std::size_t kMaxPins = 20;
constexpr std::size_t kMaxBodyChars = 3000;

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// The first src="..." value of the decoded description, when it is an http(s) address.
std::optional<std::string> description_image(std::string_view item) {
  auto description = extract_tag_text(item, "description");
  if (!description) return std::nullopt;
  constexpr std::string_view marker = "src=\"";
  std::size_t at = description->find(marker);
  if (at == std::string::npos) return std::nullopt;
  std::size_t start = at + marker.size();
  std::size_t end = description->find('"', start);
  // An address whose closing quote is missing is cut off and not used.
  if (end == std::string::npos) return std::nullopt;
  std::string_view src = std::string_view(*description).substr(start, end - start);
  // Refuses relative, "//" and "data:" addresses. A value shorter than four bytes simply fails the
  // comparison.
  if (src.substr(0, 4) != "http") return std::nullopt;
  return upgrade_pin_image(src);
}

std::optional<ScrapedPost> item_post(std::string_view item) {
  std::string link = trim_white_space(extract_tag_text(item, "link").value_or(""));
  auto pin = pin_id_from_link(link);
  // The pin number gives the post its id, so an item without a link, or whose link has no number
  // after "/pin/", is dropped.
  if (!pin) return std::nullopt;
  std::string title = trim_white_space(extract_tag_text(item, "title").value_or(""));
  std::string body(first_chars(title, kMaxBodyChars));
  auto image = description_image(item);
  // Text or picture alone is enough for a post; an item with neither is dropped.
  if (body.empty() && !image) return std::nullopt;
  auto seconds = rss_item_date(item);

  ScrapedPost post = Json::object();
  post["id"] = "pin-" + *pin;
  post["body"] = body;
  // Unknown values are stored as null, so every post has the same keys.
  post["imageUrl"] = image ? Json(*image) : Json();
  post["authorAvatar"] = Json();
  post["permalink"] = link;
  post["publishedAt"] =
      seconds ? Json(format_iso_utc(static_cast<std::uint64_t>(*seconds))) : Json();
  // True exactly when publishedAt is null, so a reader can tell a missing date from a real one.
  post["tsUnknown"] = !seconds.has_value();
  return post;
}

}  // namespace

// Names of dots alone are refused because "." and ".." have a special meaning as path segments;
// "a..b" passes.
bool is_pinterest_name(std::string_view name) {
  if (name.empty() || name.size() > 100) return false;
  bool only_dots = true;
  for (char c : name) {
    if (!is_name_char(c)) return false;
    only_dots = only_dots && c == '.';
  }
  return !only_dots;
}

// "/pin/123/" gives "123". Only the first "/pin/" is tried: if no digit follows it, a later one is
// not looked at.
std::optional<std::string> pin_id_from_link(std::string_view link) {
  constexpr std::string_view marker = "/pin/";
  std::size_t at = link.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t start = at + marker.size();
  std::size_t end = start;
  while (end < link.size() && link[end] >= '0' && link[end] <= '9') ++end;
  if (end == start) return std::nullopt;
  return std::string(link.substr(start, end - start));
}

std::string upgrade_pin_image(std::string_view address) {
  constexpr std::string_view small = "/236x/";
  constexpr std::string_view large = "/736x/";
  std::string out;
  out.reserve(address.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t at = address.find(small, pos);
    if (at == std::string_view::npos) break;
    out.append(address.substr(pos, at - pos));
    out.append(large);
    // The search goes on behind the whole marker, so markers sharing a slash are not both
    // replaced: "/236x/236x/" becomes "/736x/236x/".
    pos = at + small.size();
  }
  out.append(address.substr(pos));
  return out;
}

ScrapeOutcome scrape_pinterest(const ScrapeSettings& settings, std::string_view profile_name) {
  std::string name = normalize_handle(profile_name);
  // Checked after normalizing, since the normalized name is what goes into the address. A refused
  // name counts as not found, without a request.
  if (!is_pinterest_name(name)) return {{}, ScrapeStatus::NotFound};
  auto client = make_scrape_client(settings);
  if (!client) return {};
  std::string url = settings.pinterest_web + "/" + encode_path_segment(name) + "/feed.rss";
  log_out("[RH PIN] GET " + url);
  auto response = client->get(url, feed_accept_header());
  if (!response) {
    log_err("[RH PIN] HTTP error: " + response.error());
    return {};
  }
  long status = response->status;
  // 404 and 429 have statuses of their own and must be tested before the general range check,
  // which would take them for unexpected.
  if (status == 404) return {{}, ScrapeStatus::NotFound};
  if (status == 429) return {{}, ScrapeStatus::RateLimited};
  if (status < 200 || status > 299) {
    log_err("[RH PIN] unexpected status " + std::to_string(status));
    return {};
  }
  return parse_pinterest_feed(response->body, name);
}

ScrapeOutcome parse_pinterest_feed(std::string_view feed, std::string_view name) {
  ScrapeOutcome outcome;
  // Items are made valid UTF-8 one at a time, so a long feed costs nothing past the
  // pins used (no replaced byte is ever an item marker's); a valid item is read where it
  // stands, only a broken one is copied.
  for_each_rss_item(feed, [&](std::string_view item) {
    // The repaired copy lives until the end of this statement. That is long enough, because the
    // post holds its own strings and no views into the item.
    auto post = is_valid_utf8(item) ? item_post(item) : item_post(to_valid_utf8(item));
    if (post) outcome.posts.push_back(std::move(*post));
    // Tested after the post is added, so the twentieth is kept and the false result then ends the
    // walk.
    return outcome.posts.size() < kMaxPins;
  });
  log_out("[RH PIN] " + std::string(name) + " → " + std::to_string(outcome.posts.size()) + " pins");
  return outcome;
}

}  // namespace rh::scrape
