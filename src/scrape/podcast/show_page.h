// A show named by its 22-character show id: its title and publisher from the show page and
// the oEmbed endpoint (a show id names no feed; the directory search needs these).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "scrape/client/http_client.h"
#include "scrape/settings.h"

namespace rh::scrape {

// Exactly 22 bytes, all ASCII letters or digits.
bool is_spotify_show_id(std::string_view text);

// The show page's address.
std::string show_page_url(const ScrapeSettings& settings, std::string_view show_id);
// The client the show page is asked with (a short browser identity).
Result<HttpClient> make_show_page_client(const ScrapeSettings& settings);

// Why a show title could not be found: oEmbed answered 404 (NotFound), or anything else.
enum class TitleLookupError { NotFound, Other };
using TitleLookup = std::variant<std::string, TitleLookupError>;

// The show's title from its show page (og:title), else from the oEmbed endpoint, which is
// asked with `client`.
TitleLookup fetch_spotify_show_title(const HttpClient& client, const ScrapeSettings& settings,
                                     std::string_view show_id);
// The show page's og:title, decoded and trimmed, when not empty.
std::optional<std::string> show_title_from_page(std::string_view page);
// The publisher of an og:description "Podcast · <author> · ...", or empty.
std::string show_author_from_page(std::string_view page);

}  // namespace rh::scrape
