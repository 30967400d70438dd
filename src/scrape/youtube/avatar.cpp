/*
 * Downloads a channel's web page and reads the address of its picture out of the text. The name is
 * stripped and checked before a request is made, then the page's og:image value and the whole page
 * go to a reader that does no fetching itself and falls back to the embedded data. An unusable
 * name, a failed request and a page without a picture all come back as an empty optional.
 */
#include "scrape/youtube/avatar.h"

#include "scrape/log.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"
#include "scrape/youtube/channel_page.h"

namespace rh::scrape {

namespace {

constexpr std::string_view kAvatarMarkers[] = {
    "\"avatar\":{\"thumbnails\":[{\"url\":\"",
    "\"avatar\":{\"thumbnails\":[{\"url\": \"",
};

}  // namespace

std::optional<std::string> fetch_youtube_avatar(const HttpClient& client,
                                                const ScrapeSettings& settings,
                                                std::string_view profile_name) {
  const std::string handle = youtube_bare_name(profile_name);
  if (handle.empty()) return std::nullopt;
  // The name goes into the address without percent-encoding, so a name with a slash, a space or a
  // non-ASCII letter stops here.
  for (char c : handle)
    if (!is_youtube_id_char(c) && c != '.') return std::nullopt;
  Headers headers = browser_page_headers_english();
  headers.emplace_back("Cookie", "CONSENT=YES+1; SOCS=CAI");
  auto response = client.get(settings.youtube_web + "/@" + handle + "?hl=en", headers);
  if (!response) return std::nullopt;
  const std::string page = to_valid_utf8(response->body);
  auto avatar = youtube_avatar_from_page(find_meta_content(page, "og:image"), page);
  if (!avatar) {
    const auto shown = [](bool b) { return b ? "true" : "false"; };
    log_out("[RH AVATAR] YouTube " + handle + " html_len=" + std::to_string(page.size()) +
            " has_og=" + shown(page.find("og:image") != std::string::npos) +
            " has_avatar_json=" + shown(page.find("\"avatar\"") != std::string::npos) +
            " consent=" + shown(page.find(settings.youtube_consent_host) != std::string::npos));
  }
  return avatar;
}

std::optional<std::string> youtube_avatar_from_page(const std::optional<std::string>& og_image,
                                                    std::string_view page) {
  if (og_image) return og_image;
  // Just the first occurrence of each marker is looked at; a value that fails the check below
  // passes the turn to the next marker.
  for (std::string_view marker : kAvatarMarkers) {
    const std::size_t at = page.find(marker);
    if (at == std::string_view::npos) continue;
    const std::size_t start = at + marker.size();
    const std::size_t end = page.find('"', start);
    std::string out = unescape_address_escapes(
        page.substr(start, end == std::string_view::npos ? end : end - start), kAmpersandCode);
    if (out.size() > 3 && out.starts_with("http")) return out;
  }
  return std::nullopt;
}

}  // namespace rh::scrape
