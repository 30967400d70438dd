// Log lines of the scrapers: one line per message on a fixed stream, control characters
// escaped so that a message never spans lines.
#pragma once

#include <string>
#include <string_view>

namespace rh::scrape {

void log_out(std::string_view line);  // standard output
void log_err(std::string_view line);  // standard error

// An address cut to its first `max_bytes` bytes at a character boundary.
std::string_view log_address(std::string_view url, std::size_t max_bytes = 80);

// Debug rendering of a text: double-quoted, with quotes, backslashes and control
// characters escaped ("a\"b\n").
std::string debug_quoted(std::string_view text);

}  // namespace rh::scrape
