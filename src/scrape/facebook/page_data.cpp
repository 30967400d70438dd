// The full-site extraction. One scan finds every text marker (they all end in the same
// nine bytes); the other searches run inside bounded windows, and only posts that are kept
// look at windows at all, so a page costs a walk plus a bounded amount per post.
#include "scrape/facebook/page_data.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "og_metadata/link_preview.h"
#include "scrape/facebook/addresses.h"
#include "scrape/log.h"
#include "scrape/text/search.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"

namespace rh::scrape::facebook {
namespace {

constexpr std::size_t kNpos = std::string_view::npos;

constexpr std::size_t kMaxTextValueBytes = 30000;
constexpr std::size_t kFooterLookBack = 900;
constexpr std::size_t kMinTextBytes = 15;
constexpr std::size_t kNearBefore = 10000;
constexpr std::size_t kWindowAfterText = 50000;
constexpr std::size_t kAfterWindowBytes = 60000;
constexpr std::size_t kVideoWindowBytes = 8000;
constexpr std::size_t kAttachmentWindowBytes = 25000;
constexpr std::size_t kTitleValueBytes = 1000;
constexpr std::size_t kWebLinkBytes = 1500;
constexpr std::size_t kLinkValueBytes = 800;
constexpr std::size_t kRedirectTargetBytes = 600;
constexpr std::size_t kStoryWindowBytes = 3000;
constexpr std::size_t kCandidateMinBytes = 30;
constexpr std::size_t kCandidateMaxBytes = 2000;
constexpr std::size_t kMaxBodyBytes = 3000;
// A post is replaced by a longer copy of its text at most this many times per page: real
// pages repeat a text a few times, and a page that repeats one thousands of times must not
// make every copy rebuild a post from its windows.
constexpr std::size_t kMaxReplacements = 100;

constexpr std::string_view kTextTail = "{\"text\":\"";
constexpr std::array<std::string_view, 8> kTextMarkers = {
    "\"message\":{\"text\":\"",
    "\"body\":{\"text\":\"",
    "\"description\":{\"text\":\"",
    "\"story\":{\"message\":{\"text\":\"",
    "\"attached_story\":{\"message\":{\"text\":\"",
    "\"creation_story\":{\"comet_sections\":{\"message\":{\"story\":{\"message\":{\"text\":\"",
    "\"comet_sections\":{\"content\":{\"story\":{\"message\":{\"text\":\"",
    "\"content\":{\"story\":{\"message\":{\"text\":\"",
};
constexpr std::string_view kFooterMarkers[] = {"CometStoryAttachmentFooter", "\"action_links\"",
                                               "ShareAttachment"};
constexpr std::string_view kTitleMarkers[] = {
    "\"title_with_entities\":{\"text\":\"",
    "\"share_attachment_title\":{\"text\":\"",
    "\"attachment_title\":{\"text\":\"",
};
constexpr std::string_view kAttachmentMarkers[] = {
    "\"attached_story_attachment\"",
    "\"styles\":\"share\"",
    "\"story_attachment_style\":\"share\"",
    "\"link_preview\":{",
    "\"share_attachment\":",
    "\"attachments\":[{",
};
constexpr std::string_view kVideoMarkers[] = {"\"playable_url\"", "\"video\":{\"id\"",
                                              "/t15.5256-10/"};
constexpr std::string_view kReelMarkers[] = {
    "/reel/",
    "\"__typename\":\"Reel\"",
    "\"reels_video_post\"",
    "\"media_type\":\"REEL\"",
    "CometShortFormVideo",
    "comet_ReelsHomeUnit",
    "cometReelsRoot",
    "ReelsContent",
    "\"is_reel\":true",
    "\"is_short_form_video\":true",
    "\"reel_id\":",
    "vpuid",
    "video_view_reel",
};
constexpr std::string_view kSizeTokens[] = {"p32x32", "p48x48", "p60x60", "p80x80", "s32x32",
                                            "s48x48", "s60x60", "s80x80", "s40x40", "p40x40"};
constexpr std::string_view kWebLinkMarker = "\"web_link\":{";
constexpr std::string_view kUrlMarker = "\"url\":\"";
constexpr std::string_view kUrlWithSchemeMarker = "\"url\":\"http";
constexpr std::string_view kVideoIdMarker = "\"video\":{\"id\":\"";
constexpr std::string_view kCreationStoryMarker = "\"creation_story\":{";
constexpr std::string_view kTimestampSectionMarker = "\"comet_sections\":{\"timestamp\":";

// Markers mostly begin with a quote, the commonest byte of page data: searches go by each
// marker's rarest byte instead.
std::size_t find(std::string_view text, std::string_view part, std::size_t from = 0) {
  return find_bytes(text, part, from);
}

bool contains(std::string_view text, std::string_view part) {
  return !part.empty() && find(text, part) != kNpos;
}

// For short texts such as one address, where preparing a search costs more than it saves.
bool has(std::string_view text, std::string_view part) {
  return !part.empty() && text.find(part) != kNpos;
}

bool has_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts)
    if (has(text, part)) return true;
  return false;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::string_view (&parts)[N]) {
  for (std::string_view part : parts)
    if (contains(text, part)) return true;
  return false;
}

