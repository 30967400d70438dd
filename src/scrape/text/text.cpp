// Text helpers of the scrapers: character references, RSS pieces, HTML to text, meta tags
// and JSON string bodies.
#include "scrape/text/text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "scrape/text/unicode.h"

#if defined(__SSE2__)
#define RH_TEXT_SSE2 1
#include <emmintrin.h>
#endif

namespace rh::scrape {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits only (no sign), in the given base, at most U+10FFFF; nothing otherwise.
std::optional<char32_t> parse_code(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    const int d = hex_value(c);
    if (d < 0 || d >= base) return std::nullopt;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    if (value > 0x10FFFF) return std::nullopt;  // checked per digit: never overflows
  }
  return static_cast<char32_t>(value);
}

bool is_scalar(char32_t c) {
  return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

constexpr std::size_t kMaxReferenceChars = 12;  // characters collected after "&" for ";"

// Writes the UTF-8 form of a scalar value (at most 4 bytes) and returns its length.
std::size_t put_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

constexpr char32_t kNoReference = 0xFFFFFFFF;

// The character a reference name (what stands between "&" and ";") stands for, or
// kNoReference when it is not one we decode. Its UTF-8 form is never longer than "&name;".
char32_t reference_code(std::string_view name) {
  switch (name.size()) {
    case 2:
      if (name == "lt") return '<';
      if (name == "gt") return '>';
      break;
    case 3:
      if (name == "amp") return '&';
      break;
    case 4:
      if (name == "quot") return '"';
      if (name == "apos") return '\'';
      if (name == "nbsp") return ' ';
      break;
    default:
      break;
  }
  if (name.size() < 2 || name[0] != '#') return kNoReference;
  std::optional<char32_t> code;
  if (name[1] == 'x' || name[1] == 'X') {
    code = parse_code(name.substr(2), 16);
  } else {
    code = parse_code(name.substr(1), 10);
  }
  if (!code || !is_scalar(*code)) return kNoReference;
  return *code;
}

// The first `c` at or after `from`, or `n`: up to 32 bytes looked at in place (two blocks,
// the second one ending at the text's end when it is that short), which is where short
// texts and near hits end; memchr for the rest.
std::size_t find_byte(const char* data, std::size_t from, std::size_t n, char c) {
  if (from >= n) return n;
#ifdef RH_TEXT_SSE2
  if (n - from >= 16) {
    const __m128i target = _mm_set1_epi8(c);
    const auto block = [&](std::size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, target)));
    };
    if (const unsigned mask = block(from); mask != 0) {
      return from + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    from += 16;
    if (n - from <= 16) {
      const std::size_t at = n - 16;  // overlaps the block before, which has no hit
      const unsigned mask = block(at);
      return mask != 0 ? at + static_cast<std::size_t>(__builtin_ctz(mask)) : n;
    }
  } else {
    for (; from < n; ++from) {
      if (data[from] == c) return from;
    }
    return n;
  }
#endif
  const void* hit = std::memchr(data + from, c, n - from);
  return hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : n;
}

// Decodes the references of `s` from byte `from` on, in place: a reference is never
// shorter than the text it stands for, so the write position never passes the read one.
void decode_entities_in_place(std::string& s, std::size_t from) {
  char* d = s.data();
  const std::size_t n = s.size();
  const std::string_view view(d, n);
  std::size_t r = from;
  std::size_t w = from;
  const auto keep = [&](std::size_t begin, std::size_t end) {
    if (w != begin) std::memmove(d + w, d + begin, end - begin);
    w += end - begin;
  };
  while (r < n) {
    const std::size_t amp = find_byte(d, r, n, '&');
    keep(r, amp);
    if (amp == n) break;
    // Collect up to 12 characters after "&" until ";".
    std::size_t pos = amp + 1;
    std::size_t collected = 0;
    bool closed = false;
    while (pos < n && collected < kMaxReferenceChars) {
      if (static_cast<unsigned char>(d[pos]) < 0x80) {
        if (d[pos] == ';') {
          closed = true;
          break;
        }
        ++pos;
      } else {
        next_code_point(view, pos);  // a longer character is never ";"
      }
      ++collected;
    }
    if (!closed) {
      keep(amp, pos);
      r = pos;
      continue;
    }
    // The name is read whole before its character is written over the text before it.
    if (const char32_t c = reference_code(view.substr(amp + 1, pos - amp - 1)); c != kNoReference) {
      w += put_utf8(c, d + w);
    } else {
      keep(amp, pos + 1);
    }
    r = pos + 1;
  }
  s.resize(w);
}

}  // namespace

std::string decode_html_entities(std::string_view text) {
  std::string out(text);
  const std::size_t amp = find_byte(text.data(), 0, text.size(), '&');
  if (amp != text.size()) decode_entities_in_place(out, amp);
  return out;
}

