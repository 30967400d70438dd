// The podcast directory's search, which turns a show's title and publisher into its feed
// address: the search addresses, the reading of an answer, and the whole search in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "scrape/client/http_client.h"
#include "scrape/settings.h"

namespace rh::scrape {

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

}  // namespace rh::scrape
