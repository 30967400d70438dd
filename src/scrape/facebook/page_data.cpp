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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RH_CANDIDATE_AVX2 1
#include <immintrin.h>
#endif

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

// For short texts such as one address, where preparing a search costs more than it saves:
// sixteen starts at a time tested for the part's first and last bytes.
bool has(std::string_view text, std::string_view part) {
  const std::size_t m = part.size();
  const std::size_t n = text.size();
  if (m == 0 || m > n) return false;
  const char* const p = text.data();
  const char first = part[0];
  const char last = part[m - 1];
  const auto rest_matches = [&](std::size_t at) {
    for (std::size_t k = 1; k + 1 < m; ++k)
      if (p[at + k] != part[k]) return false;
    return true;
  };
  const std::size_t end = n - m;  // the last start
  std::size_t at = 0;
#ifdef __SSE2__
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i lasts = _mm_set1_epi8(last);
  for (; at + 15 <= end; at += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + m - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts))));
    while (mask != 0) {
      if (rest_matches(at + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
      mask &= mask - 1;
    }
  }
#endif
  for (; at <= end; ++at)
    if (p[at] == first && p[at + m - 1] == last && rest_matches(at)) return true;
  return false;
}

bool has_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts)
    if (has(text, part)) return true;
  return false;
}

// The needles of a list of markers, prepared once.
template <std::size_t N>
struct Markers {
  std::array<Needle, N> needles;
  explicit Markers(const std::string_view (&texts)[N]) {
    for (std::size_t i = 0; i < N; ++i) needles[i] = Needle(texts[i]);
  }
  bool any_in(std::string_view text) const {
    for (const Needle& needle : needles)
      if (needle.find_in(text) != kNpos) return true;
    return false;
  }
};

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

// What a candidate's reading notes of a byte: whether it ends the candidate (or, for a
// backslash, may start an escape instead), whether lower-casing may change it, whether it
// is an "&".
constexpr unsigned char kStop = 1;
constexpr unsigned char kNeedsLowering = 2;
constexpr unsigned char kAmpersand = 4;
constexpr std::array<unsigned char, 256> kCandidateByte = [] {
  std::array<unsigned char, 256> kinds{};
  for (const char c : {'\t', '\n', '\r', ' ', '"', '\'', ')', '<', '>', '\\'})
    kinds[static_cast<unsigned char>(c)] = kStop;
  for (int c = 'A'; c <= 'Z'; ++c) kinds[c] = kNeedsLowering;
  for (int c = 0x80; c < 0x100; ++c) kinds[c] = kNeedsLowering;
  kinds['&'] = kAmpersand;
  return kinds;
}();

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
  const char* const data = lower.data();
  const std::size_t n = lower.size();
  // A size token around an "x", a profile-picture path after a "/t".
  const auto excluded_at = [&](std::size_t i) {
    if (data[i] == 'x') {
      if (i < 3 || i + 2 >= n) return false;
      const std::string_view token = lower.substr(i - 3, 6);
      for (std::string_view t : kSizeTokens)
        if (token == t) return true;
      return false;
    }
    const std::string_view rest = lower.substr(i);
    return rest.starts_with("/t39.30808-1/") || rest.starts_with("/t1.30497-1/");
  };
  std::size_t i = 0;
#ifdef __SSE2__
  // Sixteen places at a time: an "x", or a "/" before a "t".
  const __m128i x = _mm_set1_epi8('x');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i t = _mm_set1_epi8('t');
  for (; i + 17 <= n; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(here, x),
                     _mm_and_si128(_mm_cmpeq_epi8(here, slash), _mm_cmpeq_epi8(next, t)))));
    for (; mask != 0; mask &= mask - 1)
      if (excluded_at(i + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
  }
#endif
  for (; i < n; ++i) {
    if ((data[i] == 'x' || (data[i] == '/' && i + 1 < n && data[i + 1] == 't')) && excluded_at(i))
      return true;
  }
  return false;
}

// One token of page data as unescape_address_escapes reads it from a byte where a token
// starts: the byte it stands for and its length in the page. Every byte that can not stand
// inside an escape ("/", "u", "0", "2", "5", "6", "F", "f" can) starts one, and so does every
// backslash; from such a byte on, reading token by token gives what the whole unescaped
// text holds from the corresponding place, so a window is unescaped only where it is read.
struct Token {
  char byte;
  std::size_t size;
};

