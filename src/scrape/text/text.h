// Text helpers shared by the scrapers. All pure: they take text and return new text (or
// nothing) and never fail. Texts are valid UTF-8 (responses are decoded before they get
// here); byte windows move inward to character boundaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rh::scrape {

std::string decode_html_entities(std::string_view text);
std::optional<std::string> extract_tag_text(std::string_view text, std::string_view tag);
// The text between the first "<tag>" and the first "</tag>" after it as it stands, a view
// into `text`: extract_tag_text's text before its references are decoded.
std::optional<std::string_view> find_tag_text(std::string_view text, std::string_view tag);
std::string strip_cdata(std::string_view text);
std::optional<std::string> find_itunes_image(std::string_view text);
std::optional<std::string> feed_image_url(std::optional<std::string> first, std::string_view text);
std::string html_to_text(std::string_view text);
// html_to_text into a buffer the caller keeps from one text to the next (it only grows):
// the text is its first bytes, as many as returned.
std::size_t html_to_text_into(std::string_view text, std::string& buffer);
// Seconds since 1970, or nothing (unparsable, negative, or a year past 9999).
std::optional<std::int64_t> parse_rfc2822_date(std::string_view text);
// YYYY-MM-DDTHH:MM:SS.000Z; constant time for any input.
std::string format_iso_utc(std::uint64_t seconds);
std::string now_iso_utc();
// The content attribute of the meta tag that holds property="key", name="key" or
// itemprop="key" (whichever order its attributes are in).
std::optional<std::string> find_meta_content(std::string_view html, std::string_view key);
// Decodes the body of a JSON string literal; surrogate pairs join, lone ones become U+FFFD.
std::string unescape_json_string(std::string_view text);
// Every occurrence of `from` (not empty) replaced by `to`, left to right.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// The JSON escapes of an address's characters that unescape_address_escapes undoes;
// combine them with |.
enum AddressEscape : unsigned {
  kEscapedSlash = 1u << 0,   // "\/" for "/"
  kSlashCode = 1u << 1,      // "\u002F" (or "\u002f") for "/"
  kAmpersandCode = 1u << 2,  // "\u0026" for "&"
  kPercentCode = 1u << 3,    // "\u0025" for "%"
};
// Undoes the chosen escapes in one left-to-right pass. Every other escape stays as written,
// and so does a backslash that starts none of the chosen ones.
std::string unescape_address_escapes(std::string_view text, unsigned escapes);

}  // namespace rh::scrape
