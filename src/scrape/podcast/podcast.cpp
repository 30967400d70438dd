#include "scrape/podcast/podcast.h"

#include <cstdio>

#include "common/utf8.h"
#include "scrape/client/url_encode.h"
#include "scrape/log.h"
#include "scrape/text/rss_items.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

constexpr std::size_t kMaxEpisodes = 10;
constexpr std::size_t kMaxDescriptionChars = 600;
constexpr std::size_t kShortTermWords = 6;
constexpr std::string_view kContentMarker = "content=\"";
constexpr std::string_view kUrlMarker = "url=\"";
constexpr std::string_view kSearchPlaces[] = {"SK", "CZ", "", "US"};
constexpr std::string_view kShowPageUserAgent = "Mozilla/5.0";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool is_http_address(std::string_view text) {
  return text.size() >= 4 && starts_with(text, "http");
}

std::string text_or_empty(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string join(const std::vector<std::string>& words, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < words.size() && i < count; ++i) {
    if (i > 0) out += ' ';
    out += words[i];
  }
  return out;
}

// The value after the first content="" that follows the first `key` of the page.
std::optional<std::string> content_after(std::string_view page, std::string_view key) {
  const std::size_t at = page.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t marker = page.find(kContentMarker, at);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::size_t start = marker + kContentMarker.size();
  const std::size_t end = page.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return decode_html_entities(page.substr(start, end - start));
}

Result<HttpClient> make_show_page_client(const ScrapeSettings& settings) {
  return make_client(scrape_client_options(settings, kShowPageUserAgent));
}

// The scraping client with the private-address guard of the settings: for feed addresses
// that the directory named (the addresses users type are fetched as given).
Result<HttpClient> make_directory_feed_client(const ScrapeSettings& settings) {
  HttpClientOptions options = scrape_client_options(settings);
  options.block_private_addresses = settings.block_private_addresses;
  return make_client(std::move(options));
}

std::string show_page_url(const ScrapeSettings& settings, std::string_view show_id) {
  return settings.spotify_web + "/show/" + std::string(show_id);
}

std::optional<Json> fetch_directory_answer(const HttpClient& client, const std::string& url) {
  auto response = client.get(url);
  if (!response) return std::nullopt;
  auto answer = parse_json(to_valid_utf8(response->body));
  if (!answer || !answer->is_object()) return std::nullopt;
  auto results = answer->find("results");
  if (results == answer->end() || !results->is_array()) return std::nullopt;
  return answer;
}

