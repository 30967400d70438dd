// Instagram's profile documents read into posts. Only the first ten edges of a connection
// are looked at, and both searches that walk the whole document stop at a fixed depth, so
// a document costs its parse plus a bounded amount of work.
//
// A document is read in place with simdjson, which validates it whole many times faster
// than building a Json of it; the readers below are written once over a value view, one for
// Json and one for simdjson's tape, the latter giving an object's members as the Json
// reading keeps them (in ascending key order, a repeated key counting once with its last
// value). A document simdjson does not take (a number past 64 bits, nesting at the limit, a
// byte-order mark) is read the slower way, so the answer never depends on the reader.
#include "scrape/instagram/payload.h"

#include <simdjson.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "common/utf8.h"
#include "scrape/instagram/post_time.h"
#include "scrape/log.h"
#include "scrape/text/search.h"
#include "scrape/text/unicode.h"

namespace rh::scrape::instagram {
namespace {

namespace dom = simdjson::dom;

constexpr std::size_t kMaxEdges = 10;
constexpr std::size_t kMaxCaptionBytes = 3000;
constexpr std::size_t kCaptionChars = 3000;
constexpr int kPrivateFlagDepth = 3;
constexpr int kAvatarDepth = 30;
constexpr std::size_t kAvatarLogChars = 90;
// parse_json's nesting limit. simdjson's count differs by one for a scalar inside an object
// (it refuses some documents at exactly this depth that parse_json takes, never one deeper),
// and those go to the Json reading.
constexpr std::size_t kMaxDepth = 512;
// One parser is kept between calls, since a new one costs more in page faults than the
// parse itself on megabyte documents; it keeps about three times the largest document it
// has read resident, so only documents of the size a profile's answer has (a few hundred
// kB) use it. Larger documents get a parser of their own for the call.
constexpr std::size_t kKeptParserBytes = 2 << 20;
constexpr std::size_t kMinParserBytes = 64 << 10;

constexpr const char* kPolarisConnection = "polaris_timeline_connection";
constexpr const char* kFeedConnection = "xdt_api__v1__feed__user_timeline_graphql_connection";
constexpr std::string_view kPolarisPrefix = "POLARIS_";
constexpr std::string_view kAvatarKey = "profile_pic_url";

const char* flag(bool b) {
  return b ? "true" : "false";
}

// A value of a parsed Json document.
class JsonView {
 public:
  explicit JsonView(const Json& value) : value_(&value) {}

  const Json& json() const { return *value_; }
  bool is_null() const { return value_->is_null(); }
  bool is_object() const { return value_->is_object(); }
  bool is_array() const { return value_->is_array(); }
  bool is_true() const { return *value_ == true; }
  std::optional<std::string_view> text() const {
    if (!value_->is_string()) return std::nullopt;
    return std::string_view(*value_->get_ptr<const std::string*>());
  }
  std::optional<std::uint64_t> non_negative_integer() const {
    if (value_->is_number_unsigned()) return value_->get<std::uint64_t>();
    if (value_->is_number_integer()) {
      const auto n = value_->get<std::int64_t>();
      if (n >= 0) return static_cast<std::uint64_t>(n);
    }
    return std::nullopt;
  }
  // The member `key` of an object; nothing when this is not an object or lacks it.
  std::optional<JsonView> member(const char* key) const {
    if (!value_->is_object()) return std::nullopt;
    auto it = value_->find(key);
    if (it == value_->end()) return std::nullopt;
    return JsonView(*it);
  }
  // An array's length (0 for other values).
  std::size_t size() const { return value_->is_array() ? value_->size() : 0; }
  // The first `limit` elements of an array, in order.
  std::vector<JsonView> elements(std::size_t limit = SIZE_MAX) const {
    std::vector<JsonView> out;
    if (!value_->is_array()) return out;
    for (const Json& element : *value_) {
      if (out.size() >= limit) break;
      out.emplace_back(element);
    }
    return out;
  }
  // An object's members in ascending key order.
  std::vector<std::pair<std::string_view, JsonView>> members() const {
    std::vector<std::pair<std::string_view, JsonView>> out;
    if (!value_->is_object()) return out;
    for (auto it = value_->begin(); it != value_->end(); ++it)
      out.emplace_back(it.key(), JsonView(it.value()));
    return out;
  }

