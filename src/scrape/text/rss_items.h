// The <item> walk shared by the RSS scrapers: each item is the text between an "<item>"
// and the first "</item>" after it; the walk ends at the first item that is not closed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rh::scrape {

// Calls `visit` with each item's inner text in feed order until it returns false or no
// further complete item exists.
void for_each_rss_item(std::string_view feed, const std::function<bool(std::string_view)>& visit);

// Fields of an item read straight from its text, with no string built on the way (a
// field's text is extract_tag_text's).
// parse_rfc2822_date of the <pubDate> text; nothing without one.
std::optional<std::int64_t> rss_item_date(std::string_view item);
// strip_cdata of the <tag> text; "" without one.
std::string rss_item_unwrapped_text(std::string_view item, std::string_view tag);

}  // namespace rh::scrape
