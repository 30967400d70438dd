/*
 * Reads a show's title and publisher out of the meta tags of its web page by plain text search,
 * without parsing the HTML. The title lookup tries the page first and turns to the oEmbed endpoint
 * when the page gives no title. The page is asked with a client of its own, oEmbed with the
 * caller's. The readers of page text make no requests and expect text already made valid UTF-8.
 */
#include "scrape/podcast/show_page.h"

#include "common/json.h"
#include "scrape/log.h"
#include "scrape/podcast/answer_text.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

constexpr std::string_view kContentMarker = "content=\"";
constexpr std::string_view kShowPageUserAgent = "Mozilla/5.0";

// The value after the first content="" that follows the first `key` of the page.
std::optional<std::string> content_after(std::string_view page, std::string_view key) {
  const std::size_t at = page.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  // The search starts at the key, so the content attribute has to come after it: og:title"
  // content="A &amp; B" gives A & B.
  const std::size_t marker = page.find(kContentMarker, at);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::size_t start = marker + kContentMarker.size();
  const std::size_t end = page.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return decode_html_entities(page.substr(start, end - start));
}

}  // namespace

bool is_spotify_show_id(std::string_view text) {
  if (text.size() != 22) return false;
  for (char c : text) {
    // Spelled-out ranges do not depend on the locale, and they keep characters such as '/' or '?'
    // out of the addresses built from an id.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string show_page_url(const ScrapeSettings& settings, std::string_view show_id) {
  return settings.spotify_web + "/show/" + std::string(show_id);
}

Result<HttpClient> make_show_page_client(const ScrapeSettings& settings) {
  return make_client(scrape_client_options(settings, kShowPageUserAgent));
}

std::optional<std::string> show_title_from_page(std::string_view page) {
  auto title = content_after(page, "og:title");
  if (!title) return std::nullopt;
  std::string trimmed = trim_white_space(*title);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string show_author_from_page(std::string_view page) {
  auto description = content_after(page, "og:description");
  if (!description) return {};
  constexpr std::string_view dot = "\u00B7";
  // In "Podcast · Some Author · Weekly" the first dot is at byte 8. It takes two bytes in UTF-8,
  // so the author starts at 10, the second dot is at 23, and trimming leaves "Some Author".
  const std::size_t first = description->find(dot);
  if (first == std::string::npos) return {};
  const std::string_view text = *description;
  if (to_lower_full(trim_white_space(text.substr(0, first))) != "podcast") return {};
  const std::size_t start = first + dot.size();
  const std::size_t second = text.find(dot, start);
  // Without a second dot, npos is passed as the length and the author runs to the end of the text.
  return trim_white_space(
      text.substr(start, second == std::string_view::npos ? second : second - start));
}

TitleLookup fetch_spotify_show_title(const HttpClient& client, const ScrapeSettings& settings,
                                     std::string_view show_id) {
  const std::string page_url = show_page_url(settings, show_id);
  // Each failure in this block, from client to empty title, falls through to oEmbed instead of
  // returning. The page's HTTP status is logged but does not decide: a title found is used
  // whatever the status.
  if (auto page_client = make_show_page_client(settings)) {
    auto response = page_client->get(page_url);
    if (!response) {
      log_err("[RH SPO] page error: " + response.error());
    } else {
      const std::string page = to_valid_utf8(response->body);
      if (page.find("og:title") == std::string::npos) {
        log_err("[RH SPO] page " + std::to_string(response->status) + " bytes " +
                std::to_string(response->body.size()) + " no og:title");
      } else if (auto title = show_title_from_page(page)) {
        return *title;
      }
    }
  }
  auto response = client.get(settings.spotify_web + "/oembed?url=" + page_url);
  if (!response) {
    log_err("[RH SPO] oEmbed error: " + response.error());
    return TitleLookupError::Other;
  }
  // Only this answer says that the show does not exist. The other failures become Other, which
  // scrape_podcast reports as Ok with no posts.
  if (response->status == 404) return TitleLookupError::NotFound;
  if (response->status < 200 || response->status > 299) {
    log_err("[RH SPO] oEmbed status " + std::to_string(response->status));
    return TitleLookupError::Other;
  }
  auto answer = parse_json(to_valid_utf8(response->body));
  if (!answer || !answer->is_object()) return TitleLookupError::Other;
  std::string title = trim_white_space(text_or_empty(*answer, "title"));
  if (title.empty()) return TitleLookupError::Other;
  return title;
}

}  // namespace rh::scrape
