/*
 * Breaks show titles down by Unicode code point, keeping alphanumeric characters and lower-casing
 * them. One form runs them all together, the other keeps the words apart, and the search terms are
 * built from the words, going from the most specific term to the loosest.
 */
#include "scrape/podcast/titles.h"

#include "common/utf8.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

constexpr std::size_t kShortTermWords = 6;

std::string join(const std::vector<std::string>& words, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < words.size() && i < count; ++i) {
    if (i > 0) out += ' ';
    out += words[i];
  }
  return out;
}

}  // namespace

std::string normalize_title(std::string_view text) {
  std::string out;
  std::string one;
  for (std::size_t i = 0; i < text.size();) {
    // next_code_point moves i past the character it reads, which is why the loop has no step of
    // its own.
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
  // A text that ends in a word has no separator after it to push that word.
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
  // Comparing with the last term is enough to avoid a repeat: "The Daily Show" gives itself and
  // "the daily show", and its first six words equal the latter. A seven-word title gets the
  // shorter term too.
  if (!short_term.empty() && short_term != terms.back()) terms.push_back(short_term);
  return terms;
}

}  // namespace rh::scrape
