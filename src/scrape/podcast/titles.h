// Show titles as the directory search compares and asks for them: the normal form, the
// words, and the search terms of a title and its publisher.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rh::scrape {

// Lower-cased alphanumeric characters of the text, nothing else ("thedailyshow").
std::string normalize_title(std::string_view text);
// The lower-cased runs of alphanumeric characters, in order.
std::vector<std::string> title_words(std::string_view text);
// The directory search terms for a title and author (author possibly empty).
std::vector<std::string> podcast_search_terms(std::string_view title, std::string_view author);

}  // namespace rh::scrape
