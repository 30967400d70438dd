// The <item> walk shared by the RSS scrapers: each item is the text between an "<item>"
// and the first "</item>" after it; the walk ends at the first item that is not closed.
#pragma once

#include <functional>
#include <string_view>

namespace rh::scrape {

// Calls `visit` with each item's inner text in feed order until it returns false or no
// further complete item exists.
void for_each_rss_item(std::string_view feed, const std::function<bool(std::string_view)>& visit);

}  // namespace rh::scrape