 private:
  const Json* value_;
};

// A value of a document simdjson parsed, read as the Json reading would read it: a
// repeated key has its last value, and members come in ascending key order.
class TapeView {
 public:
  explicit TapeView(dom::element value) : value_(value) {}

  bool is_null() const { return value_.type() == dom::element_type::NULL_VALUE; }
  bool is_object() const { return value_.type() == dom::element_type::OBJECT; }
  bool is_array() const { return value_.type() == dom::element_type::ARRAY; }
  bool is_true() const {
    bool b = false;
    return value_.get_bool().get(b) == simdjson::SUCCESS && b;
  }
  std::optional<std::string_view> text() const {
    std::string_view s;
    if (value_.get_string().get(s) != simdjson::SUCCESS) return std::nullopt;
    return s;
  }
  std::optional<std::uint64_t> non_negative_integer() const {
    // The Json reading keeps integers up to INT64_MAX signed and larger ones unsigned, as
    // simdjson does; "-0" is the integer 0 in both.
    std::uint64_t u = 0;
    std::int64_t n = 0;
    if (value_.type() == dom::element_type::UINT64 &&
        value_.get_uint64().get(u) == simdjson::SUCCESS)
      return u;
    if (value_.type() == dom::element_type::INT64 &&
        value_.get_int64().get(n) == simdjson::SUCCESS && n >= 0)
      return static_cast<std::uint64_t>(n);
    return std::nullopt;
  }
  std::optional<TapeView> member(const char* key) const {
    dom::object object;
    if (value_.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    const std::string_view wanted(key);
    std::optional<TapeView> found;
    for (dom::key_value_pair field : object)
      if (field.key == wanted) found = TapeView(field.value);
    return found;
  }
  std::size_t size() const {
    dom::array array;
    if (value_.get_array().get(array) != simdjson::SUCCESS) return 0;
    return array.size();
  }
  std::vector<TapeView> elements(std::size_t limit = SIZE_MAX) const {
    std::vector<TapeView> out;
    dom::array array;
    if (value_.get_array().get(array) != simdjson::SUCCESS) return out;
    for (dom::element element : array) {
      if (out.size() >= limit) break;
      out.emplace_back(element);
    }
    return out;
  }
  std::vector<std::pair<std::string_view, TapeView>> members() const {
    std::vector<std::pair<std::string_view, TapeView>> out;
    dom::object object;
    if (value_.get_object().get(object) != simdjson::SUCCESS) return out;
    for (dom::key_value_pair field : object) out.emplace_back(field.key, TapeView(field.value));
    // Stable sort, then keep the last of each key.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (i + 1 < out.size() && out[i + 1].first == out[i].first) continue;
      out[kept++] = out[i];
    }
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
    return out;
  }