namespace {

// Whether the `n` bytes at `a` and `b` are the same, for the few bytes of a tag name.
[[gnu::always_inline]] inline bool same_bytes(const char* a, const char* b, std::size_t n) {
  const auto word = [](const char* p, auto bytes) {
    decltype(bytes) v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  if (n >= 8) {  // whole words, the last one overlapping the one before
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
      if (word(a + k, std::uint64_t{}) != word(b + k, std::uint64_t{})) return false;
    }
    return k == n || word(a + n - 8, std::uint64_t{}) == word(b + n - 8, std::uint64_t{});
  }
  if (n >= 4) {
    return word(a, std::uint32_t{}) == word(b, std::uint32_t{}) &&
           word(a + n - 4, std::uint32_t{}) == word(b + n - 4, std::uint32_t{});
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// The first "<tag>" (or "</tag>" when `kClosing`) at or after `from`. Candidate starts are
// those with "<" there and ">" where the marker ends, 16 tested at once (the last block
// overlapping the one before it), so the scan stops only at tags of the marker's length.
template <bool kClosing>
std::size_t find_tag(std::string_view text, std::string_view tag, std::size_t from) {
  constexpr std::size_t kNameAt = kClosing ? 2 : 1;
  const std::size_t m = tag.size() + kNameAt + 1;  // the marker's length
  if (from > text.size() || text.size() - from < m) return std::string_view::npos;
  const std::size_t last = text.size() - m;  // the last start a match may have
  const char* const base = text.data();
  const auto matches = [&](std::size_t at) {
    return (!kClosing || base[at + 1] == '/') &&
           same_bytes(base + at + kNameAt, tag.data(), tag.size());
  };
#ifdef RH_TEXT_SSE2
  if (last >= 15) {  // at least 16 starts in all
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    // Starts of the 16 from `at` where "<" stands and ">" ends the marker.
    const auto block = [&](std::size_t at) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + m - 1));
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, lt), _mm_cmpeq_epi8(b, gt))));
    };
    while (from <= last) {
      // Two blocks at a time while they fit, then one ending at the last start.
      const bool two = last - from >= 31;
      const std::size_t at = two ? from : std::min(from, last - 15);
      unsigned mask = two ? block(at) | block(at + 16) << 16 : block(at);
      mask &= ~0u << (from - at);  // starts before `from` are done
      while (mask != 0) {
        const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(mask));
        if (matches(start)) return start;
        mask &= mask - 1;
      }
      from = at + (two ? 32 : 16);
    }
    return std::string_view::npos;
  }
#endif
  for (; from <= last; ++from) {
    if (base[from] == '<' && base[from + m - 1] == '>' && matches(from)) return from;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> extract_tag_text(std::string_view text, std::string_view tag) {
  const auto found = find_tag_text(text, tag);
  if (!found) return std::nullopt;
  return decode_html_entities(*found);
}

std::optional<std::string_view> find_tag_text(std::string_view text, std::string_view tag) {
  const std::size_t start = find_tag<false>(text, tag, 0);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t body = start + tag.size() + 2;
  const std::size_t end = find_tag<true>(text, tag, body);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(body, end - body);
}

std::string strip_cdata(std::string_view text) {
  constexpr std::string_view kOpen = "<![CDATA[";
  constexpr std::string_view kClose = "]]>";
  const std::string_view t = trim_white_space_view(text);
  if (t.size() >= kOpen.size() + kClose.size() && starts_with(t, kOpen) &&
      t.substr(t.size() - kClose.size()) == kClose) {
    return std::string(
        trim_white_space_view(t.substr(kOpen.size(), t.size() - kOpen.size() - kClose.size())));
  }
  return std::string(t);
}

std::optional<std::string> find_itunes_image(std::string_view text) {
  const std::size_t tag = text.find("<itunes:image");
  if (tag == std::string_view::npos) return std::nullopt;
  constexpr std::string_view kHref = "href=\"";
  const std::size_t href = text.find(kHref, tag);
  if (href == std::string_view::npos) return std::nullopt;
  const std::size_t start = href + kHref.size();
  const std::size_t end = text.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view value = text.substr(start, end - start);
  if (!starts_with(value, "http")) return std::nullopt;
  return decode_html_entities(value);
}

std::optional<std::string> feed_image_url(std::optional<std::string> first, std::string_view text) {
  if (first) return first;
  constexpr std::string_view kImage = "<image>";
  const std::size_t image = text.find(kImage);
  if (image == std::string_view::npos) return std::nullopt;
  const auto url = extract_tag_text(text.substr(image + kImage.size()), "url");
  if (!url) return std::nullopt;
  std::string trimmed = trim_white_space(*url);
  if (!starts_with(trimmed, "http")) return std::nullopt;
  return trimmed;
}

namespace {

// Byte classes of the collapsing pass of html_to_text.
enum ByteClass : unsigned char { kPlain, kSpace, kTagOpen, kAmpersand, kWide };

constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) {
    if (b >= 0x80) {
      table[b] = kWide;
    } else if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
      table[b] = kSpace;
    } else if (b == '<') {
      table[b] = kTagOpen;
    } else if (b == '&') {
      table[b] = kAmpersand;
    } else {
      table[b] = kPlain;
    }
  }
  return table;
}();

// A byte that the collapsing pass copies as it is, so that a reference window in the page
// reads the same as in the collapsed text: ASCII, no white space, no "<" ("&" and ";"
// included).
bool is_name_byte(unsigned char b) {
  return b < 0x80 && kByteClass[b] != kSpace && kByteClass[b] != kTagOpen;
}

