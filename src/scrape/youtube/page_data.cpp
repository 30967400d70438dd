#include "scrape/youtube/page_data.h"

#include <simdjson.h>

#include <algorithm>
#include <set>

#include "scrape/text/text.h"
#include "scrape/youtube/posts.h"
#include "scrape/youtube/relative_age.h"

namespace rh::scrape {

namespace {

constexpr std::size_t kMaxDataDepth = 128;
constexpr std::string_view kInitialDataMarker = "var ytInitialData = ";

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

// The data's script text up to its closing semicolon, when it starts with an object or an
// array. A page cannot hold "</script>" inside a script, so the first one ends it. When this
// text is one whole JSON document it is the leading container, found without walking the
// document for its end; when it is not (more statements follow, say), the walk decides.
std::optional<std::string_view> script_document(std::string_view rest) {
  std::string_view text = rest.substr(0, rest.find("</script>"));
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  const std::size_t last = text.find_last_not_of(" \t\r\n;");
  if (start == std::string_view::npos || last == std::string_view::npos) return std::nullopt;
  if (text[start] != '{' && text[start] != '[') return std::nullopt;
  return text.substr(0, last + 1);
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
  const std::string_view rest = page.substr(at + kInitialDataMarker.size());
  dom::parser parser;
  dom::element root;
  const char* refused_end = nullptr;  // where the script's text that simdjson refused ends
  if (auto script = script_document(rest)) {
    // simdjson reads up to its padding past the document; the page's own bytes after the
    // script serve when there are enough of them, which spares a copy of the document.
    const bool padded = rest.size() - script->size() >= simdjson::SIMDJSON_PADDING;
    if (parser.allocate(script->size(), kMaxDataDepth) == simdjson::SUCCESS &&
        parser.parse(script->data(), script->size(), !padded).get(root) == simdjson::SUCCESS) {
      return collect_videos_in_place(root, enough);
    }
    refused_end = script->data() + script->size();
  }
  const auto text = leading_container(rest);
  if (!text) return {};
  // The same document simdjson just refused goes straight to the slower reading.
  if (text->data() + text->size() != refused_end &&
      parser.parse(text->data(), text->size()).get(root) == simdjson::SUCCESS) {
    return collect_videos_in_place(root, enough);
  }
  auto data = parse_json(*text, kMaxDataDepth);
  return data ? collect_initial_data_videos(*data) : std::vector<VideoItem>{};
}

}  // namespace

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

std::vector<ScrapedPost> initial_data_posts(std::string_view page, std::string_view profile_name,
                                            const ScrapeSettings& settings, std::uint64_t now) {
  std::vector<ScrapedPost> posts;
  std::set<std::string> taken;
  for (const VideoItem& item : initial_data_videos(page, kMaxYoutubePosts)) {
    if (!taken.insert(item.video_id).second) continue;
    const std::uint64_t age = relative_age_seconds(item.age_text);
    const std::uint64_t t = now > age ? now - age : 0;
    const std::uint64_t k = posts.size();
    ScrapedPost post = Json::object();
    post["id"] = youtube_post_id(profile_name, k);
    post["body"] = item.title;
    post["imageUrl"] = Json();
    post["videoThumbUrl"] = youtube_thumbnail(settings, item.video_id);
    post["permalink"] = settings.youtube_web + "/watch?v=" + item.video_id;
    post["publishedAt"] = format_iso_utc(t > k ? t - k : 0);
    posts.push_back(std::move(post));
    if (posts.size() >= kMaxYoutubePosts) break;
  }
  return posts;
}

}  // namespace rh::scrape