std::string_view window(std::string_view page, std::size_t begin, std::size_t end) {
  end = floor_char_boundary(page, std::min(end, page.size()));
  begin = ceil_char_boundary(page, begin);
  if (begin >= end) return {};
  return page.substr(begin, end - begin);
}

// The closing quote of a JSON string value that starts at `start`, within `limit` bytes:
// a quote counts when an even run of backslashes stands before it.
std::size_t string_end(std::string_view text, std::size_t start, std::size_t limit) {
  const std::size_t end = std::min(text.size(), start + limit);
  std::size_t from = start;
  while (from < end) {
    const void* hit = std::memchr(text.data() + from, '"', end - from);
    if (hit == nullptr) return kNpos;
    const auto q = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    std::size_t slashes = 0;
    while (q - slashes > start && text[q - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return q;
    from = q + 1;
  }
  return kNpos;
}

// Escapes of page data that hide an address's characters: "\/" and "\u002F" stand for "/",
// "\u0026" for "&", and (for links) "\u0025" for "%". Other escapes stay, so their backslash
// still ends an address.
constexpr unsigned kAddressEscapes = kEscapedSlash | kSlashCode | kAmpersandCode;
constexpr unsigned kLinkEscapes = kAddressEscapes | kPercentCode;

std::string some_or_none(const std::optional<std::string>& text) {
  return text ? "Some(" + debug_quoted(*text) + ")" : std::string("None");
}

const char* flag(bool b) {
  return b ? "true" : "false";
}

bool is_candidate_end(char c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '"':
    case '\'':
    case ')':
    case '<':
    case '>':
    case '\\':
      return true;
    default:
      return false;
  }
}

bool has_picture_extension(std::string_view lower) {
  return has_any(lower, {".jpg", ".jpeg", ".png", ".webp", ".gif"});
}

// Whether the address holds a profile-picture path or a size token. Candidates are read by
// the hundred per window, so one walk over the address replaces a search per token.
bool is_excluded_picture(std::string_view lower) {
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char c = lower[i];
    if (c == '/' && i + 1 < lower.size() && lower[i + 1] == 't') {
      const std::string_view rest = lower.substr(i);
      if (rest.starts_with("/t39.30808-1/") || rest.starts_with("/t1.30497-1/")) return true;
    } else if (c == 'x' && i >= 3 && i + 2 < lower.size()) {
      const std::string_view token = lower.substr(i - 3, 6);
      for (std::string_view t : kSizeTokens)
        if (token == t) return true;
    }
  }
  return false;
}

