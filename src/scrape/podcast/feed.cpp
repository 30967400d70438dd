/*
 * Turns RSS text into episode posts in two stages: the text before the first item gives a Channel
 * with the show's author, image and permalink, then a scan over the items builds one JSON post for
 * each item that has a title. The channel is passed unchanged to each item and fills in a missing
 * image or usable link. Ids come from hashing a key taken from the item itself, so the same guid
 * gives the same id on a later run. Nothing is kept between calls.
 */
#include "scrape/podcast/feed.h"

#include <cstdio>

#include "common/utf8.h"
#include "scrape/text/rss_items.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

constexpr std::size_t kMaxEpisodes = 10;
constexpr std::size_t kMaxDescriptionChars = 600;
constexpr std::string_view kUrlMarker = "url=\"";

// A tag's text also when its opening tag carries attributes (<guid isPermaLink="false">).
std::optional<std::string> tag_text_with_attributes(std::string_view text, std::string_view tag) {
  std::string open = "<";
  open.append(tag);
  std::string close = "</";
  close.append(tag).append(">");
  std::size_t pos = 0;
  while ((pos = text.find(open, pos)) != std::string_view::npos) {
    const std::size_t after = pos + open.size();
    pos = after;
    if (after >= text.size()) return std::nullopt;
    const char next = text[after];
    // Without this test "<guid" would also match a longer tag name such as "<guidance>"; the
    // search goes on just after such a false match.
    if (next != '>' && next != ' ' && next != '\t' && next != '\r' && next != '\n') continue;
    const std::size_t gt = text.find('>', after);
    if (gt == std::string_view::npos) return std::nullopt;
    if (text[gt - 1] == '/') return std::string();  // <guid ... /> holds nothing
    const std::size_t end = text.find(close, gt + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return decode_html_entities(text.substr(gt + 1, end - gt - 1));
  }
  return std::nullopt;
}

std::optional<std::string> enclosure_audio(std::string_view item) {
  const std::size_t at = item.find("<enclosure");
  if (at == std::string_view::npos) return std::nullopt;
  // The tag is cut at its own '>' so that a url=" in a later element is not taken for the
  // enclosure's address.
  std::size_t tag_end = item.find('>', at);
  if (tag_end == std::string_view::npos) tag_end = item.size();
  const std::string_view tag = item.substr(at, tag_end - at);
  const std::size_t marker = tag.find(kUrlMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::size_t start = marker + kUrlMarker.size();
  const std::size_t end = tag.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string url = decode_html_entities(tag.substr(start, end - start));
  if (url.size() <= 3 || !url.starts_with("http")) return std::nullopt;
  return url;
}

struct Channel {
  std::string author;
  std::optional<std::string> image;
  std::string permalink;
};

std::optional<ScrapedPost> episode_post(std::string_view item, const Channel& channel) {
  const std::string title = rss_item_unwrapped_text(item, "title");
  if (title.empty()) return std::nullopt;
  auto raw_description = extract_tag_text(item, "description");
  if (!raw_description) raw_description = extract_tag_text(item, "itunes:summary");
  // Entities are decoded before html_to_text runs, so escaped markup reaches it as real tags. The
  // cut to 600 characters comes last, so removed markup does not use up the allowance.
  const std::string description(first_chars(trim_white_space(html_to_text(decode_html_entities(
                                                strip_cdata(raw_description.value_or(""))))),
                                            kMaxDescriptionChars));
  const std::string link = rss_item_unwrapped_text(item, "link");
  const std::string guid = strip_cdata(tag_text_with_attributes(item, "guid").value_or(""));
  // A non-empty guid keeps the id steady when the title or link is edited. Changing this order, or
  // the hash, gives known episodes new ids.
  const std::string& key = !guid.empty() ? guid : !link.empty() ? link : title;
  const auto seconds = rss_item_date(item);  // surrounding white space makes no token
  auto image = find_itunes_image(item);
  if (!image) image = channel.image;
  const auto audio = enclosure_audio(item);

  ScrapedPost post = Json::object();
  post["id"] = "spo-" + fnv1a64_hex(key);
  post["audioUrl"] = audio ? Json(*audio) : Json();
  post["body"] = description.empty() ? title : title + "\n\n" + description;
  post["imageUrl"] = image ? Json(*image) : Json();
  post["authorName"] = channel.author;
  post["authorAvatar"] = channel.image ? Json(*channel.image) : Json();
  post["permalink"] = link.size() > 3 && link.starts_with("http") ? link : channel.permalink;
  post["publishedAt"] =
      seconds ? Json(format_iso_utc(static_cast<std::uint64_t>(*seconds))) : Json();
  post["tsUnknown"] = !seconds.has_value();
  return post;
}

}  // namespace

std::vector<ScrapedPost> parse_podcast_feed(std::string_view feed,
                                            const std::optional<std::string>& show_title,
                                            std::string_view channel_permalink) {
  const std::size_t first_item = feed.find("<item");
  // Stopping before the first item keeps an episode's title or image from being read as the
  // show's. With no item, first_item is npos: this takes the whole feed and the loop below does
  // not run.
  const std::string channel_text = to_valid_utf8(feed.substr(0, first_item));
  Channel channel;
  channel.author =
      show_title ? *show_title : strip_cdata(extract_tag_text(channel_text, "title").value_or(""));
  channel.image = feed_image_url(find_itunes_image(channel_text), channel_text);
  channel.permalink = std::string(channel_permalink);

  std::vector<ScrapedPost> posts;
  std::size_t pos = first_item;
  // The limit counts posts, not items: in a feed of 12 items whose first 2 have no title, the
  // other 10 are all returned.
  while (pos != std::string_view::npos && posts.size() < kMaxEpisodes) {
    const std::size_t open = feed.find("<item", pos);
    if (open == std::string_view::npos) break;
    const std::size_t gt = feed.find('>', open);
    if (gt == std::string_view::npos) break;
    const std::size_t close = feed.find("</item>", gt + 1);
    if (close == std::string_view::npos) break;
    // A valid item is read where it stands, only a broken one is copied.
    const std::string_view item = feed.substr(gt + 1, close - gt - 1);
    // The repaired copy is a temporary that lives until episode_post returns, which is long enough
    // because the post owns its strings.
    auto post = is_valid_utf8(item) ? episode_post(item, channel)
                                    : episode_post(to_valid_utf8(item), channel);
    if (post) posts.push_back(std::move(*post));
    pos = close + 7;
  }
  return posts;
}

std::string fnv1a64_hex(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    // Without the cast, a byte from 0x80 up could be a negative char and sign-extend into the
    // upper bits, giving another hash. The multiplication wraps modulo 2^64, as FNV expects.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  // Sixteen digits and the terminating zero; small hashes are padded, so the length is fixed.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

}  // namespace rh::scrape