// Unicode White_Space above ASCII (the tests hold it to ICU's property for every code point).
bool is_wide_white_space(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The length of the well-formed UTF-8 sequence that starts with the byte >= 0x80 at `p`
// (`avail` bytes on), with its code point in `c`; 0 when it is ill-formed. Accepts exactly
// what next_code_point decodes without U+FFFD.
std::size_t well_formed_at(const unsigned char* p, std::size_t avail, char32_t& c) {
  const unsigned b0 = p[0];
  const auto cont = [&](std::size_t k) { return (p[k] & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (avail < 2 || !cont(1)) return 0;
    c = ((b0 & 0x1F) << 6) | (p[1] & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (avail < 3) return 0;
    const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
    const unsigned hi = b0 == 0xED ? 0x9F : 0xBF;  // no surrogates
    if (p[1] < lo || p[1] > hi || !cont(2)) return 0;
    c = ((b0 & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3F);
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (avail < 4) return 0;
    const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;  // no overlong forms
    const unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    if (p[1] < lo || p[1] > hi || !cont(2) || !cont(3)) return 0;
    c = ((b0 & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3F);
    return 4;
  }
  return 0;
}

// Whether the reference window of the "&" at `amp` of the collapsed text `done` (up to 12
// characters until ";") ends at or before the text's end, so that the decoding scan would
// look for its next "&" no earlier. The byte after `done` is an "&", which no longer
// character runs into, and 16 bytes from `amp` + 1 may be read (the output has room).
bool window_ends_within(std::string_view done, std::size_t amp) {
  const std::size_t from = amp + 1;
#ifdef RH_TEXT_SSE2
  {
    // When the window's bytes are ASCII, each is a character.
    const std::size_t limit = std::min(done.size() - from, kMaxReferenceChars);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(done.data() + from));
    const unsigned inside = (1u << limit) - 1;
    if ((static_cast<unsigned>(_mm_movemask_epi8(v)) & inside) == 0) {
      const auto semis =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(';'))));
      return (semis & inside) != 0 || limit == kMaxReferenceChars;
    }
  }
#endif
  std::size_t pos = from;
  std::size_t collected = 0;
  while (pos < done.size() && collected < kMaxReferenceChars) {
    if (static_cast<unsigned char>(done[pos]) < 0x80) {
      if (done[pos] == ';') return true;
      ++pos;
    } else {
      next_code_point(done, pos);
    }
    ++collected;
  }
  return collected == kMaxReferenceChars;
}

#ifdef RH_TEXT_SSE2
constexpr std::size_t kChunk = 64;

// What the collapsing pass of html_to_text needs to know of 64 bytes of the page, one bit a
// byte.
struct ChunkMasks {
  // The bytes it has to look at: white space, controls, "<", "&" and wide bytes, but for
  // what comes through unchanged anyway:
  // - a two-byte character led by 0xC3 to 0xDF, which is never white space (0xC2 leads the
  //   ones that are), unless its second byte is past the chunk;
  // - a three-byte character that is never white space: led by 0xE4 to 0xEC, 0xEE or 0xEF,
  //   by 0xE2 with a second byte from 0x82 (past U+207F) or by 0xE3 with one from 0x81
  //   (past U+303F), unless its last byte is past the chunk;
  // - a lone " " after a byte that comes through unchanged (or ends a reference) and before
  //   one that does too or an "&".
  std::uint64_t stops = 0;
  std::uint64_t closes = 0;  // ">"
  std::uint64_t blanks = 0;  // ASCII white space
};

// The masks of the 64 bytes at `p`; the two bytes after them are read too.
ChunkMasks chunk_masks(const char* p) {
  const __m128i below_bang = _mm_set1_epi8('!');  // signed: wide bytes are below it too
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i space = _mm_set1_epi8(' ');
  std::uint64_t flagged = 0;
  std::uint64_t spaces = 0;
  std::uint64_t next_breaks = 0;
  std::uint64_t pairs = 0;
  std::uint64_t triples = 0;
  ChunkMasks out;
  for (unsigned k = 0; k < kChunk / 16; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 2));
    const auto bits = [k](__m128i m) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * k);
    };
    // Signed comparisons: 0xC3..0xDF are -61..-33, continuation bytes 0x80..0xBF below -64.
    const __m128i lead2 =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-62)), _mm_cmplt_epi8(v, _mm_set1_epi8(-32)));
    const __m128i next_continues = _mm_cmplt_epi8(next, _mm_set1_epi8(-64));
    pairs |= bits(_mm_and_si128(lead2, next_continues));
    // 0xE4..0xEC are -28..-20, 0xEE and 0xEF -18 and -17; 0x81 and 0x82 are -127 and -126.
    const __m128i lead3 = _mm_or_si128(
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-29)), _mm_cmplt_epi8(v, _mm_set1_epi8(-19))),
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-19)),
                      _mm_cmplt_epi8(v, _mm_set1_epi8(-16))));
    const __m128i lead3_checked =
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(-30)),  // 0xE2
                                   _mm_cmpgt_epi8(next, _mm_set1_epi8(-127))),
                     _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(-29)),  // 0xE3
                                   _mm_cmpgt_epi8(next, _mm_set1_epi8(-128))));
    triples |= bits(_mm_and_si128(_mm_and_si128(_mm_or_si128(lead3, lead3_checked), next_continues),
                                  _mm_cmplt_epi8(after, _mm_set1_epi8(-64))));
    flagged |= bits(_mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, below_bang), _mm_cmpeq_epi8(v, lt)),
                                 _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
    next_breaks |= bits(_mm_or_si128(_mm_cmplt_epi8(next, below_bang), _mm_cmpeq_epi8(next, lt)));
    spaces |= bits(_mm_cmpeq_epi8(v, space));
    out.closes |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
    out.blanks |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, space),
                                    _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x08)),
                                                  _mm_cmplt_epi8(v, _mm_set1_epi8(0x0E)))));
  }
  pairs &= ~(std::uint64_t{1} << 63);
  triples &= ~(std::uint64_t{3} << 62);
  flagged &= ~(pairs | pairs << 1 | triples | triples << 1 | triples << 2);
  next_breaks &= ~(pairs >> 1 | triples >> 1);
  const std::uint64_t lone_spaces = spaces & ~next_breaks & ~(flagged << 1) & ~std::uint64_t{1};
  out.stops = flagged & ~lone_spaces;
  return out;
}
#endif