// Calls `accept` with each picture candidate of the window (an https address read up to
// its terminator) until it returns true; the accepted candidate or nothing.
template <typename Accept>
std::optional<std::string> first_candidate(std::string_view raw_window, Accept accept) {
  static const Needle kHttps("https://");
  const std::string window = unescape_address_escapes(raw_window, kAddressEscapes);
  const std::string_view w = window;
  std::size_t pos = 0;
  while (true) {
    const std::size_t start = kHttps.find_in(w, pos);
    if (start == kNpos) return std::nullopt;
    const std::size_t scan_to = std::min(w.size(), start + kCandidateMaxBytes + 1);
    std::size_t end = start;
    while (end < scan_to && !is_candidate_end(w[end])) ++end;
    if (end < scan_to) {
      if (end - start < kCandidateMinBytes) {  // a stub
        pos = start + kHttps.size();
        continue;
      }
    } else if (scan_to - start <= kCandidateMaxBytes) {  // the window ended first
      pos = start + kHttps.size();
      continue;
    } else {  // no terminator within 2,000 bytes: the shortest whole-character run past them
      end = ceil_char_boundary(w, scan_to);
    }
    pos = end;
    const std::string_view raw = w.substr(start, end - start);
    // Page chrome (profile pictures, thumbnails) is most of what a window holds; its marks
    // are lower-case already, so they reject a candidate before any copy is made.
    if (is_excluded_picture(raw)) continue;
    std::string candidate = replace_all(raw, "&amp;", "&");
    if (accept(candidate, to_lower_full(candidate))) return candidate;
  }
}

// The per-page extraction; see extract_facebook_posts.
class Extraction {
 public:
  Extraction(std::string_view page, std::string_view variant,
             const std::optional<std::string>& avatar_basename, const ScrapeSettings& settings)
      : page_(page), variant_(variant), avatar_(avatar_basename), settings_(settings) {}

  PagePosts run();

 private:
  struct Held {
    std::string text;
    std::string key;
  };
  struct Occurrence {
    std::size_t marker_at;
    std::size_t text_end;  // the closing quote
    std::size_t marker_index;
  };

  void find_text_markers();
  bool follows_attachment_footer(std::size_t marker_at, std::size_t index);
  ScrapedPost build(const Occurrence& at, const std::string& text);
  std::size_t window_end(std::size_t text_end) const;
  std::optional<std::string> title_after(std::string_view after) const;

  std::string_view page_;
  std::string variant_;
  const std::optional<std::string>& avatar_;
  const ScrapeSettings& settings_;

  std::array<std::vector<std::size_t>, kTextMarkers.size()> occurrences_;
  std::vector<std::size_t> last_text_end_ = std::vector<std::size_t>(kTextMarkers.size(), 0);
  std::vector<Held> held_;
  UsedImages used_;
  PagePosts result_;
  // The footer markers seen so far in the current marker's walk (positions only grow).
  struct Recent {
    Needle needle;
    std::size_t last = kNpos;
    std::size_t next = kNpos;
    bool started = false;
  };
  std::vector<Recent> footers_;
};

void Extraction::find_text_markers() {
  static const Needle kTail(kTextTail);
  // Every marker ends in the same nine bytes; a hit is sorted by the key before them. The
  // longer markers all end in the first one, so only a message hit can be one of them.
  const auto ends_with_at = [this](std::size_t end, std::string_view marker) {
    return end >= marker.size() &&
           std::memcmp(page_.data() + end - marker.size(), marker.data(), marker.size()) == 0;
  };
  for (std::size_t at = kTail.find_in(page_, 0); at != kNpos; at = kTail.find_in(page_, at + 1)) {
    const std::size_t end = at + kTextTail.size();
    if (at < 3 || page_[at - 1] != ':' || page_[at - 2] != '"') continue;
    const char key_end = page_[at - 3];
    if (key_end == 'e') {
      if (!ends_with_at(end, kTextMarkers[0])) continue;
      occurrences_[0].push_back(end - kTextMarkers[0].size());
      for (std::size_t k = 3; k < kTextMarkers.size(); ++k)
        if (ends_with_at(end, kTextMarkers[k]))
          occurrences_[k].push_back(end - kTextMarkers[k].size());
    } else if (key_end == 'y' && ends_with_at(end, kTextMarkers[1])) {
      occurrences_[1].push_back(end - kTextMarkers[1].size());
    } else if (key_end == 'n' && ends_with_at(end, kTextMarkers[2])) {
      occurrences_[2].push_back(end - kTextMarkers[2].size());
    }
  }
}

