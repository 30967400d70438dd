/*
 * Turns the JSON answers of the public API into posts and an avatar address. parse_bluesky_feed
 * passes the feed elements in order to feed_element_post, which skips reposts, unusable record
 * keys and empty posts and takes time and picture from bsky_post_time and bsky_embed_image. The
 * look-up helpers treat a missing member and one of the wrong type alike, so odd input leads to a
 * skipped post or an empty field.
 */
#include "scrape/bluesky/api_answers.h"

#include "scrape/bluesky/handles.h"
#include "scrape/log.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {

namespace {

// The feed request in bluesky.cpp asks for 30 elements, which leaves room for those skipped here.
constexpr std::size_t kMaxPosts = 10;
constexpr int kMaxEmbedDepth = 8;

// The member `key` of an object, or null when `value` is not an object or lacks it.
const Json* member(const Json& value, const char* key) {
  // The pointer reaches into value and is good only while that document lives unchanged.
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const Json& value, const char* key) {
  const Json* m = member(value, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::optional<std::string> embed_image(const Json& embed, int depth) {
  // Depths 0 to 8 are read; deeper nesting gives no picture, which bounds the recursion on hostile
  // or broken input.
  if (depth > kMaxEmbedDepth) return std::nullopt;
  auto type = text_member(embed, "$type");
  if (!type) return std::nullopt;
  // The types are tested by prefix, so one with a suffix such as #view matches too. A plain quoted
  // record fits none of the branches and gives no picture.
  if (type->starts_with("app.bsky.embed.images")) {
    const Json* images = member(embed, "images");
    if (!images || !images->is_array() || images->empty() || !(*images)[0].is_object())
      return std::nullopt;
    const Json& first = (*images)[0];
    // The thumbnail stands in when fullsize is missing, but not when it is there with the wrong
    // type.
    if (const Json* full = member(first, "fullsize")) {
      if (!full->is_string()) return std::nullopt;
      return full->get<std::string>();
    }
    return text_member(first, "thumb");
  }
  if (type->starts_with("app.bsky.embed.video")) return text_member(embed, "thumbnail");
  if (type->starts_with("app.bsky.embed.external")) {
    const Json* external = member(embed, "external");
    return external ? text_member(*external, "thumb") : std::nullopt;
  }
  if (type->starts_with("app.bsky.embed.recordWithMedia")) {
    const Json* media = member(embed, "media");
    return media ? embed_image(*media, depth + 1) : std::nullopt;
  }
  return std::nullopt;
}

bool is_repost(const Json& element) {
  const Json* reason = member(element, "reason");
  if (!reason || !reason->is_object()) return false;
  auto type = text_member(*reason, "$type");
  constexpr std::string_view suffix = "reasonRepost";
  // The size test keeps the subtraction from wrapping. A reason of another type, such as a pin,
  // does not make a repost.
  return type && type->size() >= suffix.size() &&
         std::string_view(*type).substr(type->size() - suffix.size()) == suffix;
}

// The post of one feed element, or nothing when the element is skipped.
std::optional<ScrapedPost> feed_element_post(const Json& element, std::string_view handle,
                                             const ScrapeSettings& settings) {
  if (!element.is_object() || is_repost(element)) return std::nullopt;
  const Json* post = member(element, "post");
  if (!post) return std::nullopt;
  std::string uri = text_member(*post, "uri").value_or("");
  // The key is what follows the last slash: a uri ending in /app.bsky.feed.post/3kabc gives 3kabc.
  // A missing uri gives an empty key, which the check below refuses.
  std::size_t slash = uri.rfind('/');
  std::string rkey = slash == std::string::npos ? uri : uri.substr(slash + 1);
  if (!is_bluesky_record_key(rkey)) return std::nullopt;

  std::string author(handle);
  if (const Json* a = member(*post, "author")) {
    auto page_handle = text_member(*a, "handle");
    // The name goes into the permalink as it is, so one that fails the check is ignored and the
    // requested handle stays.
    if (page_handle && is_bluesky_handle(*page_handle)) author = *page_handle;
  }
  std::string text;
  std::optional<std::string> created_at;
  if (const Json* record = member(*post, "record"); record && record->is_object()) {
    text = text_member(*record, "text").value_or("");
    created_at = text_member(*record, "createdAt");
  }
  std::optional<std::string> time = bsky_post_time(created_at, *post);
  const Json* embed = member(*post, "embed");
  std::optional<std::string> image = embed ? bsky_embed_image(*embed) : std::nullopt;
  // White space alone counts as no text, yet a kept body is stored untrimmed.
  if (trim_white_space(text).empty() && !image) return std::nullopt;

  ScrapedPost out = Json::object();
  out["id"] = "bsky-" + rkey;
  out["body"] = text;
  // A missing picture or time is stored as null, so the key is present in every post built here.
  out["imageUrl"] = image ? Json(*image) : Json();
  out["permalink"] = settings.bluesky_web + "/profile/" + author + "/post/" + rkey;
  out["publishedAt"] = time ? Json(*time) : Json();
  out["tsUnknown"] = !time.has_value();
  return out;
}

}  // namespace

std::optional<std::string> bsky_post_time(const std::optional<std::string>& created_at,
                                          const Json& post) {
  // The time is passed on as the text that came; nothing here parses it.
  if (created_at) return created_at;
  return text_member(post, "indexedAt");
}

std::optional<std::string> bsky_embed_image(const Json& embed) {
  return embed_image(embed, 0);
}

ScrapeOutcome parse_bluesky_feed(std::string_view body, std::string_view handle,
                                 const ScrapeSettings& settings) {
  ScrapeOutcome outcome;
  auto doc = parse_json(to_valid_utf8(body));
  if (!doc) {
    log_err("[RH BSKY] JSON parse error: not a JSON document (or nested too deeply)");
    return outcome;
  }
  // feed points into doc, so doc has to outlive the loop.
  const Json* feed = member(*doc, "feed");
  if (!feed || !feed->is_array()) return outcome;
  for (const Json& element : *feed) {
    auto post = feed_element_post(element, handle, settings);
    if (!post) continue;
    outcome.posts.push_back(std::move(*post));
    // Counts kept posts, not elements: with 2 reposts and 10 usable posts in the first 12
    // elements, the loop ends after the twelfth.
    if (outcome.posts.size() >= kMaxPosts) break;
  }
  log_out("[RH BSKY] " + std::string(handle) + " → " + std::to_string(outcome.posts.size()) +
          " posts");
  return outcome;
}

std::optional<std::string> parse_bluesky_avatar(std::string_view body) {
  auto doc = parse_json(to_valid_utf8(body));
  if (!doc) return std::nullopt;
  auto avatar = text_member(*doc, "avatar");
  if (!avatar || !avatar->starts_with("http")) return std::nullopt;
  return avatar;
}

}  // namespace rh::scrape