// The end of the name of the reference whose "&" is just before `name` in the page: the
// first byte among the next 12 that is ";" or not a name byte, else the 12 bytes' end (or
// the page's).
std::size_t name_end(const char* data, std::size_t name, std::size_t n) {
  const std::size_t limit = std::min(n, name + kMaxReferenceChars);
  std::size_t j = name;
#ifdef RH_TEXT_SSE2
  if (name + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + name));
    const __m128i stop = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8('!')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
        _mm_cmpeq_epi8(v, _mm_set1_epi8(';')));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(stop)) & ((1u << kMaxReferenceChars) - 1);
    if (mask == 0) return limit;
    j = name + static_cast<std::size_t>(__builtin_ctz(mask));  // controls are name bytes: go on
  }
#endif
  while (j < limit && data[j] != ';' && is_name_byte(static_cast<unsigned char>(data[j]))) ++j;
  return j;
}

// Copies `len` bytes (at most 16) where 16 may be read at `from` (`avail` bytes on) and
// written at `to`.
void copy_short(char* to, const char* from, std::size_t len, std::size_t avail) {
  if (avail >= 16) {
    std::memcpy(to, from, 16);
  } else {
    std::memcpy(to, from, len);
  }
}

}  // namespace

// One pass over the page into one buffer: tags become a space, runs of white space one
// space, none at either end, and the references of the result are decoded on the way. It
// gives what collapsing the whole page and then decoding the result would: a reference's
// window (up to 12 characters after "&" until ";") is read from the page whenever its
// bytes come through unchanged, which is whenever it names a reference; a window that
// meets white space, a tag or a wide character names none, and the collapsed text only
// tells where it ends (an "&" inside it starts no reference).
std::string html_to_text(std::string_view text) {
  std::string out;
  out.resize(html_to_text_into(text, out));
  return out;
}

std::size_t html_to_text_into(std::string_view text, std::string& out) {
  constexpr std::size_t kBlock = 16;
  constexpr std::size_t kNone = std::string_view::npos;
  const char* const data = text.data();
  const std::size_t n = text.size();
  // Room for every byte read plus one block written ahead; only a lone invalid byte (three
  // bytes of U+FFFD) writes more than it reads.
  if (out.size() < n + kBlock) out.resize(n + kBlock);
  char* d = out.data();
  std::size_t i = 0;
  std::size_t w = 0;
  bool last_space = true;       // nothing written yet: leading white space is dropped
  std::size_t pending = kNone;  // an "&" of the output whose window the collapsed text decides
  // The masks of the chunk [base, chunk_end) of the page, while the pass is in one.
  std::size_t base = 0;
  std::size_t chunk_end = 0;
  [[maybe_unused]] std::uint64_t stops = 0;  // read by the SSE2 pass only
  std::uint64_t closes = 0;
  std::uint64_t blanks = 0;
  const auto find_close = [&](std::size_t from) {
    if (from < chunk_end) {
      if (const std::uint64_t ahead = closes >> (from - base); ahead != 0) {
        return from + static_cast<std::size_t>(__builtin_ctzll(ahead));
      }
      from = chunk_end;
    }
    return find_byte(data, from, n, '>');
  };
  const auto skip_blanks = [&](std::size_t from) {
    if (from < chunk_end) {
      const std::uint64_t ahead = ~blanks >> (from - base);
      if (ahead == 0) return chunk_end;  // the chunk's end: the caller looks again
      return from + static_cast<std::size_t>(__builtin_ctzll(ahead));
    }
    return from + 1;
  };
  while (i < n) {
    // The bytes that come through unchanged, up to the next one that needs a look.
    const std::size_t start = i;
#ifdef RH_TEXT_SSE2
    if (i >= chunk_end && i + kChunk + kBlock <= n) {
      const ChunkMasks masks = chunk_masks(data + i);
      base = i;
      chunk_end = i + kChunk;
      stops = masks.stops;
      closes = masks.closes;
      blanks = masks.blanks;
    }
    if (i < chunk_end) {
      const std::uint64_t ahead = stops >> (i - base);
      const std::size_t run =
          ahead != 0 ? static_cast<std::size_t>(__builtin_ctzll(ahead)) : chunk_end - i;
      // Whole blocks, written ahead of the run's end: the page has a block past the chunk.
      for (std::size_t o = 0; o < run; o += kBlock) std::memcpy(d + w + o, data + i + o, kBlock);
      i += run;
      w += run;
      if (i == chunk_end) {
        if (run != 0) last_space = false;
        continue;
      }
    } else
#endif
    {
      while (i < n && kByteClass[static_cast<unsigned char>(data[i])] == kPlain) d[w++] = data[i++];
      if (i == n) {
        if (i != start) last_space = false;
        break;
      }
    }
    // A lone space copied last is followed by a byte copied as it is or by an "&", and
    // neither asks whether the text ends in a space.
    if (i != start) last_space = false;
    const auto b = static_cast<unsigned char>(data[i]);
    if (b == '<' || b == ' ' || (b >= 0x09 && b <= 0x0D)) {
      // One space for the whole run of white space and tags. Everything inside a tag is
      // dropped; no byte of a longer character is ">".
      d[w] = ' ';
      w += last_space ? 0 : 1;
      last_space = true;
      while (i < n) {
        const unsigned char kind = kByteClass[static_cast<unsigned char>(data[i])];
        if (kind == kTagOpen) {
          const std::size_t close = find_close(i + 1);
          i = close < n ? close + 1 : n;
        } else if (kind == kSpace) {
          i = skip_blanks(i);
        } else {
          break;
        }
      }
    } else if (b == '&') {
      last_space = false;
      if (pending != kNone) {
        if (!window_ends_within(std::string_view(d, w), pending)) {
          d[w++] = data[i++];  // inside the window of an earlier "&": an ordinary character
          continue;
        }
        pending = kNone;
      }
      const std::size_t name = i + 1;
      const std::size_t end = name_end(data, name, n);
      if (end < n && data[end] == ';' && end - name < kMaxReferenceChars) {
        const char32_t c = reference_code(std::string_view(data + name, end - name));
        if (c != kNoReference) {
          w += put_utf8(c, d + w);
        } else {
          copy_short(d + w, data + i, end + 1 - i, n - i);
          w += end + 1 - i;
        }
        i = end + 1;
      } else if (end == std::min(n, name + kMaxReferenceChars)) {
        // Twelve name bytes without ";", or the page's end: no reference, and the decoding
        // goes on after them.
        copy_short(d + w, data + i, end - i, n - i);
        w += end - i;
        i = end;
      } else {
        pending = w;
        d[w++] = data[i++];
      }
    } else if (b >= 0x80) {
      do {
        char32_t c = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(data + i);
        const std::size_t len = well_formed_at(p, n - i, c);
        if (len == 0) {
          const std::size_t bad = i;
          std::size_t after = i;
          next_code_point(text, after);
          i = after;
          last_space = false;
          if (i - bad == 1) {
            // An invalid byte never reaches the output as is: U+FFFD, three bytes for one.
            const std::size_t need = w + 3 + (n - i) + kBlock;
            if (need > out.size()) {
              out.resize(std::max(need, out.size() * 2));
              d = out.data();
            }
            std::memcpy(d + w, "\xEF\xBF\xBD", 3);
            w += 3;
          } else {
            std::memcpy(d + w, data + bad, i - bad);
            w += i - bad;
          }
        } else if ((p[0] == 0xC2 || (p[0] >= 0xE1 && p[0] <= 0xE3)) && is_wide_white_space(c)) {
          d[w] = ' ';
          w += last_space ? 0 : 1;
          last_space = true;
          i += len;
        } else {
          if (n - i >= 4) {
            std::memcpy(d + w, p, 4);
          } else {
            std::memcpy(d + w, p, len);
          }
          w += len;
          last_space = false;
          i += len;
        }
      } while (i < n && static_cast<unsigned char>(data[i]) >= 0x80);
    } else {  // a control character, copied like any other
      d[w++] = data[i++];
      last_space = false;
    }
  }
  if (last_space && w > 0) --w;
  return w;
}

}  // namespace rh::scrape

