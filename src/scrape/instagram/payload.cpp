// Instagram's profile documents read into posts. Only the first ten edges of a connection
// are looked at, and both searches that walk the whole document stop at a fixed depth, so
// a document costs its parse plus a bounded amount of work.
#include "scrape/instagram/payload.h"

#include <algorithm>

#include "common/utf8.h"
#include "scrape/instagram/post_time.h"
#include "scrape/log.h"
#include "scrape/text/unicode.h"

namespace rh::scrape::instagram {
namespace {

constexpr std::size_t kMaxEdges = 10;
constexpr std::size_t kMaxCaptionBytes = 3000;
constexpr std::size_t kCaptionChars = 3000;
constexpr int kPrivateFlagDepth = 3;
constexpr int kAvatarDepth = 30;
constexpr std::size_t kAvatarLogChars = 90;

constexpr const char* kPolarisConnection = "polaris_timeline_connection";
constexpr const char* kFeedConnection = "xdt_api__v1__feed__user_timeline_graphql_connection";
constexpr std::string_view kPolarisPrefix = "POLARIS_";
constexpr std::string_view kAvatarKey = "profile_pic_url";

const char* flag(bool b) {
  return b ? "true" : "false";
}

// The member `key` of an object, or null when `value` is not an object or lacks it.
const Json* member(const Json* value, const char* key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  auto it = value->find(key);
  return it == value->end() ? nullptr : &*it;
}

const Json* member(const Json& value, const char* key) {
  return member(&value, key);
}

const std::string* text_of(const Json* value) {
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::string> text_member(const Json& value, const char* key) {
  const std::string* text = text_of(member(value, key));
  if (text == nullptr) return std::nullopt;
  return *text;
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

std::optional<std::uint64_t> non_negative_integer(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    const auto n = value->get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

// A number field: a non-negative integer, or a digit text.
std::optional<std::uint64_t> number_field(const Json* value) {
  if (const std::string* text = text_of(value)) return digit_text_value(*text);
  return non_negative_integer(value);
}

std::string cut_caption(const std::string* text) {
  if (text == nullptr) return {};
  if (text->size() <= kMaxCaptionBytes) return *text;
  return std::string(first_chars(*text, kCaptionChars));
}

bool is_web_address(const Json* value) {
  const std::string* text = text_of(value);
  return text != nullptr && text->size() > 3 && starts_with(*text, "http");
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

std::optional<std::string> node_image(const Json& node) {
  if (auto uri = display_uri_of(node)) return uri;
  return widest_candidate_url(node);
}

// The timeline document; `data` holds one of the two connections.
ScrapeOutcome parse_timeline(const Json& data, std::string_view user_name,
                             std::string_view site_web) {
  if (has_private_flag(data, 0)) {
    log_out("[RH IG POLARIS] is_private=true → classified as private");
    return {{}, ScrapeStatus::Private};
  }
  const Json* connection = member(data, kPolarisConnection);
  if (connection == nullptr) connection = member(data, kFeedConnection);
  const Json* edges = member(connection, "edges");
  if (edges == nullptr || !edges->is_array()) {
    log_err("[RH IG POLARIS] no timeline edges → ok with empty");
    return {};
  }
  log_out("[RH IG POLARIS] edges count: " + std::to_string(edges->size()));

  ScrapeOutcome outcome;
  const std::size_t count = std::min(edges->size(), kMaxEdges);
  for (std::size_t index = 0; index < count; ++index) {
    const Json* node = member((*edges)[index], "node");
    if (node == nullptr) continue;
    std::string code;
    if (const std::string* text = text_of(member(node, "code")); text && !text->empty()) {
      code = *text;
    } else if (auto id = media_id_of(*node)) {
      code = shortcode_of_media_id(*id);
    } else {
      continue;
    }
    const std::uint64_t media_type = non_negative_integer(member(node, "media_type")).value_or(1);
    const bool is_video = media_type == 2;

    std::optional<std::string> video;
    if (is_video) {
      const Json* versions = member(node, "video_versions");
      if (versions != nullptr && versions->is_array() && !versions->empty())
        video = text_member(*widest_video_version(*versions), "url");
    }
    std::optional<std::string> image = node_image(*node);
    if (!image) {
      const Json* carousel = member(node, "carousel_media");
      if (carousel != nullptr && carousel->is_array() && !carousel->empty())
        image = node_image(carousel->front());
    }
    log_out("[RH IG POLARIS] post[" + std::to_string(index) + "] code=" + code +
            " media_type=" + std::to_string(media_type) + " has_image=" + flag(image.has_value()) +
            " has_video=" + flag(video.has_value()));

    std::string caption = cut_caption(text_of(member(member(node, "caption"), "text")));
    const PostTime time =
        logged_time(number_field(member(node, "taken_at")), media_id_of(*node), code);
    outcome.posts.push_back(
        make_post(user_name, site_web, code, std::move(caption), is_video, image, video, time));
  }
  return outcome;
}

// The caption of a user document's node: the text of the first caption edge.
const std::string* user_node_caption(const Json& node) {
  const Json* edges = member(member(node, "edge_media_to_caption"), "edges");
  if (edges == nullptr || !edges->is_array() || edges->empty()) return nullptr;
  return text_of(member(member(edges->front(), "node"), "text"));
}

// The user document: {"data": {"user": {...}}}.
ScrapeOutcome parse_user(const Json& root, std::string_view user_name, std::string_view site_web) {
  const Json* data = member(root, "data");
  const Json* user = member(data, "user");
  if (user == nullptr || user->is_null()) {
    log_err("[RH IG] API: data.user missing/null → not_found");
    return {{}, ScrapeStatus::NotFound};
  }
  constexpr std::string_view kNoEdges =
      "[RH IG] API: edges missing for public user → ok with empty";
  if (!user->is_object()) {
    log_err(kNoEdges);
    return {};
  }
  if (const Json* is_private = member(user, "is_private");
      is_private != nullptr && *is_private == true) {
    log_out("[RH IG] API: is_private=true → classified as private");
    return {{}, ScrapeStatus::Private};
  }
  const Json* edges = member(member(user, "edge_owner_to_timeline_media"), "edges");
  if (edges == nullptr || !edges->is_array()) {
    log_err(kNoEdges);
    return {};
  }
  log_out("[RH IG] API edges count: " + std::to_string(edges->size()));

  ScrapeOutcome outcome;
  const std::size_t count = std::min(edges->size(), kMaxEdges);
  for (std::size_t index = 0; index < count; ++index) {
    const Json* node = member((*edges)[index], "node");
    if (node == nullptr || !node->is_object()) continue;
    const std::string* shortcode = text_of(member(node, "shortcode"));
    if (shortcode == nullptr || shortcode->empty()) continue;
    const std::string* display_url = text_of(member(node, "display_url"));
    const std::string* thumbnail_src = text_of(member(node, "thumbnail_src"));
    std::optional<std::string> image;
    if (display_url != nullptr) {
      image = *display_url;
    } else if (thumbnail_src != nullptr) {
      image = *thumbnail_src;
    }
    const Json* video_flag = member(node, "is_video");
    const bool is_video = video_flag != nullptr && *video_flag == true;
    log_out("[RH IG] post[" + std::to_string(index) + "] shortcode=" + *shortcode +
            " is_video=" + flag(is_video) + " display_url=" + flag(display_url != nullptr) +
            " thumb_src=" + flag(thumbnail_src != nullptr));

    std::string caption = cut_caption(user_node_caption(*node));
    const PostTime time =
        logged_time(number_field(member(node, "taken_at_timestamp")), std::nullopt, *shortcode);
    outcome.posts.push_back(make_post(user_name, site_web, *shortcode, std::move(caption), is_video,
                                      image, std::nullopt, time));
  }
  return outcome;
}

std::size_t count_occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

// Logs what was parsed and gives every post the profile picture, when one is found.
void attach_avatar(ScrapeOutcome& outcome, const Json* root, std::string_view text,
                   std::string_view user_name) {
  const std::string name(user_name);
  log_out("[RH AVATAR] Instagram " + name +
          " parsed posts=" + std::to_string(outcome.posts.size()));
  std::optional<std::string> avatar;
  if (!outcome.posts.empty() && root != nullptr) {
    avatar = find_profile_avatar(*root, user_name, 0);
    if (!avatar) {
      const Json* page_image = member(root, "rhAvatar");
      if (is_web_address(page_image)) avatar = *text_of(page_image);
    }
  }
  const std::string shown =
      avatar ? "Some(" + debug_quoted(first_chars(*avatar, kAvatarLogChars)) + ")" : "None";
  log_out("[RH AVATAR] Instagram " + name + " → " + shown +
          " (profile_pic_url occurrences in json: " +
          std::to_string(count_occurrences(text, kAvatarKey)) + ")");
  if (!avatar) return;
  for (ScrapedPost& post : outcome.posts) post["authorAvatar"] = *avatar;
}

ScrapeOutcome parse_document(const std::optional<Json>& root, std::string_view user_name,
                             std::string_view site_web) {
  if (!root) {
    log_err("[RH IG] API JSON parse error: not a JSON document (or nested too deeply)");
    return {};
  }
  if (!root->is_object()) {
    log_err("[RH IG] API: data.user missing/null → not_found");
    return {{}, ScrapeStatus::NotFound};
  }
  const Json* data = member(*root, "data");
  if (member(data, kPolarisConnection) != nullptr || member(data, kFeedConnection) != nullptr)
    return parse_timeline(*data, user_name, site_web);
  return parse_user(*root, user_name, site_web);
}

}  // namespace

ScrapeOutcome parse_instagram_payload(std::string_view text, std::string_view user_name,
                                      std::string_view site_web) {
  // Texts reach here decoded, but a page script's answer is not trusted to be valid UTF-8.
  const std::optional<Json> root =
      is_valid_utf8(text) ? parse_json(text) : parse_json(to_valid_utf8(text));
  ScrapeOutcome outcome = parse_document(root, user_name, site_web);
  attach_avatar(outcome, root ? &*root : nullptr, text, user_name);
  return outcome;
}

bool has_private_flag(const Json& value, int depth) {
  depth = std::max(depth, 0);
  if (depth >= kPrivateFlagDepth || !value.is_object()) return false;
  if (const Json* is_private = member(value, "is_private");
      is_private != nullptr && *is_private == true)
    return true;
  for (const Json& child : value)
    if (has_private_flag(child, depth + 1)) return true;
  return false;
}

std::optional<std::uint64_t> media_id_of(const Json& node) {
  if (!node.is_object()) return std::nullopt;
  if (auto pk = number_field(member(node, "pk"))) return pk;
  const std::string* id = text_of(member(node, "id"));
  if (id == nullptr) return std::nullopt;
  std::string_view digits = *id;
  if (digits.size() > kPolarisPrefix.size() - 1 && starts_with(digits, kPolarisPrefix))
    digits.remove_prefix(kPolarisPrefix.size());
  return digit_text_value(digits);
}

std::optional<std::string> display_uri_of(const Json& node) {
  return text_member(node, "display_uri");
}

std::optional<std::string> widest_candidate_url(const Json& node) {
  const Json* candidates = member(member(node, "image_versions2"), "candidates");
  if (candidates == nullptr || !candidates->is_array() || candidates->empty()) return std::nullopt;
  return text_member(*widest_video_version(*candidates), "url");
}

const Json* widest_video_version(const Json& versions) {
  if (!versions.is_array()) return nullptr;
  const Json* widest = nullptr;
  std::uint64_t widest_width = 0;
  for (const Json& version : versions) {
    const std::uint64_t width = non_negative_integer(member(version, "width")).value_or(0);
    if (widest == nullptr || width >= widest_width) {
      widest = &version;
      widest_width = width;
    }
  }
  return widest;
}

std::optional<std::string> find_profile_avatar(const Json& value, std::string_view user_name,
                                               int depth) {
  depth = std::max(depth, 0);
  if (depth > kAvatarDepth) return std::nullopt;
  if (value.is_array()) {
    for (const Json& element : value)
      if (auto found = find_profile_avatar(element, user_name, depth + 1)) return found;
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  const std::string* name = text_of(member(value, "username"));
  if (name != nullptr && same_user_name(*name, user_name)) {
    for (const char* key : {"profile_pic_url_hd", "profile_pic_url"}) {
      const Json* address = member(value, key);
      if (is_web_address(address)) return *text_of(address);
    }
  }
  for (const Json& child : value)
    if (auto found = find_profile_avatar(child, user_name, depth + 1)) return found;
  return std::nullopt;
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
