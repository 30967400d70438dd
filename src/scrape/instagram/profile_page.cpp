/*
 * Reads posts out of a profile page's raw text by searching for fixed key markers instead of
 * parsing the JSON around them. scan_profile_page walks from one shortcode marker to the next,
 * cuts a window of text for each code, takes the image and caption from that window and dates the
 * post from the shortcode alone. open_graph_post is independent of that walk: it builds a single
 * post for the whole profile from the page's meta tags. Both fill the same keys, with null for the
 * video fields.
 */
#include "scrape/instagram/profile_page.h"

#include <set>

#include "scrape/instagram/post_time.h"
#include "scrape/log.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"

namespace rh::scrape::instagram {
namespace {

// Each marker ends with the opening quote of its value, so the value starts right after the match.
// A null value, or a space after the colon, does not match.
constexpr std::string_view kShortcodeMarker = R"("shortcode":")";
constexpr std::string_view kImageMarkers[] = {R"("display_url":")", R"("thumbnail_src":")",
                                              R"("thumbnail_url":")"};
constexpr std::string_view kCaptionMarkers[] = {
    R"("edge_media_to_caption":{"edges":[{"node":{"text":")", R"("caption":{"text":")"};

constexpr std::size_t kValueLookahead = 2000;
// Leaves room for the longest accepted code (30) and its closing quote, so the length check
// decides and not the cut.
constexpr std::size_t kShortcodeLookahead = 51;
constexpr std::size_t kMinShortcode = 5;
constexpr std::size_t kMaxShortcode = 30;
constexpr std::size_t kPostWindow = 8000;
constexpr std::size_t kCaptionScan = 5000;
constexpr std::size_t kMaxCaptionBytes = 3000;
constexpr std::size_t kMaxPosts = 10;

// The escaped caption after `marker`: up to the first quote no backslash escapes, within
// 5,000 bytes. Nothing when it is empty or has no end there.
std::optional<std::string_view> caption_after(std::string_view window, std::string_view marker) {
  const std::size_t at = window.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + marker.size();
  const std::size_t end = std::min(window.size(), start + kCaptionScan);
  for (std::size_t i = start; i < end; ++i) {
    // Skips the escaped byte too: in a\"b" the scan goes from the backslash to b and stops at the
    // last quote, giving the four bytes a\"b.
    if (window[i] == '\\') {
      ++i;
    } else if (window[i] == '"') {
      if (i == start) return std::nullopt;
      return window.substr(start, i - start);
    }
  }
  return std::nullopt;
}

// Marker order decides, not position in the window. The second marker is tried when the first is
// absent or its value is rejected; an empty string means no caption.
std::string caption_of(std::string_view window) {
  for (std::string_view marker : kCaptionMarkers) {
    if (auto raw = caption_after(window, marker)) {
      std::string text = unescape_json_string(*raw);
      // Measured after unescaping, so escape sequences do not count at their longer written
      // length.
      if (text.size() > kMaxCaptionBytes) text = std::string(first_chars(text, kMaxCaptionBytes));
      return text;
    }
  }
  return {};
}

std::optional<std::string> image_of(std::string_view window) {
  for (std::string_view marker : kImageMarkers) {
    if (auto raw = raw_json_value_after(window, marker))
      return unescape_address_escapes(*raw, kEscapedSlash | kAmpersandCode);
  }
  return std::nullopt;
}

}  // namespace

// The result is still escaped and is a view into `text`, which must outlive it. Only the first
// occurrence of the marker is tried.
std::optional<std::string_view> raw_json_value_after(std::string_view text,
                                                     std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + marker.size();
  const std::size_t end = std::min(text.size(), start + kValueLookahead);
  if (start < end && text[start] == '"') return std::nullopt;
  std::size_t i = start;
  while (i < end) {
    if (text[i] == '\\') {
      i += 2;  // the escaped byte, quote or not, never ends the value
    } else if (text[i] == '"') {
      // Counts raw bytes, backslashes included: five are rejected, six pass.
      if (i - start < 6) return std::nullopt;
      return text.substr(start, i - start);
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

std::vector<ScrapedPost> scan_profile_page(std::string_view page, std::string_view user_name,
                                           std::string_view site_web) {
  std::vector<ScrapedPost> posts;
  std::set<std::string, std::less<>> taken;  // shortcodes that gave a post
  std::size_t from = 0;
  while (posts.size() < kMaxPosts) {
    const std::size_t at = page.find(kShortcodeMarker, from);
    if (at == std::string_view::npos) break;
    const std::size_t code_start = at + kShortcodeMarker.size();
    const std::string_view ahead = page.substr(code_start, kShortcodeLookahead);
    const std::size_t quote = ahead.find('"');
    // Moves past this marker before any `continue`, so a rejected code cannot be found again and
    // the loop ends.
    from = code_start;
    if (quote == std::string_view::npos || quote < kMinShortcode || quote > kMaxShortcode) continue;
    const std::string_view code = ahead.substr(0, quote);
    from = code_start + quote;
    if (taken.count(code)) continue;
    // This post's own fields: up to the next post's marker, 8,000 bytes at most.
    std::size_t window_end = std::min(page.size(), at + kPostWindow);
    const std::size_t next = page.find(kShortcodeMarker, from);
    // The next marker closes the window even if its own code is later rejected or repeated;
    // otherwise this post could take its neighbour's image or caption.
    if (next != std::string_view::npos && next < window_end) window_end = next;
    window_end = floor_char_boundary(page, window_end);
    const std::string_view window = page.substr(at, window_end - at);
    std::optional<std::string> image = image_of(window);
    std::string caption = caption_of(window);
    if (!image && caption.empty()) continue;
    // Recorded only once the window gave something, so a code first seen without image or caption
    // can still give a post further on.
    taken.emplace(code);
    // With no timestamp or id given, the shortcode is the only source. Codes of up to 9 characters
    // stay below 2^54, under the smallest accepted id, and those over 11 are not decoded; both
    // fall back to "now" and set "tsUnknown".
    const PostTime time = instagram_post_time(std::nullopt, std::nullopt, code);
    log_out("[RH IG TS] code=" + std::string(code) + " source=" + std::string(time.source) +
            " -> " + time.iso);
    ScrapedPost post = Json::object();
    post["id"] = "ig-" + std::string(user_name) + "-" + std::string(code);
    post["body"] = std::move(caption);
    post["imageUrl"] = image ? Json(std::move(*image)) : Json();
    post["videoThumbUrl"] = nullptr;
    post["videoUrl"] = nullptr;
    post["permalink"] = std::string(site_web) + "/p/" + std::string(code) + "/";
    post["publishedAt"] = time.iso;
    post["tsUnknown"] = time.source == "now";
    posts.push_back(std::move(post));
  }
  return posts;
}

std::optional<ScrapedPost> open_graph_post(std::string_view page, std::string_view user_name,
                                           std::string_view profile_address) {
  std::optional<std::string> image = find_meta_content(page, "og:image");
  std::optional<std::string> text = find_meta_content(page, "og:description");
  // An empty description counts as missing, and the title then replaces it.
  if (!text || text->empty()) text = find_meta_content(page, "og:title");
  if (!image && (!text || text->empty())) return std::nullopt;
  // Logged before the text is moved into the post, while its size can still be read.
  log_out(std::string("[RH IG] OG fallback active (img=") + (image ? "true" : "false") +
          ", body_len=" + std::to_string(text ? text->size() : 0) + ")");
  ScrapedPost post = Json::object();
  // The id holds no shortcode, so repeated fallbacks for one user name give the same id.
  post["id"] = "ig-" + std::string(user_name) + "-profile";
  post["body"] = text ? std::move(*text) : std::string();
  post["imageUrl"] = image ? Json(std::move(*image)) : Json();
  post["videoThumbUrl"] = nullptr;
  post["videoUrl"] = nullptr;
  post["permalink"] = std::string(profile_address);
  post["publishedAt"] = now_iso_utc();
  post["tsUnknown"] = true;
  return post;
}

}  // namespace rh::scrape::instagram