namespace rh::scrape {
namespace {

using Wide = __int128;

// Splits at runs of Unicode white space.
// The first `N` tokens of the text split at runs of Unicode white space (fewer when it
// has fewer), without allocating: a date needs six at most.
template <std::size_t N>
struct Tokens {
  std::array<std::string_view, N> items;  // the first `count` are set
  std::size_t count = 0;
};

// The tokens of an ASCII text of at most 64 bytes, read off a mask of its white space;
// false (and nothing taken) for any other text.
template <std::size_t N>
bool first_ascii_tokens(std::string_view text, Tokens<N>& out) {
  const std::size_t n = text.size();
  if (n > 64) return false;
  std::uint64_t blank = 0;
  std::uint64_t high = 0;
  std::size_t k = 0;
#ifdef RH_TEXT_SSE2
  if (n >= 16) {
    // Blocks of 16 inside the text, the last one ending at its end (overlapping the one
    // before it).
    const auto add = [&](std::size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                         _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x08)),
                                                       _mm_cmplt_epi8(v, _mm_set1_epi8(0x0E))));
      blank |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(space))) << at;
      high |= static_cast<unsigned>(_mm_movemask_epi8(v));
    };
    for (; k + 16 <= n; k += 16) add(k);
    if (k < n) add(n - 16);
    k = n;
  }
#endif
  for (; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[k]);
    high |= b & 0x80;
    const bool space = b == ' ' || static_cast<unsigned>(b - 0x09) <= 0x0D - 0x09;
    blank |= std::uint64_t{space} << k;
  }
  if (high != 0) return false;
  const std::uint64_t word = ~blank & (n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1);
  std::uint64_t starts = word & ~(word << 1);  // first bytes of tokens
  std::uint64_t ends = word & ~(word >> 1);    // last bytes of tokens
  while (starts != 0 && out.count < N) {
    const auto start = static_cast<std::size_t>(__builtin_ctzll(starts));
    const auto end = static_cast<std::size_t>(__builtin_ctzll(ends)) + 1;
    out.items[out.count++] = std::string_view(text.data() + start, end - start);
    starts &= starts - 1;
    ends &= ends - 1;
  }
  return true;
}

template <std::size_t N>
Tokens<N> first_tokens(std::string_view text) {
  Tokens<N> out;
  if (first_ascii_tokens(text, out)) return out;
  std::size_t i = 0;
  std::size_t token_start = std::string_view::npos;
  while (i < text.size() && out.count < N) {
    const std::size_t start = i;
    const auto b = static_cast<unsigned char>(text[i]);
    bool space = false;
    if (b < 0x80) {
      space = b == ' ' || (b >= 0x09 && b <= 0x0D);
      ++i;
    } else {
      space = is_white_space(next_code_point(text, i));
    }
    if (space) {
      if (token_start != std::string_view::npos) {
        out.items[out.count++] = text.substr(token_start, start - token_start);
        token_start = std::string_view::npos;
      }
    } else if (token_start == std::string_view::npos) {
      token_start = start;
    }
  }
  if (token_start != std::string_view::npos && out.count < N) {
    out.items[out.count++] = text.substr(token_start, i - token_start);
  }
  return out;
}

