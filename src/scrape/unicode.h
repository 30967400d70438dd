// Unicode helpers (ICU underneath): white space, case mapping, letters, character counts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rh::scrape {

// Bytes that are not valid UTF-8 become U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// Decodes the code point at `i` of valid UTF-8 and advances `i` past it.
char32_t next_code_point(std::string_view text, std::size_t& i);

bool is_white_space(char32_t c);   // Unicode White_Space
bool is_alphanumeric(char32_t c);  // Unicode letters and digits
std::string trim_white_space(std::string_view text);
// Full lower-case mapping of the whole text.
std::string to_lower_full(std::string_view text);

// The first `n` characters (code points) of the text.
std::string_view first_chars(std::string_view text, std::size_t n);
std::size_t char_count(std::string_view text);
// The largest character boundary at or before / the smallest at or after byte `i`.
std::size_t floor_char_boundary(std::string_view text, std::size_t i);
std::size_t ceil_char_boundary(std::string_view text, std::size_t i);

}  // namespace rh::scrape
