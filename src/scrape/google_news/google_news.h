// Google News: the top-stories RSS feed of a country's edition.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scrape/scraped_post.h"
#include "scrape/settings.h"

namespace rh::scrape {

struct NewsLocale {
  std::string_view code;      // upper-case country code
  std::string_view language;  // the interface language (hl)
  std::string_view edition;   // the edition language (after the colon of ceid)
};

// The locale of a profile name (trimmed, ASCII letters upper-cased), or nothing.
std::optional<NewsLocale> news_locale(std::string_view profile_name);
// The feed address of a locale under the aggregator's base address.
std::string google_news_url(const ScrapeSettings& settings, const NewsLocale& locale);

ScrapeOutcome scrape_google_news(const ScrapeSettings& settings, std::string_view profile_name);
ScrapeOutcome parse_google_news_feed(std::string_view feed, std::string_view country,
                                     const ScrapeSettings& settings);

// The host of an address (after "://", up to the next "/") when it is a plain host name
// of ASCII letters, digits, "-" and "." (1 to 253 bytes); nothing otherwise.
std::optional<std::string> source_host(std::string_view address);

}  // namespace rh::scrape
