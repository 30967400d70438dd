/*
 * Fetches one RSS feed, chosen by a country code, and turns its items into posts.
 * scrape_google_news resolves the code to a locale, builds the address, makes a single GET and
 * hands a 2xx body to parse_google_news_feed, which needs no network and can run on a feed already
 * in hand. For an item, the title and link decide whether it is kept, and the source element
 * supplies the outlet's name and icon. No state is kept between calls.
 */
#include "scrape/google_news/google_news.h"

#include "common/utf8.h"
#include "scrape/client/http_client.h"
#include "scrape/log.h"
#include "scrape/text/rss_items.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

// Counts posts kept, not items read: skipped items do not use it up.
constexpr std::size_t kMaxItems = 30;

// Codes must be upper-case, because news_locale upper-cases its input before comparing. Language
// and edition are separate columns since they can differ: PT gives hl=pt-PT, gl=PT,
// ceid=PT:pt-150, while AT gives hl=de, gl=AT, ceid=AT:de.
constexpr NewsLocale kLocales[] = {
    {"SK", "sk", "sk"},    {"CZ", "cs", "cs"},        {"PL", "pl", "pl"},    {"HU", "hu", "hu"},
    {"DE", "de", "de"},    {"AT", "de", "de"},        {"CH", "de", "de"},    {"FR", "fr", "fr"},
    {"BE", "fr", "fr"},    {"LU", "fr", "fr"},        {"NL", "nl", "nl"},    {"IT", "it", "it"},
    {"ES", "es", "es"},    {"PT", "pt-PT", "pt-150"}, {"DK", "da", "da"},    {"SE", "sv", "sv"},
    {"FI", "fi", "fi"},    {"NO", "no", "no"},        {"IE", "en-IE", "en"}, {"GB", "en-GB", "en"},
    {"US", "en-US", "en"}, {"RO", "ro", "ro"},        {"BG", "bg", "bg"},    {"HR", "hr", "hr"},
    {"SI", "sl", "sl"},    {"LT", "lt", "lt"},        {"LV", "lv", "lv"},    {"EE", "et", "et"},
    {"GR", "el", "el"},    {"CY", "el", "el"},
};

struct Outlet {
  std::optional<std::string> name;
  std::optional<std::string> icon;
};

// Name and icon are looked up independently, so an item can yield either one without the other.
Outlet item_outlet(std::string_view item, const ScrapeSettings& settings) {
  Outlet outlet;
  std::size_t source = item.find("<source");
  if (source == std::string_view::npos) return outlet;
  if (std::size_t gt = item.find('>', source); gt != std::string_view::npos) {
    if (std::size_t close = item.find("</source>", gt + 1); close != std::string_view::npos) {
      std::string name =
          trim_white_space(decode_html_entities(item.substr(gt + 1, close - gt - 1)));
      // A blank name counts as no name, which later makes authorName null instead of an empty
      // text.
      if (!name.empty()) outlet.name = std::move(name);
    }
  }
  constexpr std::string_view marker = "url=\"";
  if (std::size_t at = item.find(marker, source); at != std::string_view::npos) {
    std::size_t start = at + marker.size();
    if (std::size_t end = item.find('"', start); end != std::string_view::npos) {
      // The host goes into the query unescaped; that works because source_host lets through
      // nothing but ASCII letters, digits, "-" and ".".
      if (auto host = source_host(item.substr(start, end - start)))
        outlet.icon = settings.site_icons + "/s2/favicons?domain=" + *host + "&sz=128";
    }
  }
  return outlet;
}

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the suffix.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<NewsLocale> news_locale(std::string_view profile_name) {
  std::string code = trim_white_space(profile_name);
  for (char& c : code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The whole code has to match, so " sk " finds SK but "SVK" finds nothing.
  for (const NewsLocale& locale : kLocales)
    if (locale.code == code) return locale;
  return std::nullopt;
}

// The parts are joined without escaping, which suits the table's values of letters, digits and
// hyphens.
std::string google_news_url(const ScrapeSettings& settings, const NewsLocale& locale) {
  std::string c(locale.code);
  return settings.google_news + "/rss?hl=" + std::string(locale.language) + "&gl=" + c +
         "&ceid=" + c + ":" + std::string(locale.edition);
}

std::optional<std::string> source_host(std::string_view address) {
  std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  std::string_view rest = address.substr(scheme + 3);
  // Without a "/" the find gives npos and substr takes all the rest. A port, user part or query
  // directly after the host stays in it and is refused below, so "news.example:8080" gives
  // nothing.
  std::string_view host = rest.substr(0, rest.find('/'));
  if (host.empty() || host.size() > 253) return std::nullopt;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.';
    if (!ok) return std::nullopt;
  }
  return std::string(host);
}

