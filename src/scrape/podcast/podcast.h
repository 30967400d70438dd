// Podcasts: the latest episodes of a show followed by its RSS address or by its
// 22-character show id. A show id names no feed: its title (show page, else oEmbed) and
// publisher lead to a podcast-directory search whose match gives the feed address, kept in
// a process-wide cache. The fetch steps make the requests; the parse steps are pure.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.h"
#include "scrape/client/http_client.h"
#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape {

ScrapeOutcome scrape_podcast(const ScrapeSettings& settings, std::string_view input);

// Exactly 22 bytes, all ASCII letters or digits.
bool is_spotify_show_id(std::string_view text);

// Why a show title could not be found: oEmbed answered 404 (NotFound), or anything else.
enum class TitleLookupError { NotFound, Other };
using TitleLookup = std::variant<std::string, TitleLookupError>;

// The show's title from its show page (og:title), else from the oEmbed endpoint, which is
// asked with `client`.
TitleLookup fetch_spotify_show_title(const HttpClient& client, const ScrapeSettings& settings,
                                     std::string_view show_id);
// The show page's og:title, decoded and trimmed, when not empty.
std::optional<std::string> show_title_from_page(std::string_view page);
// The publisher of an og:description "Podcast · <author> · ...", or empty.
std::string show_author_from_page(std::string_view page);

// Lower-cased alphanumeric characters of the text, nothing else ("thedailyshow").
std::string normalize_title(std::string_view text);
// The lower-cased runs of alphanumeric characters, in order.
std::vector<std::string> title_words(std::string_view text);
// The directory search terms for a title and author (author possibly empty).
std::vector<std::string> podcast_search_terms(std::string_view title, std::string_view author);

// What one directory answer offers for a show: an accepted exact match, and otherwise the
// answer's loose or word candidate. Refused exact matches are logged.
struct DirectoryVerdict {
  std::optional<std::string> exact;
  std::optional<std::string> candidate;
};
DirectoryVerdict examine_directory_answer(const Json& answer, std::string_view title,
                                          std::string_view author);
// The feed address of an episode-search answer whose episode is named like the show.
std::optional<std::string> episode_answer_feed(const Json& answer, std::string_view title);
// The search address for a term, with the country code when not empty.
std::string podcast_search_url(const ScrapeSettings& settings, std::string_view entity,
                               std::string_view term, std::string_view country);
// Searches the directory for a show's feed address.
std::optional<std::string> find_podcast_feed_url(const HttpClient& client,
                                                 const ScrapeSettings& settings,
                                                 std::string_view title, std::string_view author);

// The episodes of a feed (at most 10). `show_title`, when the title was looked up, names
// the author; `channel_permalink` stands in for items without a link.
std::vector<ScrapedPost> parse_podcast_feed(std::string_view feed,
                                            const std::optional<std::string>& show_title,
                                            std::string_view channel_permalink);

// 64-bit FNV-1a of the bytes as 16 lower-case hexadecimal digits.
std::string fnv1a64_hex(std::string_view bytes);

// Show id → feed address for the process's life; locked only for one lookup or store.
struct FeedUrlCache {
  std::unique_lock<std::mutex> lock;
  std::map<std::string, std::string, std::less<>>& urls;
};
FeedUrlCache lock_feed_url_cache();

}  // namespace rh::scrape