Token token_at(std::string_view text, std::size_t at, unsigned escapes) {
  const char c = text[at];
  if (c != '\\') return {c, 1};
  const std::size_t left = text.size() - at;
  if ((escapes & kEscapedSlash) != 0 && left >= 2 && text[at + 1] == '/') return {'/', 2};
  if (left >= 6 && text[at + 1] == 'u' && text[at + 2] == '0' && text[at + 3] == '0' &&
      text[at + 4] == '2') {
    const char last = text[at + 5];
    const char plain = (last == 'F' || last == 'f') && (escapes & kSlashCode) != 0 ? '/'
                       : last == '6' && (escapes & kAmpersandCode) != 0            ? '&'
                       : last == '5' && (escapes & kPercentCode) != 0              ? '%'
                                                                                   : '\0';
    if (plain != '\0') return {plain, 6};
  }
  return {'\\', 1};
}

// Up to `limit` unescaped bytes of the text from `at` (a token start), into `out`.
void unescape_from(std::string_view text, std::size_t at, std::size_t limit, unsigned escapes,
                   std::string& out) {
  out.clear();
  while (at < text.size() && out.size() < limit) {
    const char* run = text.data() + at;
    const std::size_t want = std::min(text.size() - at, limit - out.size());
    const void* slash = std::memchr(run, '\\', want);
    if (slash == nullptr) {
      out.append(run, want);
      return;
    }
    const auto plain = static_cast<std::size_t>(static_cast<const char*>(slash) - run);
    out.append(run, plain);
    at += plain;
    if (out.size() >= limit) return;
    const Token token = token_at(text, at, escapes);
    out.push_back(token.byte);
    at += token.size;
  }
}

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The full lower-case mapping of the text into `out`, whose storage is reused.
void assign_lower(std::string& out, std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    out = to_lower_full(text);
    return;
  }
  out.assign(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// A candidate's bytes read after its "https://": unescaped, up to its terminator or the
// 2,001st byte, noting on the way whether any needs lower-casing or is an "&".
struct CandidateRead {
  std::size_t size;  // of the candidate, "https://" included
  std::size_t at;    // where the reading stopped in the page
  unsigned marks;
  bool ended;  // at a terminator
};

// One token after the other from `at`, while the candidate has `size` bytes and room for
// more; false when a terminator ends it.
bool read_tokens(std::string_view raw, std::size_t& at, char* out, std::size_t& size,
                 unsigned& marks, std::size_t until) {
  const char* const bytes = raw.data();
  while (size <= kCandidateMaxBytes && at < until) {
    const char c = bytes[at];
    const unsigned char kind = kCandidateByte[static_cast<unsigned char>(c)];
    if ((kind & kStop) == 0) {
      marks |= kind;
      out[size++] = c;
      ++at;
      continue;
    }
    const Token token = c == '\\' ? token_at(raw, at, kAddressEscapes) : Token{c, 1};
    if (is_candidate_end(token.byte)) return false;
    marks |= kCandidateByte[static_cast<unsigned char>(token.byte)];
    out[size++] = token.byte;
    at += token.size;
  }
  return true;
}

CandidateRead read_candidate_plain(std::string_view raw, std::size_t at, char* out) {
  std::size_t size = 8;
  unsigned marks = 0;
  const bool ended = !read_tokens(raw, at, out, size, marks, raw.size());
  return {size, at, marks, ended};
}

#ifdef RH_CANDIDATE_AVX2
// The same, 32 bytes at a time: a block is copied whole (the buffer has room for it past
// the candidate's end) up to its first byte that ends the candidate or starts an escape,
// found by a lookup of each byte's two halves.
__attribute__((target("avx2"))) CandidateRead read_candidate_avx2(std::string_view raw,
                                                                  std::size_t at, char* out) {
  // Bits of the stop bytes' high halves (0, 2, 3 and 5), and for each low half the high
  // halves it makes a stop byte with: tab, newline, carriage return; space, quote, apostrophe,
  // ")"; "<", ">"; backslash.
  const __m256i low_halves = _mm256_setr_epi8(2, 0, 2, 0, 0, 0, 0, 2, 0, 3, 1, 0, 12, 1, 4, 0,  //
                                              2, 0, 2, 0, 0, 0, 0, 2, 0, 3, 1, 0, 12, 1, 4, 0);
  const __m256i high_halves = _mm256_setr_epi8(1, 0, 2, 4, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                               1, 0, 2, 4, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i before_a = _mm256_set1_epi8('A' - 1);
  const __m256i after_z = _mm256_set1_epi8('Z' + 1);
  const __m256i ampersand = _mm256_set1_epi8('&');
  const char* const bytes = raw.data();
  std::size_t size = 8;
  unsigned marks = 0;
  while (size <= kCandidateMaxBytes && at + 32 <= raw.size()) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
    const __m256i kind = _mm256_and_si256(
        _mm256_shuffle_epi8(low_halves, _mm256_and_si256(v, nibble)),
        _mm256_shuffle_epi8(high_halves, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    const auto stops =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(kind, zero)));
    std::size_t run = stops != 0 ? static_cast<std::size_t>(__builtin_ctz(stops)) : 32;
    run = std::min(run, kCandidateMaxBytes + 1 - size);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size), v);
    const std::uint32_t taken = run == 32 ? ~0u : (1u << run) - 1;
    const auto upper = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpgt_epi8(v, before_a), _mm256_cmpgt_epi8(after_z, v))));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    const auto amps =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, ampersand)));
    if (((upper | high) & taken) != 0) marks |= kNeedsLowering;
    if ((amps & taken) != 0) marks |= kAmpersand;
    size += run;
    at += run;
    if (run == 32 || size > kCandidateMaxBytes) continue;
    // A stop byte: an escape's token (mostly "\/", taken here), or the candidate's end.
    if (bytes[at] == '\\' && at + 1 < raw.size() && bytes[at + 1] == '/') {
      out[size++] = '/';
      at += 2;
      continue;
    }
    if (!read_tokens(raw, at, out, size, marks, at + 1)) return {size, at, marks, true};
  }
  const bool ended = !read_tokens(raw, at, out, size, marks, raw.size());
  return {size, at, marks, ended};
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