ScrapeOutcome scrape_google_news(const ScrapeSettings& settings, std::string_view profile_name) {
  auto locale = news_locale(profile_name);
  if (!locale) return {{}, ScrapeStatus::NotFound};
  auto client = make_scrape_client(settings);
  if (!client) return {};
  std::string url = google_news_url(settings, *locale);
  log_out("[RH GNEWS] GET " + url);
  auto response = client->get(url, feed_accept_header());
  if (!response) {
    log_err("[RH GNEWS] HTTP error: " + response.error());
    return {};
  }
  long status = response->status;
  // Tested before the general range check, which would otherwise swallow 429 and lose the
  // rate-limit status.
  if (status == 429) return {{}, ScrapeStatus::RateLimited};
  if (status < 200 || status > 299) {
    log_err("[RH GNEWS] unexpected status " + std::to_string(status));
    return {};
  }
  // Passes the table's code, not the caller's text, so post ids are the same for "sk" and " SK ".
  return parse_google_news_feed(response->body, locale->code, settings);
}

ScrapeOutcome parse_google_news_feed(std::string_view feed, std::string_view country,
                                     const ScrapeSettings& settings) {
  ScrapeOutcome outcome;
  // Items are made valid UTF-8 one at a time, so a long feed costs nothing past the
  // items used (no replaced byte is ever an item marker's); a valid item is read where it
  // stands, only a broken one is copied.
  for_each_rss_item(feed, [&](std::string_view raw_item) {
    // Owns the repaired bytes that item may point into, so it must outlive every use of item in
    // this call.
    std::string repaired;
    if (!is_valid_utf8(raw_item)) repaired = to_valid_utf8(raw_item);
    const std::string_view item = repaired.empty() ? raw_item : std::string_view(repaired);
    std::string title = extract_tag_text(item, "title").value_or("");
    std::string link = extract_tag_text(item, "link").value_or("");
    auto seconds = rss_item_date(item);
    Outlet outlet = item_outlet(item, settings);
    std::string body = title;
    // The outlet's name is cut off the end of the title, with 3 bytes for " - ": "Rates rise -
    // Daily" with outlet "Daily" loses 5 + 3 bytes and becomes "Rates rise".
    if (outlet.name && ends_with(body, " - " + *outlet.name))
      body.resize(body.size() - outlet.name->size() - 3);
    std::string permalink = trim_white_space(link);
    // Checked after the cut, so a title that held nothing but the outlet suffix is dropped too.
    // Returning true moves on to the next item.
    if (trim_white_space(body).empty() || permalink.empty()) return true;

    ScrapedPost post = Json::object();
    // The number is the position among kept posts, so skipped items leave no gap (gn-SK-0,
    // gn-SK-1). It depends on feed order and does not identify a story across fetches.
    post["id"] = "gn-" + std::string(country) + "-" + std::to_string(outcome.posts.size());
    post["body"] = body;
    post["imageUrl"] = Json();
    post["authorName"] = outlet.name ? Json(*outlet.name) : Json();
    post["authorAvatar"] = outlet.icon ? Json(*outlet.icon) : Json();
    post["permalink"] = permalink;
    post["publishedAt"] =
        seconds ? Json(format_iso_utc(static_cast<std::uint64_t>(*seconds))) : Json();
    post["tsUnknown"] = !seconds.has_value();
    outcome.posts.push_back(std::move(post));
    // Evaluated after the push: the 30th post makes this false and ends the walk.
    return outcome.posts.size() < kMaxItems;
  });
  log_out("[RH GNEWS] " + std::string(country) + " → " + std::to_string(outcome.posts.size()) +
          " items");
  return outcome;
}

}  // namespace rh::scrape
