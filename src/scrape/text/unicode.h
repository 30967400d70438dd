// Unicode helpers (ICU underneath): white space, case mapping, letters, character counts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rh::scrape {

// Bytes that are not valid UTF-8 become U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// Decodes the code point at `i` of valid UTF-8 and advances `i` past it. A byte that does
// not start a valid sequence gives U+FFFD (and `i` moves past the ill-formed part); at or
// past the end it gives 0 and `i` becomes the text's size.
char32_t next_code_point(std::string_view text, std::size_t& i);
// Appends the UTF-8 form of `c`; surrogates and values above U+10FFFF become U+FFFD.
void append_code_point(std::string& out, char32_t c);

bool is_white_space(char32_t c);  // Unicode White_Space
// Unicode letters and digits: the Alphabetic property or a numeric general category (Nd,
// Nl, No).
bool is_alphanumeric(char32_t c);
bool is_alphabetic(char32_t c);  // the Alphabetic property
std::string trim_white_space(std::string_view text);
// What trim_white_space keeps, without copying it.
std::string_view trim_white_space_view(std::string_view text);
// Full lower-case mapping of the whole text.
std::string to_lower_full(std::string_view text);
// Full upper-case mapping of the whole text ("ß" becomes "SS").
std::string to_upper_full(std::string_view text);
// Appends the full lower-case mapping of one character on its own (no context, so a
// capital sigma always becomes a medial sigma).
void append_lower_char(std::string& out, char32_t c);

// The first `n` characters (code points) of the text.
std::string_view first_chars(std::string_view text, std::size_t n);
std::size_t char_count(std::string_view text);
// The largest character boundary at or before / the smallest at or after byte `i`.
std::size_t floor_char_boundary(std::string_view text, std::size_t i);
std::size_t ceil_char_boundary(std::string_view text, std::size_t i);

}  // namespace rh::scrape