CandidateRead read_candidate(std::string_view raw, std::size_t at, char* out) {
#ifdef RH_CANDIDATE_AVX2
  if (has_avx2()) return read_candidate_avx2(raw, at, out);
#endif
  return read_candidate_plain(raw, at, out);
}

// Calls `accept` with each picture candidate of the window (an https address of the
// unescaped window read up to its terminator) until it returns true; the accepted candidate
// or nothing. The window is read in place: "https:" and two tokens that stand for "/" start
// a candidate, and only candidates are unescaped.
template <typename Accept>
std::optional<std::string> first_candidate(std::string_view raw, Accept accept) {
  static const Needle kHttps("https:");
  char buffer[kCandidateMaxBytes + 1 + 32];  // room for a block written past the end
  std::string unescaped;
  std::string candidate;
  std::string lower;
  std::size_t pos = 0;
  while (true) {
    const std::size_t start = kHttps.find_in(raw, pos);
    if (start == kNpos) return std::nullopt;
    // A candidate shorter than its terminator's place, or cut by the window's end, is passed
    // over; no "https://" starts inside the first eight bytes of another.
    pos = start + 1;
    std::size_t at = start + kHttps.size();
    bool slashes = true;
    for (int k = 0; k < 2 && slashes; ++k) {
      if (at >= raw.size()) {
        slashes = false;
        break;
      }
      const Token slash = token_at(raw, at, kAddressEscapes);
      slashes = slash.byte == '/';
      at += slash.size;
    }
    if (!slashes) continue;
    char* const out = buffer;
    std::memcpy(out, "https://", 8);
    const CandidateRead read = read_candidate(raw, at, out);
    at = read.at;
    const std::size_t size = read.size;
    unsigned marks = read.marks;
    const bool ended = read.ended;
    std::string_view found(out, size);
    if (ended) {
      if (size < kCandidateMinBytes) continue;  // a stub
    } else if (size <= kCandidateMaxBytes) {
      continue;  // the window ended first
    } else {
      // No terminator within 2,000 bytes: the shortest whole-character run past them (the
      // bytes of a longer character stand as they are).
      unescaped.assign(found);
      while (at < raw.size() && is_continuation_byte(raw[at])) {
        unescaped.push_back(raw[at++]);
        marks |= kNeedsLowering;
      }
      found = unescaped;
    }
    pos = at;
    // Page chrome (profile pictures, thumbnails) is most of what a window holds; its marks
    // are lower-case already, so they reject a candidate before any copy is made.
    if (is_excluded_picture(found)) continue;
    if ((marks & kAmpersand) == 0) {
      candidate.assign(found);
    } else {
      candidate = replace_all(found, "&amp;", "&");
    }
    if ((marks & kNeedsLowering) == 0) {
      if (accept(candidate, candidate)) return candidate;
      continue;
    }
    assign_lower(lower, candidate);
    if (accept(candidate, lower)) return candidate;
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
  // The longer markers end in a message marker: for each of their occurrences, the index
  // of that message occurrence, and for each message occurrence whether its text was read.
  // A text read as a message is read again only to be passed over (it or a longer copy is
  // held, or it was passed over for good), so the longer markers skip those texts.
  std::array<std::vector<std::size_t>, kTextMarkers.size()> message_of_;
  std::vector<bool> message_read_;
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
  // Pages hold thousands of other "text" keys: their places come in batches.
  constexpr std::size_t kBatch = 256;
  std::size_t found[kBatch];
  std::size_t from = 0;
  while (from < page_.size()) {
    const std::size_t count = kTail.find_many(page_, from, kNpos, found, kBatch, from);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = found[i];
      const std::size_t end = at + kTextTail.size();
      if (at < 3 || page_[at - 1] != ':' || page_[at - 2] != '"') continue;
      const char key_end = page_[at - 3];
      if (key_end == 'e') {
        if (!ends_with_at(end, kTextMarkers[0])) continue;
        const std::size_t message = occurrences_[0].size();
        occurrences_[0].push_back(end - kTextMarkers[0].size());
        for (std::size_t k = 3; k < kTextMarkers.size(); ++k) {
          if (!ends_with_at(end, kTextMarkers[k])) continue;
          occurrences_[k].push_back(end - kTextMarkers[k].size());
          message_of_[k].push_back(message);
        }
      } else if (key_end == 'y' && ends_with_at(end, kTextMarkers[1])) {
        occurrences_[1].push_back(end - kTextMarkers[1].size());
      } else if (key_end == 'n' && ends_with_at(end, kTextMarkers[2])) {
        occurrences_[2].push_back(end - kTextMarkers[2].size());
      }
    }
    if (count < kBatch) break;
  }
  message_read_.assign(occurrences_[0].size(), false);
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
  static const Markers kTitles(kTitleMarkers);
  for (const Needle& marker : kTitles.needles) {
    const std::size_t at = marker.find_in(after);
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
  static const Markers kAttachments(kAttachmentMarkers);
  std::optional<std::size_t> attachment;
  for (const Needle& marker : kAttachments.needles) {
    const std::size_t to = attachment ? *attachment + marker.size() - 1 : kNpos;
    const std::size_t found = marker.find_in(after, 0, to);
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

  static const Markers kVideos(kVideoMarkers);
  static const Needle kVideoId(kVideoIdMarker);
  const bool is_video = kVideos.any_in(video);
  std::optional<std::string> permalink;
  if (is_video) {
    if (const std::size_t id_at = kVideoId.find_in(video); id_at != kNpos) {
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
  } else if (has(*permalink, "/watch/?v=")) {
    source = "video_id";
  } else if (has(*permalink, "/posts/")) {
    source = "posts";
  } else if (has(*permalink, "/photos/")) {
    source = "photos";
  } else if (has(*permalink, "permalink.php")) {
    source = "permalink_php";
  }
  result_.log.push_back("[RH FB PERMALINK] post #" + number + " is_video=" + flag(is_video) +
                        " source=" + source + " url=" + (fallback ? "<profile>" : *permalink));
  // Most reel markers hold "eel" or "EEL": two searches rule them all out on most pages.
  static const Markers kReels(kReelMarkers);
  static const Needle kEel("eel");
  static const Needle kEelCapitals("EEL");
  const bool eel = kEel.find_in(after) != kNpos || kEelCapitals.find_in(after) != kNpos;
  std::string hits = "[";
  for (std::size_t i = 0; i < std::size(kReelMarkers); ++i) {
    const std::string_view marker = kReelMarkers[i];
    if (!eel && (has(marker, "eel") || has(marker, "EEL"))) continue;
    if (kReels.needles[i].find_in(after) == kNpos) continue;
    if (hits.size() > 1) hits += ", ";
    hits += debug_quoted(marker);
  }
  hits += "]";
  result_.log.push_back("[RH FB REEL PROBE] post #" + number + " is_video=" + flag(is_video) +
                        " hits=" + hits + " body_preview=" + debug_quoted(first_chars(text, 60)));

  std::string body = text;
  if (title && !title->empty() && !has(text, *title) && !has(*title, text)) body += "\n\n" + *title;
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
    for (std::size_t i = 0; i < occurrences_[k].size(); ++i) {
      const std::size_t marker_at = occurrences_[k][i];
      if (marker_at < resume) continue;
      resume = marker_at + marker_size;
      if (k == 0) {
        message_read_[i] = true;
      } else if (k >= 3 && message_read_[message_of_[k][i]]) {
        continue;
      }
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
    if (!network) return false;
    const bool picture = has_any(lower, {"safe_image.php", "/safe_image"}) ||
                         has(lower, settings.facebook_lookaside_host) ||
                         has_picture_extension(lower);
    return picture && !is_excluded_picture(lower) && !has(lower, "/emoji.php") &&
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
    if (!external) return false;
    const bool picture = has_picture_extension(lower) || has(lower, "safe_image.php");
    return picture && !is_excluded_picture(lower) &&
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
  // The link markers start with a quote and hold none of the bytes the escapes stand for,
  // so they stand in the page as in its unescaped text, in the same order; only what is
  // read after them is unescaped.
  static const Needle kWebLink(kWebLinkMarker);
  static const Needle kUrl(kUrlMarker);
  static const Needle kUrlWithScheme(kUrlWithSchemeMarker);
  std::string value;
  if (const std::size_t web = kWebLink.find_in(raw_after); web != kNpos) {
    unescape_from(raw_after, web, kWebLinkBytes + 1, kLinkEscapes, value);
    const std::string_view block = window(value, 0, kWebLinkBytes);
    if (const std::size_t url = kUrl.find_in(block); url != kNpos) {
      if (auto link = link_from_value(block.substr(url + kUrlMarker.size()), settings)) return link;
    }
  }
  // A value is read to at most 800 bytes (the character there may take 4 more), and never
  // past a quote: no escape holds one, so the first quote of the page after the marker ends
  // what is unescaped (it is copied too, as the byte the reading stops at).
  constexpr std::size_t kValueReach = kLinkValueBytes + 8;
  for (std::size_t at = kUrlWithScheme.find_in(raw_after); at != kNpos;
       at = kUrlWithScheme.find_in(raw_after, at + 1)) {
    const std::size_t start = at + kUrlMarker.size();
    const std::size_t reach = std::min(raw_after.size() - start, kValueReach * 6);
    const void* quote = std::memchr(raw_after.data() + start, '"', reach);
    const std::size_t stop =
        quote == nullptr
            ? start + reach
            : static_cast<std::size_t>(static_cast<const char*>(quote) - raw_after.data()) + 1;
    unescape_from(raw_after.substr(0, stop), start, kValueReach, kLinkEscapes, value);
    if (auto link = link_from_value(value, settings)) return link;
  }
  const std::string redirector = settings.facebook_redirector_host + "/l.php?u=";
  // What follows the redirector's last byte an escape may stand for stands in the page as it
  // is: without it there the unescaped text has no redirector link either.
  const std::size_t plain_from = redirector.find_last_of("/&%") + 1;
  if (plain_from < redirector.size() &&
      find(raw_after, std::string_view(redirector).substr(plain_from)) == kNpos)
    return std::nullopt;
  const std::string cleaned = unescape_address_escapes(raw_after, kLinkEscapes);
  const std::string_view after = cleaned;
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
  static const Needle kAnchors[] = {Needle(kCreationStoryMarker), Needle(kTimestampSectionMarker)};
  static const Needle kUrl(kUrlMarker);
  for (const Needle& anchor : kAnchors) {
    const std::size_t at = anchor.find_in(after);
    if (at == kNpos) continue;
    const std::string_view story = window(after, at, at + kStoryWindowBytes);
    for (std::size_t url = kUrl.find_in(story); url != kNpos; url = kUrl.find_in(story, url + 1)) {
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
