/*
 * Finds a show's feed address through a podcast directory's search. find_podcast_feed_url asks for
 * each search term in each place, and examine_directory_answer sorts an answer into an exact
 * match, which ends the search at once, or a weaker candidate, of which the first is remembered.
 * Without an exact match an episode search follows, and only when that fails too is the candidate
 * returned. Names are compared in the form normalize_title gives them.
 */
#include "scrape/podcast/directory.h"

#include <vector>

#include "scrape/client/url_encode.h"
#include "scrape/log.h"
#include "scrape/podcast/answer_text.h"
#include "scrape/podcast/titles.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

// Order is priority, since the first exact match ends the search. The empty entry searches without
// a country parameter.
constexpr std::string_view kSearchPlaces[] = {"SK", "CZ", "", "US"};

// An empty `part` is contained in every text, so callers rule out empty strings first.
bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool is_http_address(std::string_view text) {
  return text.size() >= 4 && text.starts_with("http");
}

// A failed request, unreadable JSON and an answer without a results array all give nothing, so
// callers just move on. The HTTP status is not looked at.
std::optional<Json> fetch_directory_answer(const HttpClient& client, const std::string& url) {
  auto response = client.get(url);
  if (!response) return std::nullopt;
  auto answer = parse_json(to_valid_utf8(response->body));
  if (!answer || !answer->is_object()) return std::nullopt;
  auto results = answer->find("results");
  if (results == answer->end() || !results->is_array()) return std::nullopt;
  return answer;
}

}  // namespace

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
    // trackName is used only when the collectionName key is absent; a collectionName that is not a
    // string gives an empty name.
    const std::string name = result.contains("collectionName")
                                 ? text_or_empty(result, "collectionName")
                                 : text_or_empty(result, "trackName");
    const std::string artist = normalize_title(text_or_empty(result, "artistName"));
    const std::string got = normalize_title(name);
    if (got == want_title) {
      // The author may be contained either way round, so "radio one" and "radio one news" agree.
      // An unknown wanted author accepts any artist; an empty artist is accepted only then.
      if (want_author.empty() || contains(artist, want_author) ||
          (!artist.empty() && contains(want_author, artist))) {
        verdict.exact = feed;
        return verdict;
      }
      log_err("[RH SPO] name match but author differs: want '" + want_author + "' got '" + artist +
              "' (" + feed + ")");
      // The same title under another author is probably a different show, so it does not become a
      // weaker candidate either.
      continue;
    }
    // The first result whose title contains the wanted one, or is contained in it, is kept; later
    // ones do not replace it.
    if (!loose && !got.empty() && !want_title.empty() &&
        (contains(got, want_title) || contains(want_title, got))) {
      loose = feed;
    }
    // With one or two words, a chance overlap would say too little.
    if (!by_words && words.size() >= 3) {
      const std::vector<std::string> name_words = title_words(name);
      std::size_t shared = 0;
      for (const std::string& w : words) {
        for (const std::string& n : name_words) {
          if (w == n) {
            ++shared;
            // Each title word counts once at most, however often it occurs in the result's name.
            break;
          }
        }
      }
      // At least 70 percent of the words, in whole numbers: of four words three suffice (30 >=
      // 28), of three all are needed (20 < 21).
      if (10 * shared >= 7 * words.size()) by_words = feed;
    }
  }
  // A title containment outranks shared words, even when the word match came earlier in the
  // answer.
  verdict.candidate = loose ? loose : by_words;
  return verdict;
}

// The episode's name must equal the show's title after normalizing; there is no looser match and
// no author check here.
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
  // Only the term is encoded. Entity and country go in as they are and must already be fit for a
  // query.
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
  // All terms are tried in one place before the next. Three terms, for example, mean up to 12
  // requests here and one more for the episode search.
  for (std::string_view place : kSearchPlaces) {
    for (const std::string& term : terms) {
      auto answer =
          fetch_directory_answer(client, podcast_search_url(settings, "podcast", term, place));
      if (!answer) continue;
      DirectoryVerdict verdict = examine_directory_answer(*answer, title, author);
      if (verdict.exact) return verdict.exact;
      // A verdict without a candidate leaves this empty, so a later answer can still fill it; once
      // set, it stays.
      if (!candidate) candidate = std::move(verdict.candidate);
    }
  }
  // Tried even when a candidate is at hand, because an equal episode name is preferred to a loose
  // match.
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
  // Empty when no answer offered even a weak match.
  return candidate;
}

}  // namespace rh::scrape