bool Extraction::follows_attachment_footer(std::size_t marker_at, std::size_t index) {
  if (index != 1 && index != 2) return false;
  const std::size_t from =
      ceil_char_boundary(page_, marker_at > kFooterLookBack ? marker_at - kFooterLookBack : 0);
  for (Recent& footer : footers_) {
    if (!footer.started) {
      footer.next = footer.needle.find_in(page_, 0);
      footer.started = true;
    }
    while (footer.next != kNpos && footer.next + footer.needle.size() <= marker_at) {
      footer.last = footer.next;
      footer.next = footer.needle.find_in(page_, footer.next + 1);
    }
    if (footer.last != kNpos && footer.last >= from) return true;
  }
  return false;
}

std::size_t Extraction::window_end(std::size_t text_end) const {
  // The window reaches to the next message text, or 50,000 bytes past the text when there
  // is none. A next message further away than the longest window read after a text ends
  // it there: a post's near window must not take in the rest of a page.
  const std::vector<std::size_t>& messages = occurrences_[0];
  const auto next = std::upper_bound(messages.begin(), messages.end(), text_end);
  const std::size_t end = next == messages.end() ? text_end + kWindowAfterText
                                                 : std::min(*next, text_end + kAfterWindowBytes);
  return std::min(end, page_.size());
}

std::optional<std::string> Extraction::title_after(std::string_view after) const {
  for (std::string_view marker : kTitleMarkers) {
    const std::size_t at = find(after, marker);
    if (at == kNpos) continue;
    const std::size_t start = at + marker.size();
    const std::size_t end = string_end(after, start, kTitleValueBytes);
    if (end == kNpos || end - start < 6) continue;
    std::string title = trim_white_space(unescape_json_string(after.substr(start, end - start)));
    if (!title.empty() && title.size() < 500) return title;
  }
  return std::nullopt;
}