// A tag's text also when its opening tag carries attributes (<guid isPermaLink="false">).
std::optional<std::string> tag_text_with_attributes(std::string_view text, std::string_view tag) {
  std::string open = "<";
  open.append(tag);
  std::string close = "</";
  close.append(tag).append(">");
  std::size_t pos = 0;
  while ((pos = text.find(open, pos)) != std::string_view::npos) {
    const std::size_t after = pos + open.size();
    pos = after;
    if (after >= text.size()) return std::nullopt;
    const char next = text[after];
    if (next != '>' && next != ' ' && next != '\t' && next != '\r' && next != '\n') continue;
    const std::size_t gt = text.find('>', after);
    if (gt == std::string_view::npos) return std::nullopt;
    if (text[gt - 1] == '/') return std::string();  // <guid ... /> holds nothing
    const std::size_t end = text.find(close, gt + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return decode_html_entities(text.substr(gt + 1, end - gt - 1));
  }
  return std::nullopt;
}

std::optional<std::string> enclosure_audio(std::string_view item) {
  const std::size_t at = item.find("<enclosure");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t tag_end = item.find('>', at);
  if (tag_end == std::string_view::npos) tag_end = item.size();
  const std::string_view tag = item.substr(at, tag_end - at);
  const std::size_t marker = tag.find(kUrlMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::size_t start = marker + kUrlMarker.size();
  const std::size_t end = tag.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string url = decode_html_entities(tag.substr(start, end - start));
  if (url.size() <= 3 || !starts_with(url, "http")) return std::nullopt;
  return url;
}

struct Channel {
  std::string author;
  std::optional<std::string> image;
  std::string permalink;
};

std::optional<ScrapedPost> episode_post(std::string_view item, const Channel& channel) {
  const std::string title = rss_item_unwrapped_text(item, "title");
  if (title.empty()) return std::nullopt;
  auto raw_description = extract_tag_text(item, "description");
  if (!raw_description) raw_description = extract_tag_text(item, "itunes:summary");
  const std::string description(first_chars(trim_white_space(html_to_text(decode_html_entities(
                                                strip_cdata(raw_description.value_or(""))))),
                                            kMaxDescriptionChars));
  const std::string link = rss_item_unwrapped_text(item, "link");
  const std::string guid = strip_cdata(tag_text_with_attributes(item, "guid").value_or(""));
  const std::string& key = !guid.empty() ? guid : !link.empty() ? link : title;
  const auto seconds = rss_item_date(item);  // surrounding white space makes no token
  auto image = find_itunes_image(item);
  if (!image) image = channel.image;
  const auto audio = enclosure_audio(item);

  ScrapedPost post = Json::object();
  post["id"] = "spo-" + fnv1a64_hex(key);
  post["audioUrl"] = audio ? Json(*audio) : Json();
  post["body"] = description.empty() ? title : title + "\n\n" + description;
  post["imageUrl"] = image ? Json(*image) : Json();
  post["authorName"] = channel.author;
  post["authorAvatar"] = channel.image ? Json(*channel.image) : Json();
  post["permalink"] = link.size() > 3 && starts_with(link, "http") ? link : channel.permalink;
  post["publishedAt"] =
      seconds ? Json(format_iso_utc(static_cast<std::uint64_t>(*seconds))) : Json();
  post["tsUnknown"] = !seconds.has_value();
  return post;
}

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

bool is_spotify_show_id(std::string_view text) {
  if (text.size() != 22) return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string normalize_title(std::string_view text) {
  std::string out;
  std::string one;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_code_point(text, i);
    if (!is_alphanumeric(c)) continue;
    one.clear();
    append_code_point(one, c);
    out += to_lower_full(one);
  }
  return out;
}

std::vector<std::string> title_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    if (is_alphanumeric(c)) {
      word.append(text.substr(start, i - start));
    } else if (!word.empty()) {
      words.push_back(to_lower_full(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(to_lower_full(word));
  return words;
}

std::vector<std::string> podcast_search_terms(std::string_view title, std::string_view author) {
  std::vector<std::string> terms;
  if (!author.empty()) terms.push_back(std::string(title) + " " + std::string(author));
  terms.emplace_back(title);
  const std::vector<std::string> words = title_words(title);
  const std::string joined = join(words, words.size());
  if (!joined.empty() && joined != title) terms.push_back(joined);
  const std::string short_term = join(words, kShortTermWords);
  if (!short_term.empty() && short_term != terms.back()) terms.push_back(short_term);
  return terms;
}

DirectoryVerdict examine_directory_answer(const Json& answer, std::string_view title,
                                          std::string_view author) {
  DirectoryVerdict verdict;
  const std::string want_title = normalize_title(title);
  const std::string want_author = normalize_title(author);
  const std::vector<std::string> words = title_words(title);
  std::optional<std::string> loose;
  std::optional<std::string> by_words;
  auto results = answer.find("results");
  if (!answer.is_object() || results == answer.end() || !results->is_array()) return verdict;
  for (const Json& result : *results) {
    if (!result.is_object()) continue;
    const std::string feed = text_or_empty(result, "feedUrl");
    if (!is_http_address(feed)) continue;
    const std::string name = result.contains("collectionName")
                                 ? text_or_empty(result, "collectionName")
                                 : text_or_empty(result, "trackName");
    const std::string artist = normalize_title(text_or_empty(result, "artistName"));
    const std::string got = normalize_title(name);
    if (got == want_title) {
      if (want_author.empty() || contains(artist, want_author) ||
          (!artist.empty() && contains(want_author, artist))) {
        verdict.exact = feed;
        return verdict;
      }
      log_err("[RH SPO] name match but author differs: want '" + want_author + "' got '" + artist +
              "' (" + feed + ")");
      continue;
    }
    if (!loose && !got.empty() && !want_title.empty() &&
        (contains(got, want_title) || contains(want_title, got))) {
      loose = feed;
    }
    if (!by_words && words.size() >= 3) {
      const std::vector<std::string> name_words = title_words(name);
      std::size_t shared = 0;
      for (const std::string& w : words) {
        for (const std::string& n : name_words) {
          if (w == n) {
            ++shared;
            break;
          }
        }
      }
      if (10 * shared >= 7 * words.size()) by_words = feed;
    }
  }
  verdict.candidate = loose ? loose : by_words;
  return verdict;
}

std::optional<std::string> episode_answer_feed(const Json& answer, std::string_view title) {
  auto results = answer.find("results");
  if (!answer.is_object() || results == answer.end() || !results->is_array()) return std::nullopt;
  const std::string want = normalize_title(title);
  for (const Json& result : *results) {
    if (!result.is_object()) continue;
    const std::string feed = text_or_empty(result, "feedUrl");
    if (is_http_address(feed) && normalize_title(text_or_empty(result, "trackName")) == want) {
      return feed;
    }
  }
  return std::nullopt;
}

std::string podcast_search_url(const ScrapeSettings& settings, std::string_view entity,
                               std::string_view term, std::string_view country) {
  std::string url = settings.podcast_search + "?media=podcast&entity=" + std::string(entity) +
                    "&limit=10&term=" + form_encode(term);
  if (!country.empty()) url += "&country=" + std::string(country);
  return url;
}

std::optional<std::string> find_podcast_feed_url(const HttpClient& client,
                                                 const ScrapeSettings& settings,
                                                 std::string_view title, std::string_view author) {
  const std::vector<std::string> terms = podcast_search_terms(title, author);
  std::optional<std::string> candidate;
  for (std::string_view place : kSearchPlaces) {
    for (const std::string& term : terms) {
      auto answer =
          fetch_directory_answer(client, podcast_search_url(settings, "podcast", term, place));
      if (!answer) continue;
      DirectoryVerdict verdict = examine_directory_answer(*answer, title, author);
      if (verdict.exact) return verdict.exact;
      if (!candidate) candidate = std::move(verdict.candidate);
    }
  }
  if (auto answer = fetch_directory_answer(
          client, podcast_search_url(settings, "podcastEpisode", title, ""))) {
    if (auto feed = episode_answer_feed(*answer, title)) {
      log_err("[RH SPO] feed via episode search: " + *feed);
      return feed;
    }
  }
  if (candidate) {
    log_err("[RH SPO] only loose match for '" + std::string(title) + "': " + *candidate);
  }
  return candidate;
}

std::optional<std::string> show_title_from_page(std::string_view page) {
  auto title = content_after(page, "og:title");
  if (!title) return std::nullopt;
  std::string trimmed = trim_white_space(*title);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string show_author_from_page(std::string_view page) {
  auto description = content_after(page, "og:description");
  if (!description) return {};
  constexpr std::string_view dot = "\u00B7";
  const std::size_t first = description->find(dot);
  if (first == std::string::npos) return {};
  const std::string_view text = *description;
  if (to_lower_full(trim_white_space(text.substr(0, first))) != "podcast") return {};
  const std::size_t start = first + dot.size();
  const std::size_t second = text.find(dot, start);
  return trim_white_space(
      text.substr(start, second == std::string_view::npos ? second : second - start));
}

TitleLookup fetch_spotify_show_title(const HttpClient& client, const ScrapeSettings& settings,
                                     std::string_view show_id) {
  const std::string page_url = show_page_url(settings, show_id);
  if (auto page_client = make_show_page_client(settings)) {
    auto response = page_client->get(page_url);
    if (!response) {
      log_err("[RH SPO] page error: " + response.error());
    } else {
      const std::string page = to_valid_utf8(response->body);
      if (page.find("og:title") == std::string::npos) {
        log_err("[RH SPO] page " + std::to_string(response->status) + " bytes " +
                std::to_string(response->body.size()) + " no og:title");
      } else if (auto title = show_title_from_page(page)) {
        return *title;
      }
    }
  }
  auto response = client.get(settings.spotify_web + "/oembed?url=" + page_url);
  if (!response) {
    log_err("[RH SPO] oEmbed error: " + response.error());
    return TitleLookupError::Other;
  }
  if (response->status == 404) return TitleLookupError::NotFound;
  if (response->status < 200 || response->status > 299) {
    log_err("[RH SPO] oEmbed status " + std::to_string(response->status));
    return TitleLookupError::Other;
  }
  auto answer = parse_json(to_valid_utf8(response->body));
  if (!answer || !answer->is_object()) return TitleLookupError::Other;
  std::string title = trim_white_space(text_or_empty(*answer, "title"));
  if (title.empty()) return TitleLookupError::Other;
  return title;
}

std::vector<ScrapedPost> parse_podcast_feed(std::string_view feed,
                                            const std::optional<std::string>& show_title,
                                            std::string_view channel_permalink) {
  const std::size_t first_item = feed.find("<item");
  const std::string channel_text = to_valid_utf8(feed.substr(0, first_item));
  Channel channel;
  channel.author =
      show_title ? *show_title : strip_cdata(extract_tag_text(channel_text, "title").value_or(""));
  channel.image = feed_image_url(find_itunes_image(channel_text), channel_text);
  channel.permalink = std::string(channel_permalink);

  std::vector<ScrapedPost> posts;
  std::size_t pos = first_item;
  while (pos != std::string_view::npos && posts.size() < kMaxEpisodes) {
    const std::size_t open = feed.find("<item", pos);
    if (open == std::string_view::npos) break;
    const std::size_t gt = feed.find('>', open);
    if (gt == std::string_view::npos) break;
    const std::size_t close = feed.find("</item>", gt + 1);
    if (close == std::string_view::npos) break;
    // A valid item is read where it stands, only a broken one is copied.
    const std::string_view item = feed.substr(gt + 1, close - gt - 1);
    auto post = is_valid_utf8(item) ? episode_post(item, channel)
                                    : episode_post(to_valid_utf8(item), channel);
    if (post) posts.push_back(std::move(*post));
    pos = close + 7;
  }
  return posts;
}

std::string fnv1a64_hex(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

FeedUrlCache lock_feed_url_cache() {
  static std::mutex mutex;
  static std::map<std::string, std::string, std::less<>> urls;
  return FeedUrlCache{std::unique_lock<std::mutex>(mutex), urls};
}

ScrapeOutcome scrape_podcast(const ScrapeSettings& settings, std::string_view input) {
  const std::string trimmed = trim_white_space(input);
  const bool is_feed = starts_with(trimmed, "http://") || starts_with(trimmed, "https://");
  if (!is_feed && !is_spotify_show_id(trimmed)) return {{}, ScrapeStatus::NotFound};
  auto client = make_scrape_client(settings);
  if (!client) return {};
  if (is_feed) return fetch_feed(*client, trimmed, std::nullopt, trimmed, trimmed);

  const std::string page_url = show_page_url(settings, trimmed);
  auto feed_client = make_directory_feed_client(settings);
  if (!feed_client) return {};
  std::optional<std::string> cached;
  {
    FeedUrlCache cache = lock_feed_url_cache();
    if (auto it = cache.urls.find(trimmed); it != cache.urls.end()) cached = it->second;
  }
  if (cached) return fetch_feed(*feed_client, *cached, std::nullopt, page_url, trimmed);

  TitleLookup lookup = fetch_spotify_show_title(*client, settings, trimmed);
  if (const auto* error = std::get_if<TitleLookupError>(&lookup)) {
    return {{}, *error == TitleLookupError::NotFound ? ScrapeStatus::NotFound : ScrapeStatus::Ok};
  }
  const std::string title = std::get<std::string>(lookup);
  std::string author;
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
    FeedUrlCache cache = lock_feed_url_cache();
    cache.urls[trimmed] = *feed_url;
  }
  log_out("[RH SPO] " + trimmed + " → " + title + " → " + *feed_url);
  return fetch_feed(*feed_client, *feed_url, title, page_url, trimmed);
}

}  // namespace rh::scrape
