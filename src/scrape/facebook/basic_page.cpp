// The basic-HTML pass's page reading. Every search runs forward from where the last one
// stopped, so a page costs one walk however many blocks it holds.
#include "scrape/facebook/basic_page.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "scrape/facebook/addresses.h"
#include "scrape/text/search.h"
#include "scrape/text/text.h"
#include "scrape/text/unicode.h"

#if defined(__SSE2__)
#define RH_LABEL_SSE2 1
#include <emmintrin.h>
#endif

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
// Only "S", "s", "R" and "r" lower-case to the labels' first letters: a ">" before one of
// them is a place to look at.
bool opens_label(char c) {
  const char folded = static_cast<char>(c | 0x20);
  return folded == 's' || folded == 'r';
}

bool has_sponsored_label(std::string_view block) {
  const char* const data = block.data();
  const std::size_t n = block.size();
  std::size_t gt = 0;
  while (true) {
    // The next ">" followed by a label's first letter: sixteen places at a time, as blocks
    // hold a ">" every few bytes.
#ifdef RH_LABEL_SSE2
    const __m128i close = _mm_set1_epi8('>');
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i s_letter = _mm_set1_epi8('s');
    const __m128i r_letter = _mm_set1_epi8('r');
    while (gt + 17 <= n) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + gt));
      const __m128i next =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + gt + 1)), fold);
      const __m128i hit = _mm_and_si128(
          _mm_cmpeq_epi8(here, close),
          _mm_or_si128(_mm_cmpeq_epi8(next, s_letter), _mm_cmpeq_epi8(next, r_letter)));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (mask != 0) {
        gt += static_cast<std::size_t>(__builtin_ctz(mask));
        break;
      }
      gt += 16;
    }
#endif
    while (gt + 1 < n && !(data[gt] == '>' && opens_label(data[gt + 1]))) ++gt;
    if (gt + 1 >= n) return false;
    std::string lowered;
    std::size_t i = gt + 1;
    while (i < block.size() && lowered.size() < 16)
      append_lower_char(lowered, next_code_point(block, i));
    for (std::string_view label : kSponsoredLabels)
      if (std::string_view(lowered).substr(0, label.size()) == label) return true;
    ++gt;
  }
}

// Whether the lower-case mapping of the tag holds "sponsored" (as it does wherever it holds
// "\"is_sponsored\":true"). An ASCII tag is compared letter by letter without a copy.
bool is_sponsored_tag(std::string_view opening_tag) {
  constexpr std::string_view kWord = "sponsored";
  const bool ascii = std::all_of(opening_tag.begin(), opening_tag.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return to_lower_full(opening_tag).find(kWord) != std::string::npos;
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (std::size_t i = 0; i + kWord.size() <= opening_tag.size(); ++i) {
    std::size_t k = 0;
    while (k < kWord.size() && lower(opening_tag[i + k]) == kWord[k]) ++k;
    if (k == kWord.size()) return true;
  }
  return false;
}

// The block's text without its action footer and its trailing comment actions.
// Where each footer marker first stands in the text (npos where it does not), from one walk
// that stops only at the markers' first letters.
std::array<std::size_t, std::size(kFooterMarkers)> first_footers(std::string_view text) {
  // For each byte, the markers that start with it (a bit each).
  static const std::array<std::uint16_t, 256> kStartingWith = [] {
    std::array<std::uint16_t, 256> starting{};
    for (std::size_t k = 0; k < std::size(kFooterMarkers); ++k)
      starting[static_cast<unsigned char>(kFooterMarkers[k][0])] |=
          static_cast<std::uint16_t>(1u << k);
    return starting;
  }();
  std::array<std::size_t, std::size(kFooterMarkers)> at;
  at.fill(kNpos);
  unsigned missing = (1u << at.size()) - 1;
  for (std::size_t i = 0; i < text.size() && missing != 0; ++i) {
    unsigned candidates = kStartingWith[static_cast<unsigned char>(text[i])] & missing;
    if (candidates == 0) continue;
    const std::string_view rest = text.substr(i);
    for (; candidates != 0; candidates &= candidates - 1) {
      const auto k = static_cast<std::size_t>(__builtin_ctz(candidates));
      if (rest.starts_with(kFooterMarkers[k])) {
        at[k] = i;
        missing &= ~(1u << k);
      }
    }
  }
  return at;
}

// The text is cut in place and copied once. Each cut keeps a prefix of the text (its start
// is trimmed already), and a marker's first place in a prefix is its first place in the
// whole text when that occurrence fits in the prefix, else it has none there: the
// markers' places are found once.
std::string block_text(std::string_view block, std::string& buffer) {
  // The buffer may move while the text is written: its place is taken after.
  const std::size_t size = html_to_text_into(block, buffer);
  std::string_view text = trim_white_space_view(std::string_view(buffer.data(), size));
  const auto footers = first_footers(text);
  for (std::size_t k = 0; k < footers.size(); ++k) {
    const std::size_t at = footers[k];
    if (at != kNpos && at + kFooterMarkers[k].size() <= text.size()) {
      text = trim_white_space_view(text.substr(0, at));
    }
  }
  if (text.size() >= 51) {
    const std::size_t tail = ceil_char_boundary(text, text.size() > 80 ? text.size() - 80 : 0);
    for (std::string_view marker : kTailMarkers) {
      if (const std::size_t at = text.find(marker, tail); at != std::string::npos) {
        text = trim_white_space_view(text.substr(0, at));
        break;
      }
    }
  }
  return std::string(trim_white_space_view(text));
}

std::string decoded_attribute(std::string_view raw) {
  return replace_all(decode_html_entities(raw), "&amp;", "&");
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts)
    if (text.find(part) != std::string_view::npos) return true;
  return false;
}