ScrapedPost Extraction::build(const Occurrence& at, const std::string& text) {
  const std::string number = std::to_string(result_.posts.size());
  const std::size_t end = window_end(at.text_end);
  const std::size_t before = at.marker_at > kNearBefore ? at.marker_at - kNearBefore : 0;
  const std::string_view near =
      window(page_, std::max(before, last_text_end_[at.marker_index]), end);
  const std::string_view after =
      window(page_, at.text_end, std::min(end, at.text_end + kAfterWindowBytes));
  const std::string_view video =
      window(page_, at.text_end, std::min(end, at.text_end + kVideoWindowBytes));

  const std::optional<std::string> title = title_after(after);

  // Only the earliest attachment marker counts, so each search stops where the best so far
  // stands.
  std::optional<std::size_t> attachment;
  for (std::string_view marker : kAttachmentMarkers) {
    const std::size_t to = attachment ? *attachment + marker.size() - 1 : kNpos;
    const std::size_t found = find_bytes(after, marker, 0, to);
    if (found != kNpos && (!attachment || found < *attachment)) attachment = found;
  }

  const std::optional<std::string> nearby = find_page_image(near, avatar_, used_, settings_);
  const std::string_view attachment_window =
      attachment ? window(after, *attachment, *attachment + kAttachmentWindowBytes) : after;
  std::optional<std::string> attached =
      find_external_image(attachment_window, avatar_, used_, settings_);
  if (!attached) attached = find_page_image(attachment_window, avatar_, used_, settings_);
  result_.log.push_back(
      "[RH FB] attachment scan — marker_at=" +
      (attachment ? "Some(" + std::to_string(*attachment) + ")" : std::string("None")) +
      ", image_found=" + flag(attached.has_value()) + ", title_found=" + flag(title.has_value()));
  const std::optional<std::string> image = attached ? attached : nearby;
  if (image) used_.add(*image);

  const std::optional<std::string> outbound = find_outbound_link(after, settings_);
  result_.log.push_back("[RH FB ATTACH] post #" + number + " url=" +
                        some_or_none(outbound
                                         ? std::optional<std::string>(first_chars(*outbound, 80))
                                         : std::nullopt) +
                        " title=" + some_or_none(title));

  const bool is_video = contains_any(video, kVideoMarkers);
  std::optional<std::string> permalink;
  if (is_video) {
    if (const std::size_t id_at = find(video, kVideoIdMarker); id_at != kNpos) {
      const std::size_t start = id_at + kVideoIdMarker.size();
      const std::size_t stop = video.find('"', start);
      const std::string_view id =
          stop == kNpos ? std::string_view() : video.substr(start, stop - start);
      const bool digits = id.size() >= 8 && std::all_of(id.begin(), id.end(), [](char c) {
                            return c >= '0' && c <= '9';
                          });
      if (digits) permalink = settings_.facebook_web + "/watch/?v=" + std::string(id);
    }
  }
  if (!permalink) permalink = story_permalink(after, variant_, settings_);
  const bool fallback = !permalink;
  if (fallback) permalink = profile_address(settings_, variant_);
  std::string source = "other";
  if (fallback) {
    source = "fallback";
  } else if (contains(*permalink, "/watch/?v=")) {
    source = "video_id";
  } else if (contains(*permalink, "/posts/")) {
    source = "posts";
  } else if (contains(*permalink, "/photos/")) {
    source = "photos";
  } else if (contains(*permalink, "permalink.php")) {
    source = "permalink_php";
  }
  result_.log.push_back("[RH FB PERMALINK] post #" + number + " is_video=" + flag(is_video) +
                        " source=" + source + " url=" + (fallback ? "<profile>" : *permalink));
  // Most reel markers hold "eel" or "EEL": two searches rule them all out on most pages.
  const bool eel = contains(after, "eel") || contains(after, "EEL");
  std::string hits = "[";
  for (std::string_view marker : kReelMarkers) {
    if (!eel && (has(marker, "eel") || has(marker, "EEL"))) continue;
    if (!contains(after, marker)) continue;
    if (hits.size() > 1) hits += ", ";
    hits += debug_quoted(marker);
  }
  hits += "]";
  result_.log.push_back("[RH FB REEL PROBE] post #" + number + " is_video=" + flag(is_video) +
                        " hits=" + hits + " body_preview=" + debug_quoted(first_chars(text, 60)));

  std::string body = text;
  if (title && !title->empty() && !contains(text, *title) && !contains(*title, text))
    body += "\n\n" + *title;
  if (body.size() > kMaxBodyBytes) body = std::string(first_chars(body, kMaxBodyBytes));
  const char* image_source = nearby ? "nearby" : attached ? "attachment" : "none";
  result_.log.push_back("[RH FB-www] post '" + std::string(first_chars(text, 60)) + "…' → img=" +
                        flag(image.has_value()) + " videoThumb=false (source: " + image_source +
                        "), title=" + flag(title.has_value()) + ", video=" + flag(is_video));

  const std::optional<std::uint64_t> time = basic_block_time(near);
  ScrapedPost post = Json::object();
  post["id"] = "fb-" + variant_ + "-" + number;
  post["body"] = std::move(body);
  post["imageUrl"] = image ? Json(*image) : Json();
  post["videoThumbUrl"] = Json();
  post["permalink"] = *permalink;
  post["publishedAt"] = time ? post_time_text(*time) : now_iso_utc();
  post["tsEstimated"] = !time.has_value();
  post["tsUnknown"] = !time.has_value();
  post["likelyComment"] = !time.has_value() && fallback;
  post["externalUrl"] = outbound ? Json(*outbound) : Json();
  return post;
}

