/*
 * Turns a profile name into the page addresses to try, and finds a channel id in the text of a
 * downloaded page. The id search goes through several sources in a fixed order, and a candidate
 * from any of them must pass the same shape check before it is returned. A malformed value
 * therefore lets the search go on instead of ending it.
 */
#include "scrape/youtube/channel_page.h"

#include "scrape/client/url_encode.h"
#include "scrape/text/text.h"

namespace rh::scrape {

namespace {

constexpr std::string_view kChannelIdMarkers[] = {
    "\"channelId\":\"",
    "\"externalId\":\"",
    "\"browseId\":\"",
};

}  // namespace

std::string youtube_handle(std::string_view profile_name) {
  if (profile_name.starts_with("@")) return std::string(profile_name);
  std::string handle = "@";
  handle.append(profile_name);
  return handle;
}

std::string youtube_bare_name(std::string_view profile_name) {
  while (profile_name.starts_with("@")) profile_name.remove_prefix(1);
  return std::string(profile_name);
}

std::vector<std::string> youtube_candidate_pages(const ScrapeSettings& settings,
                                                 std::string_view profile_name) {
  const std::string handle = encode_path_segment(youtube_handle(profile_name), "@");
  const std::string bare = encode_path_segment(youtube_bare_name(profile_name), "@");
  const std::string& base = settings.youtube_web;
  return {base + "/" + handle + "/videos?hl=en", base + "/" + handle + "?hl=en",
          base + "/c/" + bare + "?hl=en", base + "/user/" + bare + "?hl=en"};
}

bool is_youtube_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool is_youtube_channel_id(std::string_view text) {
  if (text.size() < 20 || text.size() > 30 || !text.starts_with("UC")) return false;
  for (char c : text)
    if (!is_youtube_id_char(c)) return false;
  return true;
}

std::optional<std::string> find_channel_id_after(std::string_view page, std::string_view marker) {
  std::size_t pos = 0;
  while ((pos = page.find(marker, pos)) != std::string_view::npos) {
    const std::size_t start = pos + marker.size();
    const std::size_t end = page.find('"', start);
    // With no quote left after this point the marker, which itself contains quotes, cannot occur
    // again, so the search can stop.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view value = page.substr(start, end - start);
    if (is_youtube_channel_id(value)) return std::string(value);
    // Going on just behind the marker guarantees progress and lets a rejected value, such as a
    // browseId that does not start with "UC", give way to a later one.
    pos = start;
  }
  return std::nullopt;
}

std::optional<std::string> find_channel_id(const ScrapeSettings& settings, std::string_view page) {
  if (auto meta = find_meta_content(page, "channelId"); meta && is_youtube_channel_id(*meta)) {
    return meta;
  }
  // Marker order outranks position: a valid channelId late in the page wins over an externalId
  // near its top.
  for (std::string_view marker : kChannelIdMarkers) {
    if (auto id = find_channel_id_after(page, marker)) return id;
  }
  const std::string link = settings.youtube_web + "/channel/";
  const std::size_t at = page.find(link);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + link.size();
  // A link has no fixed closing character, so the id is the longest run of id characters; in
  // "/channel/UC.../videos" it ends at the slash.
  std::size_t end = start;
  while (end < page.size() && is_youtube_id_char(page[end])) ++end;
  const std::string_view run = page.substr(start, end - start);
  if (is_youtube_channel_id(run)) return std::string(run);
  return std::nullopt;
}

}  // namespace rh::scrape
