// The basic-HTML pass's page reading. Every search runs forward from where the last one
// stopped, so a page costs one walk however many blocks it holds.
#include "scrape/facebook/basic_page.h"

#include <array>
#include <cstring>

#include "scrape/facebook/addresses.h"
#include "scrape/text/search.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"

namespace rh::scrape::facebook {
namespace {

constexpr std::size_t kNpos = std::string_view::npos;
constexpr std::size_t kMinTextBytes = 15;
constexpr std::size_t kMaxBodyBytes = 3000;
constexpr std::size_t kKeyChars = 80;
constexpr std::size_t kDataFtLookBack = 300;
constexpr std::size_t kDataFtMaxBlock = 30000;
constexpr std::size_t kPermalinkLookBack = 150;
constexpr std::uint64_t kMinPostTime = 1000000000;
constexpr std::uint64_t kYear10000 = 253402300800;  // ISO text holds four-digit years

constexpr std::string_view kFooterMarkers[] = {
    "Like · Comment · Share",
    "Like Comment Share",
    "Páči sa mi to · Komentovať · Zdieľať",
    "Páči sa mi to Komentovať Zdieľať",
    "Full Story",
    "Celý príbeh",
    "View Full Post",
    "Show More",
    "See More",
    "See Translation",
    "Pozrieť preklad",
};
constexpr std::string_view kTailMarkers[] = {" Like Reply ", " Páči sa mi Odpovedať "};
// Labels right after a ">" in the block, lower-cased, each with its closing "<".
constexpr std::string_view kSponsoredLabels[] = {"sponsored<", "sponzorované<", "reklama<"};
constexpr std::string_view kJunkPhrases[] = {
    "log in to facebook",   "create new account",
    "sign up for facebook", "you must log in",
    "page not found",       "this page isn't available",
    "musíte sa prihlásiť",  "stránka sa nenašla",
    "cookie policy",        "zásady používania súborov cookie",
};
constexpr std::string_view kTimeMarkers[] = {"\"creation_time\":", "\"publish_time\":"};

// The first occurrence at or after a position that only grows: each query resumes the
// scan where the last one stopped, so a walk over the page scans it once.
class ForwardCursor {
 public:
  ForwardCursor(std::string_view page, std::string_view needle) : page_(page), needle_(needle) {}
  std::size_t find(std::size_t from) {
    if (known_ && from >= from_ && (at_ == kNpos || at_ >= from)) return at_;
    from_ = from;
    at_ = needle_.find_in(page_, from);
    known_ = true;
    return at_;
  }