// The digits of a decimal integer of 19 digits or more (`negative` for the sign before
// them), into `out` when it fits 64 bits.
[[gnu::noinline]] bool parse_long_int64(std::string_view s, bool negative, std::int64_t& out) {
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // |INT64_MIN|
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (kLimit - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  if (!negative && magnitude == kLimit) return false;
  if (negative) {
    out = magnitude == kLimit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  } else {
    out = static_cast<std::int64_t>(magnitude);
  }
  return true;
}

// A decimal integer with an optional sign that fits 64 bits, into `out`; false otherwise.
// (A flag and a value rather than an optional: the caller reads both from registers.)
[[gnu::always_inline]] inline bool parse_int64(std::string_view s, std::int64_t& out) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  if (s.size() > 18) return parse_long_int64(s, negative, out);
  std::int64_t value = 0;  // fewer than 19 digits never pass 64 bits
  for (const char c : s) {
    const auto d = static_cast<unsigned>(c - '0');
    if (d > 9) return false;
    value = value * 10 + static_cast<std::int64_t>(d);
  }
  out = negative ? -value : value;
  return true;
}

// The month (1 to 12) of its English three-letter name in any case, or 0.
int parse_month(std::string_view token) {
  // The three letters in lower case, one byte each of a number.
  constexpr auto key = [](const char* m) {
    return static_cast<std::uint32_t>(m[0]) | static_cast<std::uint32_t>(m[1]) << 8 |
           static_cast<std::uint32_t>(m[2]) << 16;
  };
  static constexpr std::uint32_t kMonths[] = {key("jan"), key("feb"), key("mar"), key("apr"),
                                              key("may"), key("jun"), key("jul"), key("aug"),
                                              key("sep"), key("oct"), key("nov"), key("dec")};
  if (token.size() != 3) return 0;
  std::uint32_t lower = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const char c = token[k];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return 0;
    lower |= static_cast<std::uint32_t>(c | 0x20) << (8 * k);
  }
  for (int m = 0; m < 12; ++m) {
    if (kMonths[m] == lower) return m + 1;
  }
  return 0;
}

// Days from 0000-03-01 of a proleptic Gregorian date (months counted from March), in
// 128-bit arithmetic, where any 64-bit year and day fit, or in 64-bit arithmetic for the
// years and days that fit it.
template <typename Int>
Int days_from_march_zero(Int year, int month, Int day) {
  Int y = year;
  if (month <= 2) y -= 1;
  const Int era = (y >= 0 ? y : y - 399) / 400;
  const Int yoe = y - era * 400;                     // [0, 399]
  const int mp = month > 2 ? month - 3 : month + 9;  // [0, 11]
  const Int doy = (153 * mp + 2) / 5 + day - 1;      // day is not range-checked
  const Int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

constexpr std::int64_t kMarchZeroToEpoch = 62162035200;  // 0000-03-01 → 1970-01-01
constexpr std::int64_t kYear10000 = 253402300800;        // 10000-01-01T00:00:00Z

// epoch_seconds below for any 64-bit fields, in 128-bit arithmetic.
[[gnu::noinline]] std::optional<std::int64_t> wide_epoch_seconds(std::int64_t year, int month,
                                                                 std::int64_t day,
                                                                 std::int64_t hours,
                                                                 std::int64_t minutes,
                                                                 std::int64_t seconds, int offset) {
  const Wide total = days_from_march_zero<Wide>(year, month, day) * 86400 + Wide{hours} * 3600 +
                     Wide{minutes} * 60 + Wide{seconds} + offset - kMarchZeroToEpoch;
  if (total < 0 || total >= kYear10000) return std::nullopt;
  return static_cast<std::int64_t>(total);
}

// Seconds since 1970 of a date's fields, `offset` seconds added for its zone; nothing
// before 1970 or from the year 10000 on.
std::optional<std::int64_t> epoch_seconds(std::int64_t year, int month, std::int64_t day,
                                          std::int64_t hours, std::int64_t minutes,
                                          std::int64_t seconds, int offset) {
  // Numbers this small keep every sum and product below within 64 bits.
  constexpr std::int64_t kSmall = 1000000000;
  const auto small = [](std::int64_t v) { return v >= -kSmall && v <= kSmall; };
  if (!small(year) || !small(day) || !small(hours) || !small(minutes) || !small(seconds)) {
    return wide_epoch_seconds(year, month, day, hours, minutes, seconds, offset);
  }
  const std::int64_t total = days_from_march_zero<std::int64_t>(year, month, day) * 86400 +
                             hours * 3600 + minutes * 60 + seconds + offset - kMarchZeroToEpoch;
  if (total < 0 || total >= kYear10000) return std::nullopt;
  return total;
}

#ifdef RH_TEXT_SSE2
// The layout nearly every feed writes: a day name, its comma and fixed-width numbers.
// "A" and "a" stand for letters, "0" for digits, anything else for itself.
constexpr std::string_view kCommonDate = "Aaa, 00 Aaa 0000 00:00:00 ";

// Bits of the 16 places of kCommonDate from `at` that hold a digit, a letter or a byte
// of its own.
struct DatePlaces {
  unsigned digits = 0;
  unsigned letters = 0;
  unsigned literal = 0;
};

constexpr DatePlaces date_places(std::size_t at) {
  DatePlaces out;
  for (std::size_t k = 0; k < 16; ++k) {
    const char c = kCommonDate[at + k];
    if (c == '0') {
      out.digits |= 1u << k;
    } else if (c == 'A' || c == 'a') {
      out.letters |= 1u << k;
    } else {
      out.literal |= 1u << k;
    }
  }
  return out;
}

// Whether the 16 bytes at `p` have the digits, letters and bytes of kCommonDate from `at`.
template <std::size_t kAt>
bool has_date_places(const char* p) {
  static constexpr DatePlaces want = date_places(kAt);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i pattern =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kCommonDate.data() + kAt));
  const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
  const auto digits = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('/')), _mm_cmplt_epi8(v, _mm_set1_epi8(':')))));
  const auto letters = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
      _mm_cmpgt_epi8(lower, _mm_set1_epi8('`')), _mm_cmplt_epi8(lower, _mm_set1_epi8('{')))));
  const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, pattern)));
  return digits == want.digits && (letters & want.letters) == want.letters &&
         (same & want.literal) == want.literal;
}