PagePosts Extraction::run() {
  find_text_markers();
  std::size_t replacements = 0;
  for (std::size_t k = 0; k < kTextMarkers.size(); ++k) {
    const std::size_t marker_size = kTextMarkers[k].size();
    footers_.clear();
    for (std::string_view footer : kFooterMarkers) footers_.push_back(Recent{Needle(footer)});
    std::size_t resume = 0;
    for (const std::size_t marker_at : occurrences_[k]) {
      if (marker_at < resume) continue;
      resume = marker_at + marker_size;
      const std::size_t start = marker_at + marker_size;
      const std::size_t end = string_end(page_, start, kMaxTextValueBytes);
      if (end == kNpos) continue;
      std::string text = trim_white_space(unescape_json_string(page_.substr(start, end - start)));
      if (text.size() < kMinTextBytes) continue;
      std::string key = post_text_key(text);
      std::size_t same = held_.size();
      for (std::size_t i = 0; i < held_.size(); ++i)
        if (held_[i].key == key) same = i;
      const bool replaces = same < held_.size();
      if (replaces && (held_[same].text.size() >= text.size() || replacements >= kMaxReplacements))
        continue;
      if (follows_attachment_footer(marker_at, k)) continue;  // an attachment's caption

      ScrapedPost post = build(Occurrence{marker_at, end, k}, text);
      if (replaces) {
        ++replacements;
        result_.posts[same] = std::move(post);
        held_[same] = Held{std::move(text), std::move(key)};
      } else {
        result_.posts.push_back(std::move(post));
        held_.push_back(Held{std::move(text), std::move(key)});
      }
      last_text_end_[k] = end;
      if (result_.posts.size() >= kMaxPagePosts) return std::move(result_);
    }
  }
  return std::move(result_);
}

}  // namespace

void UsedImages::add(const std::string& address) {
  addresses.insert(address);
  if (auto name = avatar_basename(address)) basenames.insert(std::move(*name));
}

bool is_image_used(const UsedImages& used, std::string_view address) {
  if (used.addresses.count(std::string(address)) > 0) return true;
  const auto name = avatar_basename(address);
  return name && used.basenames.count(*name) > 0;
}

bool is_page_avatar(const std::optional<std::string>& avatar_basename_of_page,
                    std::string_view address) {
  if (!avatar_basename_of_page) return false;
  const auto name = avatar_basename(address);
  return name && *name == *avatar_basename_of_page;
}

std::optional<std::string> find_page_image(
    std::string_view window, const std::optional<std::string>& avatar_basename_of_page,
    const UsedImages& used, const ScrapeSettings& settings) {
  return first_candidate(window, [&](const std::string& candidate, const std::string& lower) {
    const bool network = has(lower, settings.facebook_cdn_domain) || has(lower, "scontent") ||
                         has(lower, settings.facebook_sandbox_domain) ||
                         has(lower, settings.facebook_lookaside_host);
    const bool picture = has_any(lower, {"safe_image.php", "/safe_image"}) ||
                         has(lower, settings.facebook_lookaside_host) ||
                         has_picture_extension(lower);
    return network && picture && !is_excluded_picture(lower) && !has(lower, "/emoji.php") &&
           !is_page_avatar(avatar_basename_of_page, candidate) && !is_image_used(used, candidate);
  });
}

std::optional<std::string> find_external_image(
    std::string_view window, const std::optional<std::string>& avatar_basename_of_page,
    const UsedImages& used, const ScrapeSettings& settings) {
  return first_candidate(window, [&](const std::string& candidate, const std::string& lower) {
    const bool external =
        has_any(lower, {"external-", "external.", "/external", "safe_image.php"}) ||
        has(lower, settings.facebook_lookaside_host);
    const bool picture = has_picture_extension(lower) || has(lower, "safe_image.php");
    return external && picture && !is_excluded_picture(lower) &&
           !is_page_avatar(avatar_basename_of_page, candidate) && !is_image_used(used, candidate);
  });
}

