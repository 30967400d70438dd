#include "scrape/youtube/youtube.h"

#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "scrape/client/url_encode.h"
#include "scrape/log.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

constexpr std::size_t kMaxPosts = 10;
constexpr std::size_t kMinPageBytes = 5000;
constexpr std::size_t kMaxDataDepth = 128;
constexpr std::string_view kInitialDataMarker = "var ytInitialData = ";
constexpr std::string_view kFeedLinkMarker = "<link rel=\"alternate\" href=\"";
constexpr std::string_view kChannelIdMarkers[] = {
    "\"channelId\":\"",
    "\"externalId\":\"",
    "\"browseId\":\"",
};
constexpr std::string_view kAvatarMarkers[] = {
    "\"avatar\":{\"thumbnails\":[{\"url\":\"",
    "\"avatar\":{\"thumbnails\":[{\"url\": \"",
};

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_id_char(char c) {
  return is_ascii_alnum(c) || c == '_' || c == '-';
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The member `key` of an object, or null when `value` is not an object or lacks it.
const Json* member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const Json* object_member(const Json& value, const char* key) {
  const Json* m = member(value, key);
  return m && m->is_object() ? m : nullptr;
}

std::optional<std::string> text_member(const Json& value, const char* key) {
  const Json* m = member(value, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

std::string thumbnail(const ScrapeSettings& settings, std::string_view video_id) {
  return settings.youtube_thumbs + "/vi/" + std::string(video_id) + "/hqdefault.jpg";
}

std::string post_id(std::string_view profile_name, std::size_t k) {
  return "yt-" + std::string(profile_name) + "-" + std::to_string(k);
}

// The object or array that starts `text` (after white space) up to its matching bracket;
// nothing when it does not start with one, is not closed, or nests deeper than the limit.
std::optional<std::string_view> leading_container(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || (text[start] != '{' && text[start] != '[')) {
    return std::nullopt;
  }
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxDataDepth) return std::nullopt;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return text.substr(start, i + 1 - start);
    }
  }
  return std::nullopt;
}

std::optional<VideoItem> lockup_video(const Json& object) {
  const Json* lockup = object_member(object, "lockupViewModel");
  if (!lockup) return std::nullopt;
  auto type = text_member(*lockup, "contentType");
  auto id = text_member(*lockup, "contentId");
  if (!type || *type != "LOCKUP_CONTENT_TYPE_VIDEO" || !id) return std::nullopt;
  const Json* metadata = object_member(*lockup, "metadata");
  const Json* view = metadata ? object_member(*metadata, "lockupMetadataViewModel") : nullptr;
  if (!view) return std::nullopt;
  VideoItem item{*id, "", ""};
  if (const Json* title = object_member(*view, "title")) {
    item.title = text_member(*title, "content").value_or("");
  }
  const Json* inner = object_member(*view, "metadata");
  const Json* content = inner ? object_member(*inner, "contentMetadataViewModel") : nullptr;
  const Json* rows = content ? member(*content, "metadataRows") : nullptr;
  if (rows && rows->is_array()) {
    for (const Json& row : *rows) {
      const Json* parts = member(row, "metadataParts");
      if (!parts || !parts->is_array()) continue;
      if (!parts->empty()) {
        if (const Json* text = object_member(parts->back(), "text")) {
          item.age_text = text_member(*text, "content").value_or("");
        }
      }
      break;
    }
  }
  if (item.title.empty()) return std::nullopt;
  return item;
}

std::optional<VideoItem> renderer_video(const Json& object) {
  const Json* renderer = object_member(object, "videoRenderer");
  if (!renderer) return std::nullopt;
  auto id = text_member(*renderer, "videoId");
  if (!id) return std::nullopt;
  VideoItem item{*id, "", ""};
  if (const Json* title = object_member(*renderer, "title")) {
    const Json* runs = member(*title, "runs");
    if (runs && runs->is_array() && !runs->empty()) {
      item.title = text_member(runs->front(), "text").value_or("");
    }
  }
  if (const Json* published = object_member(*renderer, "publishedTimeText")) {
    item.age_text = text_member(*published, "simpleText").value_or("");
  }
  if (item.title.empty()) return std::nullopt;
  return item;
}

// Unit of an age word, in seconds; 0 when the word names none.
std::uint64_t age_unit(std::string_view word) {
  const std::size_t n = word.size();
  if (n >= 6 && starts_with(word, "second")) return 1;
  if (n >= 6 && starts_with(word, "minute")) return 60;
  if (n >= 4 && starts_with(word, "hour")) return 3600;
  if (n >= 3 && starts_with(word, "day")) return 86400;
  if (n >= 4 && starts_with(word, "week")) return 604800;
  if (n >= 5 && starts_with(word, "month")) return 2592000;
  if (n >= 4 && starts_with(word, "year")) return 31536000;
  return 0;
}