// parse_rfc2822_date of a text in the common layout followed by a zone of 1 to 5 printable
// ASCII bytes ("GMT", "Z", "+0100"), read at fixed places: the same tokens, numbers and
// zone as the general reading. False, with nothing read, for any other text.
bool read_common_date(std::string_view text, std::optional<std::int64_t>& out) {
  const std::size_t n = text.size();
  if (n < kCommonDate.size() + 1 || n > kCommonDate.size() + 5) return false;
  const char* const p = text.data();
  if (!has_date_places<0>(p) || !has_date_places<10>(p + 10)) return false;
  const std::string_view zone = text.substr(kCommonDate.size());
  for (const char c : zone) {
    if (c < '!' || c > '~') return false;  // one token, no more
  }
  const auto digit = [p](std::size_t at) { return p[at] - '0'; };
  const auto two = [&](std::size_t at) { return digit(at) * 10 + digit(at + 1); };
  const int month = parse_month(text.substr(8, 3));
  if (month == 0) {
    out = std::nullopt;
    return true;
  }
  int offset = 0;
  if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
    for (std::size_t k = 1; k < 5; ++k) {
      if (zone[k] < '0' || zone[k] > '9') {
        out = std::nullopt;
        return true;
      }
    }
    offset = ((zone[1] - '0') * 10 + (zone[2] - '0')) * 3600 +
             ((zone[3] - '0') * 10 + (zone[4] - '0')) * 60;
    if (zone[0] == '+') offset = -offset;
  }
  out = epoch_seconds(two(12) * 100 + two(14), month, two(5), two(17), two(20), two(23), offset);
  return true;
}
#endif

}  // namespace

std::optional<std::int64_t> parse_rfc2822_date(std::string_view text) {
#ifdef RH_TEXT_SSE2
  if (std::optional<std::int64_t> common; read_common_date(text, common)) return common;
#endif
  const Tokens<6> found = first_tokens<6>(text);
  const auto& tokens = found.items;
  std::size_t first = 0;
  if (found.count > 0 && tokens[0].back() == ',') first = 1;
  if (found.count < first + 5) return std::nullopt;
  std::int64_t day = 0;
  std::int64_t year = 0;
  const int month = parse_month(tokens[first + 1]);
  if (!parse_int64(tokens[first], day) || month == 0 || !parse_int64(tokens[first + 2], year) ||
      year > 9999) {
    return std::nullopt;
  }

  // Hours, minutes and seconds: the text before the first colon, then between colons.
  std::array<std::string_view, 3> fields{};
  std::size_t field_count = 0;
  std::string_view time = tokens[first + 3];
  while (field_count < fields.size()) {
    std::size_t colon = 0;
    while (colon < time.size() && time[colon] != ':') ++colon;
    fields[field_count++] = time.substr(0, colon);
    if (colon == time.size()) break;
    time.remove_prefix(colon + 1);
  }
  if (field_count < 2) return std::nullopt;
  std::int64_t hours = 0;
  std::int64_t minutes = 0;
  if (!parse_int64(fields[0], hours) || !parse_int64(fields[1], minutes)) return std::nullopt;
  std::int64_t seconds = 0;
  if (field_count >= 3 && !parse_int64(fields[2], seconds)) seconds = 0;

  int offset = 0;
  const std::string_view zone = tokens[first + 4];
  if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
    for (std::size_t k = 1; k < 5; ++k) {
      if (zone[k] < '0' || zone[k] > '9') return std::nullopt;
    }
    const int hh = (zone[1] - '0') * 10 + (zone[2] - '0');
    const int mm = (zone[3] - '0') * 10 + (zone[4] - '0');
    offset = hh * 3600 + mm * 60;
    if (zone[0] == '+') offset = -offset;
  }
  return epoch_seconds(year, month, day, hours, minutes, seconds, offset);
}

std::string format_iso_utc(std::uint64_t seconds) {
  // Civil-from-days on unsigned 64-bit values: days < 2^47 and every product below stays
  // far under 2^64, so any input formats without overflow (years past 9999 simply get
  // more digits).
  const std::uint64_t days = seconds / 86400;
  const std::uint64_t rem = seconds % 86400;
  const std::uint64_t z = days + 719468;  // days since 0000-03-01
  const std::uint64_t era = z / 146097;
  const std::uint64_t doe = z - era * 146097;
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::uint64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  // Written digit by digit (posts are dated by the hundred per page): the year with at
  // least four digits, the rest with two.
  char buf[64];
  char* out = buf;
  char year_digits[24];
  std::size_t count = 0;
  std::uint64_t rest = year;
  do {
    year_digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  for (std::size_t k = count; k < 4; ++k) *out++ = '0';
  while (count > 0) *out++ = year_digits[--count];
  const auto two = [&out](char before, std::uint64_t value) {
    *out++ = before;
    *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
  };
  two('-', month);
  two('-', day);
  two('T', rem / 3600);
  two(':', rem / 60 % 60);
  two(':', rem % 60);
  std::memcpy(out, ".000Z", 5);
  out += 5;
  return std::string(buf, static_cast<std::size_t>(out - buf));
}

std::string now_iso_utc() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return format_iso_utc(secs > 0 ? static_cast<std::uint64_t>(secs) : 0);
}

}  // namespace rh::scrape