std::optional<std::string> link_from_value(std::string_view value, const ScrapeSettings& settings) {
  std::size_t end = 0;
  const std::size_t limit = std::min(value.size(), kLinkValueBytes);
  while (end < limit) {
    const auto b = static_cast<unsigned char>(value[end]);
    if (b < 0x80) {
      if (b == '"' || b == '\\' || b == ' ' || (b >= 0x09 && b <= 0x0D)) break;
      ++end;
      continue;
    }
    std::size_t next = end;
    if (is_white_space(next_code_point(value, next))) break;
    end = next;
  }
  end = floor_char_boundary(value, std::min(end, limit));
  const std::string_view address = value.substr(0, end);
  const bool http = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
  if (address.size() < 13 || !http || og::should_skip_preview_url(address, settings))
    return std::nullopt;
  return std::string(address);
}

std::string percent_decode_utf8(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return to_valid_utf8(bytes);
}

std::optional<std::string> find_outbound_link(std::string_view raw_after,
                                              const ScrapeSettings& settings) {
  const std::string cleaned = unescape_address_escapes(raw_after, kLinkEscapes);
  const std::string_view after = cleaned;

  if (const std::size_t web = find(after, kWebLinkMarker); web != kNpos) {
    const std::string_view block = window(after, web, web + kWebLinkBytes);
    if (const std::size_t url = find(block, kUrlMarker); url != kNpos) {
      if (auto link = link_from_value(block.substr(url + kUrlMarker.size()), settings)) return link;
    }
  }
  for (std::size_t at = find(after, kUrlWithSchemeMarker); at != kNpos;
       at = find(after, kUrlWithSchemeMarker, at + 1)) {
    if (auto link = link_from_value(after.substr(at + kUrlMarker.size()), settings)) return link;
  }
  const std::string redirector = settings.facebook_redirector_host + "/l.php?u=";
  const std::size_t at = find(after, redirector);
  if (at == kNpos) return std::nullopt;
  const std::string_view rest = after.substr(at + redirector.size());
  std::size_t end = 0;
  const std::size_t limit = std::min(rest.size(), kRedirectTargetBytes);
  while (end < limit && std::string_view("\n\r\"&'\\").find(rest[end]) == kNpos) ++end;
  std::string target = percent_decode_utf8(rest.substr(0, end));
  if (target.size() < 8 || target.rfind("https://", 0) != 0 ||
      og::should_skip_preview_url(target, settings))
    return std::nullopt;
  return target;
}

std::optional<std::string> story_permalink(std::string_view after, std::string_view variant,
                                           const ScrapeSettings& settings) {
  const std::string site = settings.facebook_web + "/";
  const std::vector<std::string> forms = handle_forms(variant);
  for (std::string_view anchor : {kCreationStoryMarker, kTimestampSectionMarker}) {
    const std::size_t at = find(after, anchor);
    if (at == kNpos) continue;
    const std::string_view story = window(after, at, at + kStoryWindowBytes);
    for (std::size_t url = find(story, kUrlMarker); url != kNpos;
         url = find(story, kUrlMarker, url + 1)) {
      const std::size_t start = url + kUrlMarker.size();
      const std::size_t stop = story.find('"', start);
      if (stop == kNpos) break;
      const std::string value =
          unescape_address_escapes(story.substr(start, stop - start), kAddressEscapes);
      if (value.rfind(site, 0) != 0) continue;
      const std::string_view rest = std::string_view(value).substr(site.size());
      bool own = rest.rfind("watch/?v=", 0) == 0 || rest.rfind("permalink.php?story_fbid=", 0) == 0;
      for (const std::string& form : forms)
        own = own || rest.rfind(form + "/posts/", 0) == 0 || rest.rfind(form + "/photos/", 0) == 0;
      if (own) return value;
    }
  }
  return std::nullopt;
}

PagePosts extract_facebook_posts(std::string_view page, std::string_view variant,
                                 const std::optional<std::string>& avatar_basename_of_page,
                                 const ScrapeSettings& settings) {
  return Extraction(page, variant, avatar_basename_of_page, settings).run();
}

}  // namespace rh::scrape::facebook
