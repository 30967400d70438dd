// Encoders for text that goes into an address: names from the interface and values read
// from pages never change an address's structure.
#pragma once

#include <string>
#include <string_view>

namespace rh::scrape {

// Percent-encodes everything but the unreserved characters (letters, digits, "-._~") and
// the characters in `keep`, for one query value.
std::string percent_encode(std::string_view text, std::string_view keep = {});
// One path segment: as percent_encode, and a segment of dots only is encoded whole so
// that it never reads as "." or "..".
std::string encode_path_segment(std::string_view text, std::string_view keep = {});
// Form encoding of a query value: letters, digits and "*-._" stay, a space becomes "+".
std::string form_encode(std::string_view text);

}  // namespace rh::scrape