namespace rh::scrape {
namespace {

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The end of the tag whose attribute ends at `from` (outside quotes): the first ">" or
// "<" outside double quotes, or the text's end.
std::size_t tag_end(std::string_view html, std::size_t from) {
  bool quoted = false;
  for (std::size_t i = from; i < html.size(); ++i) {
    const char c = html[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '>' || c == '<')) {
      return i;
    }
  }
  return html.size();
}

// The double-quoted content attribute inside one tag's text.
std::optional<std::string_view> content_attribute(std::string_view tag) {
  constexpr std::string_view kContent = "content=\"";
  std::size_t from = 0;
  while (true) {
    const std::size_t at = tag.find(kContent, from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + 1;
    // An attribute of its own, not the tail of another name (data-content="...").
    if (at == 0 || !(is_ascii_space(tag[at - 1]) || tag[at - 1] == '"')) continue;
    const std::size_t start = at + kContent.size();
    const std::size_t end = tag.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return tag.substr(start, end - start);
  }
}

}  // namespace

std::optional<std::string> find_meta_content(std::string_view html, std::string_view key) {
  static constexpr std::string_view kAttributes[] = {"property", "name", "itemprop"};
  for (const std::string_view attribute : kAttributes) {
    std::string marker(attribute);
    marker.append("=\"").append(key).append("\"");
    const std::size_t at = html.find(marker);  // only the first occurrence counts
    if (at == std::string_view::npos) continue;
    const std::size_t open = html.rfind('<', at);
    if (open == std::string_view::npos) continue;
    const std::size_t close = tag_end(html, at + marker.size());
    if (const auto value = content_attribute(html.substr(open, close - open))) {
      return decode_html_entities(*value);
    }
  }
  return std::nullopt;
}

std::string unescape_json_string(std::string_view text) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  out.reserve(text.size());
  // Reads "\u" + up to four characters at `i` (just past the backslash's "u"): the number,
  // or nothing when it is not hexadecimal; `i` moves past the characters either way.
  const auto read_hex4 = [&](std::size_t& i) -> std::optional<char32_t> {
    std::uint32_t value = 0;
    std::size_t digits = 0;
    bool valid = true;
    for (int k = 0; k < 4 && i < text.size(); ++k) {
      const char32_t c = next_code_point(text, i);
      const int d = c < 0x80 ? hex_value(static_cast<char>(c)) : -1;
      if (d < 0) valid = false;
      value = value * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
      ++digits;
    }
    if (!valid || digits == 0) return std::nullopt;
    return static_cast<char32_t>(value);
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t slash = text.find('\\', i);
    if (slash == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, slash - i));
    i = slash + 1;
    if (i >= text.size()) break;  // a backslash at the very end is dropped
    const std::size_t escaped_start = i;
    const char32_t c = next_code_point(text, i);
    switch (c) {
      case '"':
        out.push_back('"');
        continue;
      case '/':
        out.push_back('/');
        continue;
      case '\\':
        out.push_back('\\');
        continue;
      case 'n':
        out.push_back('\n');
        continue;
      case 'r':
        out.push_back('\r');
        continue;
      case 't':
        out.push_back('\t');
        continue;
      case 'u':
        break;
      default:
        out.push_back('\\');
        out.append(text.substr(escaped_start, i - escaped_start));
        continue;
    }
    const auto unit = read_hex4(i);
    if (!unit) continue;  // an invalid number writes nothing
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      // A high surrogate joins a directly following escaped low surrogate.
      if (text.substr(i, 2) == "\\u") {
        std::size_t j = i + 2;
        const auto low = read_hex4(j);
        if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
          append_code_point(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
          i = j;
          continue;
        }
      }
      append_code_point(out, kReplacement);
    } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
      append_code_point(out, kReplacement);
    } else {
      append_code_point(out, *unit);
    }
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = text.find(from, pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos)).append(to);
    pos = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string unescape_address_escapes(std::string_view text, unsigned escapes) {
  // Page data escapes every "/" of an address, so escapes stand a few bytes apart: a plain
  // walk into a buffer of the input's size (the output is never longer) beats a search per
  // escape.
  std::string out(text.size(), '\0');
  char* o = out.data();
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    if (*p != '\\') {
      *o++ = *p++;
      continue;
    }
    const auto left = static_cast<std::size_t>(end - p);
    if ((escapes & kEscapedSlash) != 0 && left >= 2 && p[1] == '/') {
      *o++ = '/';
      p += 2;
      continue;
    }
    if (left >= 6 && p[1] == 'u' && p[2] == '0' && p[3] == '0' && p[4] == '2') {
      const char last = p[5];
      const char plain = (last == 'F' || last == 'f') && (escapes & kSlashCode) != 0 ? '/'
                         : last == '6' && (escapes & kAmpersandCode) != 0            ? '&'
                         : last == '5' && (escapes & kPercentCode) != 0              ? '%'
                                                                                     : '\0';
      if (plain != '\0') {
        *o++ = plain;
        p += 6;
        continue;
      }
    }
    *o++ = *p++;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace rh::scrape