 private:
  std::string_view page_;
  Needle needle_;
  bool known_ = false;
  std::size_t from_ = 0;
  std::size_t at_ = kNpos;
};

std::size_t find_char(std::string_view text, char c, std::size_t from) {
  if (from >= text.size()) return kNpos;
  const void* hit = std::memchr(text.data() + from, c, text.size() - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : kNpos;
}

// Whether a ">" in the block is followed by one of the sponsored labels, compared as the
// full lower-case mapping of the block would compare them.
bool has_sponsored_label(std::string_view block) {
  for (std::size_t gt = find_char(block, '>', 0); gt != kNpos; gt = find_char(block, '>', gt + 1)) {
    if (gt + 1 >= block.size()) break;
    const char first = block[gt + 1];
    // Only "S", "s", "R" and "r" lower-case to the labels' first letters.
    if (first != 's' && first != 'S' && first != 'r' && first != 'R') continue;
    std::string lowered;
    std::size_t i = gt + 1;
    while (i < block.size() && lowered.size() < 16)
      append_lower_char(lowered, next_code_point(block, i));
    for (std::string_view label : kSponsoredLabels)
      if (std::string_view(lowered).substr(0, label.size()) == label) return true;
  }
  return false;
}

bool is_sponsored_tag(std::string_view opening_tag) {
  const std::string lower = to_lower_full(opening_tag);
  return lower.find("\"is_sponsored\":true") != std::string::npos ||
         lower.find("sponsored") != std::string::npos;
}

// The block's text without its action footer and its trailing comment actions.
std::string block_text(std::string_view block) {
  std::string text = trim_white_space(html_to_text(block));
  for (std::string_view marker : kFooterMarkers) {
    if (const std::size_t at = text.find(marker); at != std::string::npos) {
      text = trim_white_space(std::string_view(text).substr(0, at));
    }
  }
  if (text.size() >= 51) {
    const std::size_t tail = ceil_char_boundary(text, text.size() > 80 ? text.size() - 80 : 0);
    for (std::string_view marker : kTailMarkers) {
      if (const std::size_t at = text.find(marker, tail); at != std::string::npos) {
        text = trim_white_space(std::string_view(text).substr(0, at));
        break;
      }
    }
  }
  return trim_white_space(text);
}

std::string decoded_attribute(std::string_view raw) {
  return replace_all(decode_html_entities(raw), "&amp;", "&");
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts)
    if (text.find(part) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::string post_text_key(std::string_view text) {
  std::string key;
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < text.size() && chars < kKeyChars) {
    const char32_t c = next_code_point(text, i);
    if (is_white_space(c)) continue;
    const std::size_t before = key.size();
    append_lower_char(key, c);
    chars += char_count(std::string_view(key).substr(before));
  }
  return std::string(first_chars(key, kKeyChars));
}

bool is_junk_text(std::string_view text) {
  const std::string lower = to_lower_full(text);
  for (std::string_view phrase : kJunkPhrases)
    if (lower.find(phrase) != std::string::npos) return true;
  if (text.size() > 29) return false;
  std::size_t i = 0;
  while (i < text.size())
    if (is_alphabetic(next_code_point(text, i))) return false;
  return true;
}

std::optional<std::string> basic_block_image(std::string_view block,
                                             const ScrapeSettings& settings) {
  static const Needle kSrc("src=\"");
  const std::string cdn_label = without_top_level_domain(settings.facebook_cdn_domain);
  const std::string static_label = without_top_level_domain(settings.facebook_static_host);
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = kSrc.find_in(block, pos);
    if (at == kNpos) return std::nullopt;
    const std::size_t start = at + kSrc.size();
    const std::size_t end = find_char(block, '"', start);
    if (end == kNpos) return std::nullopt;
    pos = end + 1;
    std::string value = decoded_attribute(block.substr(start, end - start));
    // Only a real address may become a picture (no "javascript:" or "data:" sources).
    if (!is_http_address(value)) continue;
    const std::string lower = to_lower_full(value);
    const bool network =
        lower.find(cdn_label) != std::string::npos || lower.find("scontent") != std::string::npos;
    const bool picture = contains_any(lower, {".jpg", ".jpeg", ".png", ".webp", ".gif"});
    const bool chrome = contains_any(lower, {"/t39.30808-1/", "emoji.php", "/rsrc.php/"}) ||
                        lower.find(static_label) != std::string::npos;
    if (network && picture && !chrome) return value;
  }
}

std::string basic_block_permalink(std::string_view block, std::string_view variant,
                                  const ScrapeSettings& settings) {
  static const Needle kHref("href=\"");
  std::vector<std::string> patterns;
  for (const char* tail : {"/posts/", "/photos/"})
    for (const std::string& form : handle_forms(variant)) patterns.push_back("/" + form + tail);
  patterns.emplace_back("/story.php?story_fbid=");
  patterns.emplace_back("/permalink.php?story_fbid=");
  const std::string basic_host = host_of(settings.facebook_basic_web);
  const std::string web_host = host_of(settings.facebook_web);
  for (const std::string& pattern : patterns) {
    const std::size_t at = find_bytes(block, pattern);
    if (at == kNpos) continue;
    const std::size_t back =
        ceil_char_boundary(block, at > kPermalinkLookBack ? at - kPermalinkLookBack : 0);
    const std::size_t href = kHref.rfind_in(block, back, at);
    if (href == kNpos) continue;
    const std::size_t start = href + kHref.size();
    const std::size_t end = find_char(block, '"', start);
    if (end == kNpos) continue;
    const std::string value = decoded_attribute(block.substr(start, end - start));
    if (value.size() > 3 && value.rfind("http", 0) == 0) {
      if (!is_http_address(value)) continue;
      return basic_host.empty() ? value : replace_all(value, basic_host, web_host);
    }
    if (!value.empty() && value.front() == '/') return settings.facebook_web + value;
  }
  return profile_address(settings, variant);
}

std::optional<std::uint64_t> basic_block_time(std::string_view text) {
  for (std::string_view marker : kTimeMarkers) {
    const std::size_t at = find_bytes(text, marker);
    if (at == kNpos) continue;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    bool fits = true;
    for (std::size_t i = at + marker.size(); i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') break;
      const auto d = static_cast<std::uint64_t>(c - '0');
      if (value > (UINT64_MAX - d) / 10) fits = false;
      if (fits) value = value * 10 + d;
      ++digits;
    }
    if (digits > 0 && fits && value > kMinPostTime) return value;
  }
  return std::nullopt;
}

std::string post_time_text(std::uint64_t seconds) {
  return seconds < kYear10000 ? format_iso_utc(seconds) : now_iso_utc();
}

void parse_basic_block(std::string_view block, std::string_view opening_tag,
                       std::string_view variant, const ScrapeSettings& settings, PagePosts& page,
                       std::unordered_set<std::string>& keys) {
  if (is_sponsored_tag(opening_tag) || has_sponsored_label(block)) return;
  const std::string text = block_text(block);
  if (text.size() < kMinTextBytes || is_junk_text(text)) return;
  if (!keys.insert(post_text_key(text)).second) return;

  const std::optional<std::string> image = basic_block_image(block, settings);
  std::string body =
      text.size() > kMaxBodyBytes ? std::string(first_chars(text, kMaxBodyBytes)) : text;
  page.log.push_back("[RH FB-mbasic] post '" + std::string(first_chars(body, 60)) +
                     "…' → img=" + (image ? "true" : "false"));
  const std::optional<std::uint64_t> time = basic_block_time(block);

  ScrapedPost post = Json::object();
  post["id"] = "fb-" + std::string(variant) + "-" + std::to_string(page.posts.size());
  post["body"] = std::move(body);
  post["imageUrl"] = image ? Json(*image) : Json();
  post["videoThumbUrl"] = Json();
  post["permalink"] = basic_block_permalink(block, variant, settings);
  post["publishedAt"] = time ? post_time_text(*time) : now_iso_utc();
  post["tsUnknown"] = !time.has_value();
  page.posts.push_back(std::move(post));
}

PagePosts parse_basic_page(std::string_view page, std::string_view variant,
                           const ScrapeSettings& settings) {
  PagePosts result;
  std::unordered_set<std::string> keys;
  const auto full = [&] { return result.posts.size() >= kMaxPagePosts; };

  static const Needle kArticle("<article");
  static const Needle kArticleEnd("</article>");
  std::size_t pos = 0;
  while (!full()) {
    const std::size_t open = kArticle.find_in(page, pos);
    if (open == kNpos) break;
    const std::size_t gt = find_char(page, '>', open + kArticle.size());
    if (gt == kNpos) break;
    const std::size_t close = kArticleEnd.find_in(page, gt + 1);
    if (close == kNpos) break;
    parse_basic_block(page.substr(gt + 1, close - gt - 1), page.substr(open, gt - open), variant,
                      settings, result, keys);
    pos = close + kArticleEnd.size();
  }
  result.log.push_back(
      "[RH FB-mbasic] After <article> pass: " + std::to_string(result.posts.size()) + " posts");

  if (result.posts.size() < 2) {
    // A data-ft attribute counts only on the <div> whose opening tag holds it, and the walk
    // always resumes past the attribute, so markup such as a closed <div> before some other
    // element's data-ft can neither send it back nor hold it in place. One cursor serves both
    // the walk and the look for the next attribute after a tag, since the walk resumes past
    // a block, where that look already stopped.
    ForwardCursor data_ft(page, "data-ft=\"");
    ForwardCursor div_end(page, "</div>");
    ForwardCursor tag_end(page, ">");
    static const Needle kDiv("<div");
    constexpr std::size_t kSkip = 10;
    std::size_t last_div = kNpos;
    std::size_t last_div_tag_end = kNpos;
    pos = 0;
    while (!full()) {
      const std::size_t at = data_ft.find(pos);
      if (at == kNpos) break;
      const std::size_t back =
          ceil_char_boundary(page, at > kDataFtLookBack ? at - kDataFtLookBack : 0);
      const std::size_t div = kDiv.rfind_in(page, back, at);
      if (div == kNpos) {
        pos = at + kSkip;
        continue;
      }
      if (div != last_div) {
        last_div = div;
        last_div_tag_end = tag_end.find(div);
      }
      if (last_div_tag_end == kNpos) break;
      if (last_div_tag_end < at) {  // the attribute belongs to a later element
        pos = at + kSkip;
        continue;
      }
      const std::size_t body = last_div_tag_end + 1;
      const std::size_t close = div_end.find(body);
      const std::size_t next = data_ft.find(body);
      if (close == kNpos || close - last_div_tag_end > kDataFtMaxBlock ||
          (next != kNpos && next < close)) {
        pos = at + kSkip;
        continue;
      }
      parse_basic_block(page.substr(body, close - body),
                        page.substr(last_div, last_div_tag_end + 1 - last_div), variant, settings,
                        result, keys);
      pos = close + 6;
    }
    result.log.push_back(
        "[RH FB-mbasic] After data-ft pass: " + std::to_string(result.posts.size()) + " posts");
  }

  for (std::size_t i = 0; i < result.posts.size(); ++i)
    result.posts[i]["id"] = "fb-" + std::string(variant) + "-" + std::to_string(i);
  return result;
}

}  // namespace rh::scrape::facebook
