#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rh {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// How much of a caller's input an error text may quote.
inline constexpr std::size_t kQuotedInputBytes = 64;

// The text as an error quotes it: whole when it has at most `max_bytes` bytes, else its
// first bytes up to a character boundary followed by "…", so that a huge input never comes
// back whole in an answer.
std::string quoted_input(std::string_view text, std::size_t max_bytes = kQuotedInputBytes);

}  // namespace rh
