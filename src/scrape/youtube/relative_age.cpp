/*
 * Reads an age text by lower-casing it, splitting it at white space and multiplying the first
 * number by the unit named in the word right after it. "Streamed 5 hours ago" gives 5 * 3600 =
 * 18000. A text without a number or with an unknown unit gives 0, the same answer as an age of
 * zero.
 */
#include "scrape/youtube/relative_age.h"

#include <optional>
#include <string>
#include <vector>

#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // Dividing first detects the overflow before it happens; the test for zero keeps the division
  // valid.
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

// Unit of an age word, in seconds; 0 when the word names none.
std::uint64_t age_unit(std::string_view word) {
  const std::size_t n = word.size();
  if (n >= 6 && word.starts_with("second")) return 1;
  if (n >= 6 && word.starts_with("minute")) return 60;
  if (n >= 4 && word.starts_with("hour")) return 3600;
  if (n >= 3 && word.starts_with("day")) return 86400;
  if (n >= 4 && word.starts_with("week")) return 604800;
  // Matching by prefix takes "month" and "months" alike; a month counts as 30 days and a year as
  // 365.
  if (n >= 5 && word.starts_with("month")) return 2592000;
  if (n >= 4 && word.starts_with("year")) return 31536000;
  return 0;
}

std::optional<std::uint64_t> age_number(std::string_view word) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the value never wraps. A number too large is treated as no
    // number, and the caller goes on to the next word.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;  // does not fit
    value = value * 10 + digit;
  }
  return value;
}

std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  std::size_t word_start = std::string_view::npos;
  while (i < text.size()) {
    // Decoding moves i past the character, so its start is kept here to end a word before the
    // white space, which may be several bytes long.
    const std::size_t at = i;
    const char32_t c = next_code_point(text, i);
    if (is_white_space(c)) {
      if (word_start != std::string_view::npos) {
        words.emplace_back(text.substr(word_start, at - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = at;
    }
  }
  if (word_start != std::string_view::npos) words.emplace_back(text.substr(word_start));
  return words;
}

}  // namespace

std::uint64_t relative_age_seconds(std::string_view age_text) {
  const std::vector<std::string> words = split_white_space(to_lower_full(age_text));
  for (std::size_t i = 0; i < words.size(); ++i) {
    auto number = age_number(words[i]);
    if (!number) continue;
    if (i + 1 >= words.size()) return 0;
    return saturating_mul(*number, age_unit(words[i + 1]));
  }
  return 0;
}

}  // namespace rh::scrape