// What reading a block needs from the settings and the handle, made once per page.
struct BlockReading {
  BlockReading(std::string_view variant, const ScrapeSettings& settings)
      : cdn_label(without_top_level_domain(settings.facebook_cdn_domain)),
        static_label(without_top_level_domain(settings.facebook_static_host)),
        basic_host(host_of(settings.facebook_basic_web)),
        web_host(host_of(settings.facebook_web)) {
    const std::vector<std::string> forms = handle_forms(variant);
    for (const char* tail : {"/posts/", "/photos/"})
      for (const std::string& form : forms) patterns.push_back("/" + form + tail);
    patterns.emplace_back("/story.php?story_fbid=");
    patterns.emplace_back("/permalink.php?story_fbid=");
    for (const std::string& pattern : patterns) needles.emplace_back(pattern);
  }
  BlockReading(const BlockReading&) = delete;
  BlockReading& operator=(const BlockReading&) = delete;

  std::string cdn_label;
  std::string static_label;
  std::string basic_host;
  std::string web_host;
  std::vector<std::string> patterns;  // the post links, in the order they are looked for
  std::vector<Needle> needles;        // theirs, over the strings above
  mutable std::string text_buffer;    // the blocks' text, one after the other
};

std::optional<std::string> block_image(std::string_view block, const BlockReading& reading);
std::string block_permalink(std::string_view block, std::string_view variant,
                            const ScrapeSettings& settings, const BlockReading& reading);
void read_block(std::string_view block, std::string_view opening_tag, std::string_view variant,
                const ScrapeSettings& settings, const BlockReading& reading, PagePosts& page,
                std::unordered_set<std::string>& keys);

}  // namespace

std::string post_text_key(std::string_view text) {
  std::string key;
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < text.size() && chars < kKeyChars) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {  // one character of one byte, mapped on its own
      ++i;
      if (b == ' ' || (b >= 0x09 && b <= 0x0D)) continue;  // its white space
      key.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b));
      ++chars;
      continue;
    }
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
  return block_image(block, BlockReading("", settings));
}

namespace {

std::optional<std::string> block_image(std::string_view block, const BlockReading& reading) {
  static const Needle kSrc("src=\"");
  const std::string& cdn_label = reading.cdn_label;
  const std::string& static_label = reading.static_label;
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

std::string block_permalink(std::string_view block, std::string_view variant,
                            const ScrapeSettings& settings, const BlockReading& reading) {
  static const Needle kHref("href=\"");
  const std::string& basic_host = reading.basic_host;
  const std::string& web_host = reading.web_host;
  for (const Needle& pattern : reading.needles) {
    const std::size_t at = pattern.find_in(block);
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

}  // namespace

std::string basic_block_permalink(std::string_view block, std::string_view variant,
                                  const ScrapeSettings& settings) {
  return block_permalink(block, variant, settings, BlockReading(variant, settings));
}

std::optional<std::uint64_t> basic_block_time(std::string_view text) {
  static const Needle kTimes[] = {Needle(kTimeMarkers[0]), Needle(kTimeMarkers[1])};
  for (const Needle& marker : kTimes) {
    const std::size_t at = marker.find_in(text);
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
  read_block(block, opening_tag, variant, settings, BlockReading(variant, settings), page, keys);
}

namespace {

void read_block(std::string_view block, std::string_view opening_tag, std::string_view variant,
                const ScrapeSettings& settings, const BlockReading& reading, PagePosts& page,
                std::unordered_set<std::string>& keys) {
  if (is_sponsored_tag(opening_tag) || has_sponsored_label(block)) return;
  const std::string text = block_text(block, reading.text_buffer);
  if (text.size() < kMinTextBytes || is_junk_text(text)) return;
  if (!keys.insert(post_text_key(text)).second) return;

  const std::optional<std::string> image = block_image(block, reading);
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
  post["permalink"] = block_permalink(block, variant, settings, reading);
  post["publishedAt"] = time ? post_time_text(*time) : now_iso_utc();
  post["tsUnknown"] = !time.has_value();
  page.posts.push_back(std::move(post));
}

}  // namespace

PagePosts parse_basic_page(std::string_view page, std::string_view variant,
                           const ScrapeSettings& settings) {
  PagePosts result;
  std::unordered_set<std::string> keys;
  const BlockReading reading(variant, settings);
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
    read_block(page.substr(gt + 1, close - gt - 1), page.substr(open, gt - open), variant, settings,
               reading, result, keys);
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
      read_block(page.substr(body, close - body),
                 page.substr(last_div, last_div_tag_end + 1 - last_div), variant, settings, reading,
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