std::optional<std::uint64_t> age_number(std::string_view word) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;  // does not fit
    value = value * 10 + digit;
  }
  return value;
}

std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  std::size_t word_start = std::string_view::npos;
  while (i < text.size()) {
    const std::size_t at = i;
    const char32_t c = next_code_point(text, i);
    if (is_white_space(c)) {
      if (word_start != std::string_view::npos) {
        words.emplace_back(text.substr(word_start, at - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = at;
    }
  }
  if (word_start != std::string_view::npos) words.emplace_back(text.substr(word_start));
  return words;
}

struct ChannelPage {
  std::string id;
  std::string page;
};

std::optional<ChannelPage> find_channel_page(const HttpClient& client,
                                             const ScrapeSettings& settings,
                                             std::string_view profile_name) {
  for (const std::string& url : youtube_candidate_pages(settings, profile_name)) {
    log_out("[RH YT] GET " + url);
    auto response = client.get(url, browser_page_headers());
    if (!response) {
      log_err("[RH YT] HTTP error for " + url + ": " + response.error());
      continue;
    }
    std::string page = to_valid_utf8(response->body);
    if (page.size() < kMinPageBytes) {
      log_out("[RH YT] Small HTML for " + url + ": " + std::to_string(page.size()) +
              " bytes — skipping");
      continue;
    }
    if (auto id = find_channel_id(settings, page)) return ChannelPage{*id, std::move(page)};
  }
  return std::nullopt;
}

std::vector<ScrapedPost> fallback_posts(std::string_view page, std::string_view profile_name,
                                        const ScrapeSettings& settings) {
  auto posts = initial_data_posts(page, profile_name, settings, now_seconds());
  log_out("[RH YT] RSS empty, parsed " + std::to_string(posts.size()) +
          " videos from channel page");
  return posts;
}

}  // namespace

std::string youtube_handle(std::string_view profile_name) {
  if (starts_with(profile_name, "@")) return std::string(profile_name);
  std::string handle = "@";
  handle.append(profile_name);
  return handle;
}

std::string youtube_bare_name(std::string_view profile_name) {
  while (starts_with(profile_name, "@")) profile_name.remove_prefix(1);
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

bool is_youtube_channel_id(std::string_view text) {
  if (text.size() < 20 || text.size() > 30 || !starts_with(text, "UC")) return false;
  for (char c : text)
    if (!is_id_char(c)) return false;
  return true;
}

std::optional<std::string> find_channel_id_after(std::string_view page, std::string_view marker) {
  std::size_t pos = 0;
  while ((pos = page.find(marker, pos)) != std::string_view::npos) {
    const std::size_t start = pos + marker.size();
    const std::size_t end = page.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view value = page.substr(start, end - start);
    if (is_youtube_channel_id(value)) return std::string(value);
    pos = start;
  }
  return std::nullopt;
}

std::optional<std::string> find_channel_id(const ScrapeSettings& settings, std::string_view page) {
  if (auto meta = find_meta_content(page, "channelId"); meta && is_youtube_channel_id(*meta)) {
    return meta;
  }
  for (std::string_view marker : kChannelIdMarkers) {
    if (auto id = find_channel_id_after(page, marker)) return id;
  }
  const std::string link = settings.youtube_web + "/channel/";
  const std::size_t at = page.find(link);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + link.size();
  std::size_t end = start;
  while (end < page.size() && is_id_char(page[end])) ++end;
  const std::string_view run = page.substr(start, end - start);
  if (is_youtube_channel_id(run)) return std::string(run);
  return std::nullopt;
}

std::vector<ScrapedPost> parse_youtube_feed(std::string_view feed, std::string_view profile_name,
                                            const ScrapeSettings& settings) {
  constexpr std::string_view open = "<entry>";
  constexpr std::string_view close = "</entry>";
  std::vector<ScrapedPost> posts;
  std::size_t pos = 0;
  while (posts.size() < kMaxPosts) {
    std::size_t start = feed.find(open, pos);
    if (start == std::string_view::npos) break;
    start += open.size();
    const std::size_t end = feed.find(close, start);
    if (end == std::string_view::npos) break;
    const std::string entry = to_valid_utf8(feed.substr(start, end - start));
    pos = end + close.size();

    std::string link;
    if (std::size_t at = entry.find(kFeedLinkMarker); at != std::string::npos) {
      const std::size_t from = at + kFeedLinkMarker.size();
      const std::size_t to = entry.find('"', from);
      link = entry.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    const std::string video_id = extract_tag_text(entry, "yt:videoId").value_or("");
    ScrapedPost post = Json::object();
    post["id"] = post_id(profile_name, posts.size());
    post["body"] = extract_tag_text(entry, "title").value_or("");
    post["imageUrl"] = Json();
    post["videoThumbUrl"] = video_id.empty() ? Json() : Json(thumbnail(settings, video_id));
    post["permalink"] = link;
    post["publishedAt"] = extract_tag_text(entry, "published").value_or(now_iso_utc());
    posts.push_back(std::move(post));
  }
  return posts;
}

std::optional<Json> read_initial_data(std::string_view page) {
  const std::size_t at = page.find(kInitialDataMarker);
  if (at == std::string_view::npos) return std::nullopt;
  auto value = leading_container(page.substr(at + kInitialDataMarker.size()));
  if (!value) return std::nullopt;
  return parse_json(*value, kMaxDataDepth);
}

std::vector<VideoItem> collect_initial_data_videos(const Json& data) {
  std::vector<VideoItem> items;
  std::vector<const Json*> stack{&data};  // an explicit stack: no recursion on page data
  while (!stack.empty()) {
    const Json* value = stack.back();
    stack.pop_back();
    if (value->is_array()) {
      for (auto it = value->rbegin(); it != value->rend(); ++it) stack.push_back(&*it);
    } else if (value->is_object()) {
      if (auto item = lockup_video(*value)) items.push_back(std::move(*item));
      if (auto item = renderer_video(*value)) items.push_back(std::move(*item));
      for (auto it = value->rbegin(); it != value->rend(); ++it) stack.push_back(&*it);
    }
  }
  return items;
}

namespace {

namespace dom = simdjson::dom;

// A parsed subtree as a Json value (only the few objects the video readers look at are
// converted; the page's data is walked in place).
Json to_json(dom::element e) {
  switch (e.type()) {
    case dom::element_type::ARRAY: {
      Json out = Json::array();
      for (dom::element child : dom::array(e)) out.push_back(to_json(child));
      return out;
    }
    case dom::element_type::OBJECT: {
      Json out = Json::object();
      for (dom::key_value_pair field : dom::object(e))
        out[std::string(field.key)] = to_json(field.value);
      return out;
    }
    case dom::element_type::STRING:
      return Json(std::string(std::string_view(e)));
    case dom::element_type::INT64:
      return Json(std::int64_t(e));
    case dom::element_type::UINT64:
      return Json(std::uint64_t(e));
    case dom::element_type::DOUBLE:
      return Json(double(e));
    case dom::element_type::BOOL:
      return Json(bool(e));
    case dom::element_type::NULL_VALUE:
      return Json();
  }
  return Json();
}

// The same walk as collect_initial_data_videos over a simdjson document: depth first,
// object members in ascending key order, a repeated key counting once with its last value
// (as the Json reading keeps them). Stops once `enough` different videos are found.
std::vector<VideoItem> collect_videos_in_place(dom::element root, std::size_t enough) {
  std::vector<VideoItem> items;
  std::set<std::string> ids;
  std::vector<dom::element> stack{root};
  std::vector<std::pair<std::string_view, dom::element>> fields;
  while (!stack.empty()) {
    const dom::element value = stack.back();
    stack.pop_back();
    if (value.type() == dom::element_type::ARRAY) {
      const std::size_t first = stack.size();
      for (dom::element child : dom::array(value)) stack.push_back(child);
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    } else if (value.type() == dom::element_type::OBJECT) {
      fields.clear();
      for (dom::key_value_pair field : dom::object(value))
        fields.emplace_back(field.key, field.value);
      // Stable sort, then keep the last of each key.
      if (fields.size() > 1)
        std::stable_sort(fields.begin(), fields.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
      std::size_t kept = 0;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i + 1 < fields.size() && fields[i + 1].first == fields[i].first) continue;
        fields[kept++] = fields[i];
      }
      fields.resize(kept);
      std::optional<Json> readers;
      for (const auto& [key, member] : fields) {
        if (key == "lockupViewModel" || key == "videoRenderer") {
          if (!readers) readers = Json::object();
          (*readers)[std::string(key)] = to_json(member);
        }
      }
      if (readers) {
        for (auto item : {lockup_video(*readers), renderer_video(*readers)}) {
          if (!item) continue;
          ids.insert(item->video_id);
          items.push_back(std::move(*item));
        }
        if (ids.size() >= enough) break;
      }
      for (auto it = fields.rbegin(); it != fields.rend(); ++it) stack.push_back(it->second);
    }
  }
  return items;
}

// The videos of the page's embedded data: read in place with simdjson, which is many times
// faster on these multi-megabyte documents; a document simdjson does not take (a number
// past 64 bits, say) is read the slower way, so the answer never depends on the reader.
std::vector<VideoItem> initial_data_videos(std::string_view page, std::size_t enough) {
  const std::size_t at = page.find(kInitialDataMarker);
  if (at == std::string_view::npos) return {};
  const auto text = leading_container(page.substr(at + kInitialDataMarker.size()));
  if (!text) return {};
  dom::parser parser;
  dom::element root;
  if (parser.parse(text->data(), text->size()).get(root) == simdjson::SUCCESS) {
    return collect_videos_in_place(root, enough);
  }
  auto data = parse_json(*text, kMaxDataDepth);
  return data ? collect_initial_data_videos(*data) : std::vector<VideoItem>{};
}

}  // namespace

std::uint64_t relative_age_seconds(std::string_view age_text) {
  const std::vector<std::string> words = split_white_space(to_lower_full(age_text));
  for (std::size_t i = 0; i < words.size(); ++i) {
    auto number = age_number(words[i]);
    if (!number) continue;
    if (i + 1 >= words.size()) return 0;
    return saturating_mul(*number, age_unit(words[i + 1]));
  }
  return 0;
}

std::vector<ScrapedPost> initial_data_posts(std::string_view page, std::string_view profile_name,
                                            const ScrapeSettings& settings, std::uint64_t now) {
  std::vector<ScrapedPost> posts;
  std::set<std::string> taken;
  for (const VideoItem& item : initial_data_videos(page, kMaxPosts)) {
    if (!taken.insert(item.video_id).second) continue;
    const std::uint64_t age = relative_age_seconds(item.age_text);
    const std::uint64_t t = now > age ? now - age : 0;
    const std::uint64_t k = posts.size();
    ScrapedPost post = Json::object();
    post["id"] = post_id(profile_name, k);
    post["body"] = item.title;
    post["imageUrl"] = Json();
    post["videoThumbUrl"] = thumbnail(settings, item.video_id);
    post["permalink"] = settings.youtube_web + "/watch?v=" + item.video_id;
    post["publishedAt"] = format_iso_utc(t > k ? t - k : 0);
    posts.push_back(std::move(post));
    if (posts.size() >= kMaxPosts) break;
  }
  return posts;
}

std::vector<ScrapedPost> scrape_youtube(const ScrapeSettings& settings,
                                        std::string_view profile_name) {
  auto client = make_scrape_client(settings);
  if (!client) return {};
  auto channel = find_channel_page(*client, settings, profile_name);
  if (!channel) {
    log_err("[RH YT] Could not find channel ID for " + std::string(profile_name));
    return {};
  }
  log_out("[RH YT] Resolved channel ID: " + channel->id);
  const std::string feed_url = settings.youtube_web + "/feeds/videos.xml?channel_id=" + channel->id;
  log_out("[RH YT] Fetching RSS: " + feed_url);
  auto response =
      client->get(feed_url, {{"Accept", "application/atom+xml,application/xml,text/xml"}});
  if (!response) {
    log_err("[RH YT] RSS fetch error: " + response.error());
    return fallback_posts(channel->page, profile_name, settings);
  }
  if (response->status >= 400 && response->status <= 599) {
    log_err("[RH YT] RSS fetch error: HTTP status " + status_with_reason(response->status) +
            " for " + feed_url);
    return fallback_posts(channel->page, profile_name, settings);
  }
  auto posts = parse_youtube_feed(response->body, profile_name, settings);
  if (posts.empty()) return fallback_posts(channel->page, profile_name, settings);
  log_out("[RH YT] Parsed " + std::to_string(posts.size()) + " videos from RSS");
  return posts;
}

std::optional<std::string> fetch_youtube_avatar(const HttpClient& client,
                                                const ScrapeSettings& settings,
                                                std::string_view profile_name) {
  const std::string handle = youtube_bare_name(profile_name);
  if (handle.empty()) return std::nullopt;
  for (char c : handle)
    if (!is_ascii_alnum(c) && c != '_' && c != '-' && c != '.') return std::nullopt;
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
  for (std::string_view marker : kAvatarMarkers) {
    const std::size_t at = page.find(marker);
    if (at == std::string_view::npos) continue;
    const std::size_t start = at + marker.size();
    const std::size_t end = page.find('"', start);
    std::string out = unescape_address_escapes(
        page.substr(start, end == std::string_view::npos ? end : end - start), kAmpersandCode);
    if (out.size() > 3 && starts_with(out, "http")) return out;
  }
  return std::nullopt;
}

}  // namespace rh::scrape
