#include "scrape/text/rss_items.h"

#include "scrape/text/search.h"
#include "scrape/text/text.h"

namespace rh::scrape {

void for_each_rss_item(std::string_view feed, const std::function<bool(std::string_view)>& visit) {
  // Both markers are prepared once for the whole feed and searched forward only: each
  // byte of the feed is scanned at most once for each.
  const Needle open("<item>");
  const Needle close("</item>");
  std::size_t pos = 0;
  while (pos < feed.size()) {
    std::size_t start = open.find_in(feed, pos);
    if (start == std::string_view::npos) return;
    start += open.size();
    const std::size_t end = close.find_in(feed, start);
    if (end == std::string_view::npos) return;
    if (!visit(feed.substr(start, end - start))) return;
    pos = end + close.size();
  }
}

// A text without "&" decodes to itself, so most fields are read where they stand.

std::optional<std::int64_t> rss_item_date(std::string_view item) {
  const auto text = find_tag_text(item, "pubDate");
  if (!text) return std::nullopt;
  if (text->find('&') == std::string_view::npos) return parse_rfc2822_date(*text);
  return parse_rfc2822_date(decode_html_entities(*text));
}

std::string rss_item_unwrapped_text(std::string_view item, std::string_view tag) {
  const auto text = find_tag_text(item, tag);
  if (!text) return std::string();
  if (text->find('&') == std::string_view::npos) return strip_cdata(*text);
  return strip_cdata(decode_html_entities(*text));
}

}  // namespace rh::scrape
