#include "scrape/text/rss_items.h"

namespace rh::scrape {

void for_each_rss_item(std::string_view feed, const std::function<bool(std::string_view)>& visit) {
  constexpr std::string_view open = "<item>";
  constexpr std::string_view close = "</item>";
  std::size_t pos = 0;
  while (pos < feed.size()) {
    std::size_t start = feed.find(open, pos);
    if (start == std::string_view::npos) return;
    start += open.size();
    std::size_t end = feed.find(close, start);
    if (end == std::string_view::npos) return;
    if (!visit(feed.substr(start, end - start))) return;
    pos = end + close.size();
  }
}

}  // namespace rh::scrape