 private:
  dom::element value_;
};

template <typename View>
std::optional<View> member(const std::optional<View>& value, const char* key) {
  return value ? value->member(key) : std::nullopt;
}

template <typename View>
std::optional<std::string_view> text_of(const std::optional<View>& value) {
  return value ? value->text() : std::nullopt;
}

template <typename View>
std::optional<std::string> text_member(const View& value, const char* key) {
  const auto text = text_of(value.member(key));
  if (!text) return std::nullopt;
  return std::string(*text);
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// An optional "+" and then decimal digits whose value fits in 64 bits.
std::optional<std::uint64_t> digit_text_value(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

template <typename View>
std::optional<std::uint64_t> non_negative_integer(const std::optional<View>& value) {
  return value ? value->non_negative_integer() : std::nullopt;
}

// A number field: a non-negative integer, or a digit text.
template <typename View>
std::optional<std::uint64_t> number_field(const std::optional<View>& value) {
  if (const auto text = text_of(value)) return digit_text_value(*text);
  return non_negative_integer(value);
}

std::string cut_caption(const std::optional<std::string_view>& text) {
  if (!text) return {};
  if (text->size() <= kMaxCaptionBytes) return std::string(*text);
  return std::string(first_chars(*text, kCaptionChars));
}

bool is_web_address(const std::optional<std::string_view>& text) {
  return text && text->size() > 3 && starts_with(*text, "http");
}

bool same_user_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

Json text_or_null(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json();
}

template <typename View>
bool private_flag_of(const View& value, int depth) {
  depth = std::max(depth, 0);
  if (depth >= kPrivateFlagDepth || !value.is_object()) return false;
  if (const auto is_private = value.member("is_private"); is_private && is_private->is_true())
    return true;
  for (const auto& [key, child] : value.members())
    if (private_flag_of(child, depth + 1)) return true;
  return false;
}

template <typename View>
std::optional<std::uint64_t> media_id_in(const View& node) {
  if (!node.is_object()) return std::nullopt;
  if (auto pk = number_field(node.member("pk"))) return pk;
  const auto id = text_of(node.member("id"));
  if (!id) return std::nullopt;
  std::string_view digits = *id;
  if (digits.size() > kPolarisPrefix.size() - 1 && starts_with(digits, kPolarisPrefix))
    digits.remove_prefix(kPolarisPrefix.size());
  return digit_text_value(digits);
}

template <typename View>
std::optional<View> widest_version_in(const View& versions) {
  std::optional<View> widest;
  std::uint64_t widest_width = 0;
  for (const View& version : versions.elements()) {
    const std::uint64_t width = non_negative_integer(version.member("width")).value_or(0);
    if (!widest || width >= widest_width) {
      widest = version;
      widest_width = width;
    }
  }
  return widest;
}

template <typename View>
std::optional<std::string> widest_candidate_in(const View& node) {
  const auto candidates = member(node.member("image_versions2"), "candidates");
  if (!candidates || candidates->size() == 0) return std::nullopt;
  return text_member(*widest_version_in(*candidates), "url");
}

template <typename View>
std::optional<std::string> profile_avatar_in(const View& value, std::string_view user_name,
                                             int depth) {
  depth = std::max(depth, 0);
  if (depth > kAvatarDepth) return std::nullopt;
  if (value.is_array()) {
    for (const View& element : value.elements())
      if (auto found = profile_avatar_in(element, user_name, depth + 1)) return found;
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  const auto name = text_of(value.member("username"));
  if (name && same_user_name(*name, user_name)) {
    for (const char* key : {"profile_pic_url_hd", "profile_pic_url"}) {
      const auto address = text_of(value.member(key));
      if (is_web_address(address)) return std::string(*address);
    }
  }
  for (const auto& [key, child] : value.members())
    if (auto found = profile_avatar_in(child, user_name, depth + 1)) return found;
  return std::nullopt;
}

// The post time, logged as it is found.
PostTime logged_time(std::optional<std::uint64_t> taken_at, std::optional<std::uint64_t> media_id,
                     const std::string& code) {
  PostTime time = instagram_post_time(taken_at, media_id, code);
  log_out("[RH IG TS] code=" + code + " source=" + std::string(time.source) + " -> " + time.iso);
  return time;
}

ScrapedPost make_post(std::string_view user_name, std::string_view site_web,
                      const std::string& code, std::string body, bool is_video,
                      const std::optional<std::string>& image,
                      const std::optional<std::string>& video, const PostTime& time) {
  ScrapedPost post = Json::object();
  post["id"] = "ig-" + std::string(user_name) + "-" + code;
  post["body"] = std::move(body);
  post["imageUrl"] = is_video ? Json() : text_or_null(image);
  post["videoThumbUrl"] = is_video ? text_or_null(image) : Json();
  post["videoUrl"] = text_or_null(video);
  post["permalink"] = std::string(site_web) + "/p/" + code + "/";
  post["publishedAt"] = time.iso;
  post["tsUnknown"] = time.source == "now";
  return post;
}

template <typename View>
std::optional<std::string> node_image(const View& node) {
  if (auto uri = text_member(node, "display_uri")) return uri;
  return widest_candidate_in(node);
}

// The timeline document; `data` holds one of the two connections.
template <typename View>
ScrapeOutcome parse_timeline(const View& data, std::string_view user_name,
                             std::string_view site_web) {
  if (private_flag_of(data, 0)) {
    log_out("[RH IG POLARIS] is_private=true → classified as private");
    return {{}, ScrapeStatus::Private};
  }
  auto connection = data.member(kPolarisConnection);
  if (!connection) connection = data.member(kFeedConnection);
  const auto edges = member(connection, "edges");
  if (!edges || !edges->is_array()) {
    log_err("[RH IG POLARIS] no timeline edges → ok with empty");
    return {};
  }
  log_out("[RH IG POLARIS] edges count: " + std::to_string(edges->size()));

  ScrapeOutcome outcome;
  std::size_t index = 0;
  for (const View& edge : edges->elements(kMaxEdges)) {
    const std::size_t at = index++;
    const auto node = edge.member("node");
    if (!node) continue;
    std::string code;
    if (const auto text = text_of(node->member("code")); text && !text->empty()) {
      code = *text;
    } else if (auto id = media_id_in(*node)) {
      code = shortcode_of_media_id(*id);
    } else {
      continue;
    }
    const std::uint64_t media_type = non_negative_integer(node->member("media_type")).value_or(1);
    const bool is_video = media_type == 2;

    std::optional<std::string> video;
    if (is_video) {
      const auto versions = node->member("video_versions");
      if (versions && versions->size() > 0)
        video = text_member(*widest_version_in(*versions), "url");
    }
    std::optional<std::string> image = node_image(*node);
    if (!image) {
      const auto carousel = node->member("carousel_media");
      if (carousel && carousel->size() > 0) image = node_image(carousel->elements(1).front());
    }
    log_out("[RH IG POLARIS] post[" + std::to_string(at) + "] code=" + code +
            " media_type=" + std::to_string(media_type) + " has_image=" + flag(image.has_value()) +
            " has_video=" + flag(video.has_value()));

    std::string caption = cut_caption(text_of(member(node->member("caption"), "text")));
    const PostTime time =
        logged_time(number_field(node->member("taken_at")), media_id_in(*node), code);
    outcome.posts.push_back(
        make_post(user_name, site_web, code, std::move(caption), is_video, image, video, time));
  }
  return outcome;
}

// The caption of a user document's node: the text of the first caption edge.
template <typename View>
std::optional<std::string_view> user_node_caption(const View& node) {
  const auto edges = member(node.member("edge_media_to_caption"), "edges");
  if (!edges || edges->size() == 0) return std::nullopt;
  return text_of(member(edges->elements(1).front().member("node"), "text"));
}

// The user document: {"data": {"user": {...}}}.
template <typename View>
ScrapeOutcome parse_user(const View& root, std::string_view user_name, std::string_view site_web) {
  const auto user = member(root.member("data"), "user");
  if (!user || user->is_null()) {
    log_err("[RH IG] API: data.user missing/null → not_found");
    return {{}, ScrapeStatus::NotFound};
  }
  constexpr std::string_view kNoEdges =
      "[RH IG] API: edges missing for public user → ok with empty";
  if (!user->is_object()) {
    log_err(kNoEdges);
    return {};
  }
  if (const auto is_private = user->member("is_private"); is_private && is_private->is_true()) {
    log_out("[RH IG] API: is_private=true → classified as private");
    return {{}, ScrapeStatus::Private};
  }
  const auto edges = member(user->member("edge_owner_to_timeline_media"), "edges");
  if (!edges || !edges->is_array()) {
    log_err(kNoEdges);
    return {};
  }
  log_out("[RH IG] API edges count: " + std::to_string(edges->size()));

  ScrapeOutcome outcome;
  std::size_t index = 0;
  for (const View& edge : edges->elements(kMaxEdges)) {
    const std::size_t at = index++;
    const auto node = edge.member("node");
    if (!node || !node->is_object()) continue;
    const auto shortcode = text_of(node->member("shortcode"));
    if (!shortcode || shortcode->empty()) continue;
    const std::string code(*shortcode);
    const auto display_url = text_of(node->member("display_url"));
    const auto thumbnail_src = text_of(node->member("thumbnail_src"));
    std::optional<std::string> image;
    if (display_url) {
      image = std::string(*display_url);
    } else if (thumbnail_src) {
      image = std::string(*thumbnail_src);
    }
    const auto video_flag = node->member("is_video");
    const bool is_video = video_flag && video_flag->is_true();
    log_out("[RH IG] post[" + std::to_string(at) + "] shortcode=" + code +
            " is_video=" + flag(is_video) + " display_url=" + flag(display_url.has_value()) +
            " thumb_src=" + flag(thumbnail_src.has_value()));

    std::string caption = cut_caption(user_node_caption(*node));
    const PostTime time =
        logged_time(number_field(node->member("taken_at_timestamp")), std::nullopt, code);
    outcome.posts.push_back(make_post(user_name, site_web, code, std::move(caption), is_video,
                                      image, std::nullopt, time));
  }
  return outcome;
}

std::size_t count_occurrences(std::string_view text, const Needle& part) {
  std::size_t count = 0;
  for (std::size_t at = part.find_in(text); at != std::string_view::npos;
       at = part.find_in(text, at + part.size()))
    ++count;
  return count;
}

// Logs what was parsed and gives every post the profile picture, when one is found.
template <typename View>
void attach_avatar(ScrapeOutcome& outcome, const View* root, std::string_view text,
                   std::string_view user_name) {
  const std::string name(user_name);
  log_out("[RH AVATAR] Instagram " + name +
          " parsed posts=" + std::to_string(outcome.posts.size()));
  std::optional<std::string> avatar;
  if (!outcome.posts.empty() && root != nullptr) {
    avatar = profile_avatar_in(*root, user_name, 0);
    if (!avatar) {
      const auto page_image = text_of(root->member("rhAvatar"));
      if (is_web_address(page_image)) avatar = std::string(*page_image);
    }
  }
  const std::string shown =
      avatar ? "Some(" + debug_quoted(first_chars(*avatar, kAvatarLogChars)) + ")" : "None";
  static const Needle avatar_key(kAvatarKey);
  log_out("[RH AVATAR] Instagram " + name + " → " + shown +
          " (profile_pic_url occurrences in json: " +
          std::to_string(count_occurrences(text, avatar_key)) + ")");
  if (!avatar) return;
  for (ScrapedPost& post : outcome.posts) post["authorAvatar"] = *avatar;
}

template <typename View>
ScrapeOutcome parse_document(const View* root, std::string_view user_name,
                             std::string_view site_web) {
  if (root == nullptr) {
    log_err("[RH IG] API JSON parse error: not a JSON document (or nested too deeply)");
    return {};
  }
  if (!root->is_object()) {
    log_err("[RH IG] API: data.user missing/null → not_found");
    return {{}, ScrapeStatus::NotFound};
  }
  const auto data = root->member("data");
  if (member(data, kPolarisConnection) || member(data, kFeedConnection))
    return parse_timeline(*data, user_name, site_web);
  return parse_user(*root, user_name, site_web);
}

// The posts and the avatar of a parsed document (or of none, when `root` is null); `text`
// is the document as it came, whose avatar keys the log counts.
template <typename View>
ScrapeOutcome read_document(const View* root, std::string_view text, std::string_view user_name,
                            std::string_view site_web) {
  ScrapeOutcome outcome = parse_document(root, user_name, site_web);
  attach_avatar(outcome, root, text, user_name);
  return outcome;
}

// Runs `read` with a simdjson parser: the one kept between calls when it is free and the
// document not too large for keeping, else one for this call.
template <typename Read>
std::optional<ScrapeOutcome> with_parser(std::size_t bytes, Read read) {
  auto prepared = [bytes](dom::parser& parser) {
    if (parser.capacity() >= bytes && parser.max_depth() == kMaxDepth) return true;
    return parser.allocate(std::max(bytes, kMinParserBytes), kMaxDepth) == simdjson::SUCCESS;
  };
  static std::mutex kept_mutex;
  static dom::parser kept;
  if (bytes <= kKeptParserBytes) {
    std::unique_lock lock(kept_mutex, std::try_to_lock);
    if (lock.owns_lock()) return prepared(kept) ? read(kept) : std::nullopt;
  }
  dom::parser own;
  return prepared(own) ? read(own) : std::nullopt;
}

// The document read in place when simdjson takes `json` (which is `text` or its repair).
std::optional<ScrapeOutcome> read_with_simdjson(std::string_view json, std::string_view text,
                                                std::string_view user_name,
                                                std::string_view site_web) {
  return with_parser(json.size(), [&](dom::parser& parser) -> std::optional<ScrapeOutcome> {
    dom::element root;
    if (parser.parse(json.data(), json.size()).get(root) != simdjson::SUCCESS) return std::nullopt;
    const TapeView view(root);
    return read_document(&view, text, user_name, site_web);
  });
}

}  // namespace

std::optional<ScrapeOutcome> parse_instagram_payload_in_place(std::string_view text,
                                                              std::string_view user_name,
                                                              std::string_view site_web) {
  // simdjson checks the UTF-8 as it reads: a document it takes is valid as it stands.
  if (auto outcome = read_with_simdjson(text, text, user_name, site_web)) return outcome;
  if (is_valid_utf8(text)) return std::nullopt;
  return read_with_simdjson(to_valid_utf8(text), text, user_name, site_web);
}

ScrapeOutcome parse_instagram_payload_whole(std::string_view text, std::string_view user_name,
                                            std::string_view site_web) {
  // Texts reach here decoded, but a page script's answer is not trusted to be valid UTF-8.
  const std::optional<Json> root = is_valid_utf8(text) ? parse_json(text, kMaxDepth)
                                                       : parse_json(to_valid_utf8(text), kMaxDepth);
  if (!root) return read_document<JsonView>(nullptr, text, user_name, site_web);
  const JsonView view(*root);
  return read_document(&view, text, user_name, site_web);
}

ScrapeOutcome parse_instagram_payload(std::string_view text, std::string_view user_name,
                                      std::string_view site_web) {
  if (auto outcome = parse_instagram_payload_in_place(text, user_name, site_web)) return *outcome;
  return parse_instagram_payload_whole(text, user_name, site_web);
}

bool has_private_flag(const Json& value, int depth) {
  return private_flag_of(JsonView(value), depth);
}

std::optional<std::uint64_t> media_id_of(const Json& node) {
  return media_id_in(JsonView(node));
}

std::optional<std::string> display_uri_of(const Json& node) {
  return text_member(JsonView(node), "display_uri");
}

std::optional<std::string> widest_candidate_url(const Json& node) {
  return widest_candidate_in(JsonView(node));
}

const Json* widest_video_version(const Json& versions) {
  const auto widest = widest_version_in(JsonView(versions));
  return widest ? &widest->json() : nullptr;
}

std::optional<std::string> find_profile_avatar(const Json& value, std::string_view user_name,
                                               int depth) {
  return profile_avatar_in(JsonView(value), user_name, depth);
}

std::string shortcode_of_media_id(std::uint64_t id) {
  std::string code;
  do {
    code.push_back(kShortcodeAlphabet[id % 64]);
    id /= 64;
  } while (id > 0);
  std::reverse(code.begin(), code.end());
  return code;
}

}  // namespace rh::scrape::instagram
