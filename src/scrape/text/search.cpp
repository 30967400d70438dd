// Substring search by the needle's rarest bytes: on x86-64 a block of candidate starts is
// tested at once for two bytes at their offsets (64 starts with AVX2 where the processor has
// it, else 16 with SSE2 and a third byte), and only starts where a third byte matches too
// are compared in full, in place. Elsewhere memchr on the rarest byte finds the candidates.
#include "scrape/text/search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RH_WIDE_SCAN 1
#include <immintrin.h>
#endif

namespace rh::scrape {
namespace {

constexpr std::size_t kNpos = std::string_view::npos;

// How often a byte turns up in the pages we read (markup, script data, prose), on a rough
// scale: the rarest bytes of a needle give the fewest false stops.
int commonness(unsigned char b) {
  if (b == ' ' || b == '"' || b == 'e') return 100;
  if (b == 't' || b == 'a' || b == 'o' || b == 'i' || b == 'n' || b == 's' || b == 'r') return 90;
  if (b == '<' || b == '>' || b == '=' || b == '/' || b == ':' || b == ',' || b == '_') return 85;
  if (b == 'l' || b == 'c' || b == 'd' || b == 'h' || b == 'u' || b == 'm' || b == 'p') return 80;
  if (b == '{' || b == '}' || b == '.' || b == '-' || b == '\\' || b == '\n') return 75;
  if (b >= '0' && b <= '9') return 70;
  if (b == 'g' || b == 'f' || b == 'b' || b == 'y' || b == 'w' || b == 'v') return 60;
  if (b == '[' || b == ']' || b == '\t' || b == '\r' || b == '&' || b == ';') return 50;
  if (b == 'k' || b == 'x') return 40;
  if (b >= 'A' && b <= 'Z') return 35;
  if (b == '(' || b == ')' || b == '\'' || b == '%' || b == '#' || b == '?' || b == '!') return 30;
  if (b == 'q' || b == 'j' || b == 'z') return 20;
  if (b >= 0x80) return 25;
  return 10;  // other punctuation and controls
}

// The offset of the rarest byte of the text other than the two taken ones (npos for
// none); npos when no offset is left.
std::size_t rarest(std::string_view text, std::size_t taken1, std::size_t taken2) {
  std::size_t best_at = kNpos;
  int best = 1000;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == taken1 || i == taken2) continue;
    const int c = commonness(static_cast<unsigned char>(text[i]));
    if (c < best) {
      best = c;
      best_at = i;
    }
  }
  return best_at;
}

// The partner of the rarest byte: the end of the needle farther from it, since bytes far
// apart in a needle seldom stand the same distance apart by chance.
std::size_t partner(std::string_view text, std::size_t rare) {
  const std::size_t last = text.size() - 1;
  if (rare == 0) return last;
  if (rare == last) return 0;
  return rare >= last - rare ? 0 : last;
}

std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

std::uint32_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Whether n bytes at p equal the needle, read only within those n bytes.
inline bool same(const char* p, const char* needle, std::size_t n) {
  if (n >= 8) {
    if (load64(p) != load64(needle)) return false;
    if (n <= 16) return load64(p + n - 8) == load64(needle + n - 8);
    return std::memcmp(p + 8, needle + 8, n - 8) == 0;
  }
  if (n >= 4) return load32(p) == load32(needle) && load32(p + n - 4) == load32(needle + n - 4);
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != needle[i]) return false;
  return true;
}

// One scan: starts [at, last] of a haystack tested for the needle, matches written to
// `out` until `capacity` are found.
struct Scan {
  const char* base;
  const char* needle;
  std::size_t n;
  std::size_t o0, o1, o2;  // the offsets the filter tests
  std::size_t* out;
  std::size_t capacity;
  bool three;  // the block test takes all three bytes
  std::size_t count = 0;

  // Records a match; whether the scan is full.
  bool take(std::size_t start) {
    out[count++] = start;
    return count == capacity;
  }
};

#ifdef RH_WIDE_SCAN
// Each kernel tests whole blocks of starts while a block's loads stay before the
// haystack's end (the last start plus the needle), and returns the first start it did not
// test: past a match when the scan is full, else the first start of the block that did not
// fit. The block loop makes no call, so its constants stay in registers; matches are
// checked outside it.
std::uint64_t block_sse2(const char* b, std::size_t& at_ref, std::size_t last, const Scan& s,
                         std::size_t& width) {
  width = 16;
  const std::size_t o0 = s.o0, o1 = s.o1, o2 = s.o2;
  const __m128i c0 = _mm_set1_epi8(s.needle[o0]);
  const __m128i c1 = _mm_set1_epi8(s.needle[o1]);
  const __m128i c2 = _mm_set1_epi8(s.needle[o2]);
  std::size_t at = at_ref;
  unsigned mask = 0;
  for (; at + 15 <= last; at += 16) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at + o0));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at + o1));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at + o2));
    const __m128i hit = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a0, c0), _mm_cmpeq_epi8(a1, c1)),
                                      _mm_cmpeq_epi8(a2, c2));
    mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) break;
  }
  at_ref = at;
  return mask;
}

__attribute__((target("avx2"))) std::uint64_t block_avx2(const char* b, std::size_t& at_ref,
                                                         std::size_t last, const Scan& s,
                                                         std::size_t& width) {
  // Two bytes per start, 64 starts a round: a third compare or wider registers cost more
  // than the few false stops they save, once the page is larger than the caches.
  const std::size_t o0 = s.o0, o1 = s.o1;
  const __m256i c0 = _mm256_set1_epi8(s.needle[o0]);
  const __m256i c1 = _mm256_set1_epi8(s.needle[o1]);
  std::size_t at = at_ref;
  std::uint64_t mask = 0;
  width = 64;
  for (; at + 63 <= last; at += 64) {
    const __m256i lo = _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + o0)), c0),
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + o1)), c1));
    const __m256i hi = _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + 32 + o0)),
                          c0),
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + 32 + o1)),
                          c1));
    const __m256i any = _mm256_or_si256(lo, hi);
    if (!_mm256_testz_si256(any, any)) {
      mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(lo)) |
             static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
      break;
    }
  }
  if (mask == 0) {
    width = 32;
    for (; at + 31 <= last; at += 32) {
      const __m256i hit = _mm256_and_si256(
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + o0)), c0),
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + o1)), c1));
      mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
      if (mask != 0) break;
    }
  }
  at_ref = at;
  return mask;
}

// The same with the third byte tested too, 32 starts a round: for needles whose two bytes
// keep meeting look-alikes in the page (a tag's first letters), where false stops would
// cost more than the third compare.
__attribute__((target("avx2"))) std::uint64_t block_avx2_three(const char* b, std::size_t& at_ref,
                                                               std::size_t last, const Scan& s,
                                                               std::size_t& width) {
  const std::size_t o0 = s.o0, o1 = s.o1, o2 = s.o2;
  const __m256i c0 = _mm256_set1_epi8(s.needle[o0]);
  const __m256i c1 = _mm256_set1_epi8(s.needle[o1]);
  const __m256i c2 = _mm256_set1_epi8(s.needle[o2]);
  std::size_t at = at_ref;
  unsigned mask = 0;
  width = 32;
  for (; at + 31 <= last; at += 32) {
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + o0));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + o1));
    const __m256i a2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + o2));
    const __m256i hit =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(a0, c0), _mm256_cmpeq_epi8(a1, c1)),
                         _mm256_cmpeq_epi8(a2, c2));
    mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
    if (mask != 0) break;
  }
  at_ref = at;
  return mask;
}

// Runs one kernel's blocks: the first start not tested (see above). With a second kernel,
// the scan moves to it once the first has made more than one false stop per 256 bytes
// (after its first 4 KB).
template <typename Block, typename Fallback = std::nullptr_t>
std::size_t scan_blocks(Scan& s, std::size_t at, std::size_t last, Block block,
                        Fallback fallback = nullptr) {
  const char third = s.needle[s.o2];
  const std::size_t begin = at;
  std::size_t false_stops = 0;
  while (true) {
    std::size_t width = 0;
    std::uint64_t mask = block(s.base, at, last, s, width);
    if (mask == 0) return at;
    do {
      const std::size_t start = at + static_cast<std::size_t>(__builtin_ctzll(mask));
      if (s.base[start + s.o2] == third && same(s.base + start, s.needle, s.n)) {
        if (s.take(start)) return start + 1;
      } else {
        ++false_stops;
      }
      mask &= mask - 1;
    } while (mask != 0);
    at += width;
    if constexpr (!std::is_same_v<Fallback, std::nullptr_t>) {
      const std::size_t scanned = at - begin;
      if (scanned >= 4096 && false_stops * 256 > scanned) return scan_blocks(s, at, last, fallback);
    }
  }
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

// Runs the scan over the starts [at, last]; the first start not tested.
std::size_t run_scan(Scan& s, std::size_t at, std::size_t last) {
#ifdef RH_WIDE_SCAN
  const std::size_t full = s.capacity;
  if (at + 31 <= last && has_avx2()) {
    at = s.three ? scan_blocks(s, at, last, block_avx2_three)
                 : scan_blocks(s, at, last, block_avx2, block_avx2_three);
    if (s.count == full) return at;
  }
  at = scan_blocks(s, at, last, block_sse2);
  if (s.count == full) return at;
#endif
  const char first = s.needle[s.o0];
  for (; at <= last; ++at) {
    if (s.base[at + s.o0] == first && same(s.base + at, s.needle, s.n) && s.take(at)) return at + 1;
  }
  return at;
}

}  // namespace

Needle::Needle(std::string_view text) : text_(text) {
  if (text.empty()) return;
  rare_ = rarest(text, kNpos, kNpos);
  second_ = text.size() > 1 ? partner(text, rare_) : rare_;
  // A third offset for needles that have one: the other end when it is free (look-alikes
  // in markup share a needle's start more often than its whole length), else the rarest
  // byte left.
  const std::size_t last = text.size() - 1;
  const std::size_t other_end = second_ == 0 ? last : 0;
  const std::size_t third =
      other_end != rare_ && other_end != second_ ? other_end : rarest(text, rare_, second_);
  third_ = third == kNpos ? second_ : third;
  // Pairs of markup's common bytes ("<" and a tag's letter) keep meeting look-alikes.
  common_pair_ = commonness(static_cast<unsigned char>(text[rare_])) >= 80 &&
                 commonness(static_cast<unsigned char>(text[second_])) >= 80;
}

std::size_t Needle::find_in(std::string_view haystack, std::size_t from, std::size_t to) const {
  to = std::min(to, haystack.size());
  const std::size_t n = text_.size();
  if (from > to || to - from < n) return kNpos;
  if (n == 0) return from;
  const char* base = haystack.data();
  const std::size_t last = to - n;  // the last position a match may start at
  if (n == 1) {
    const void* hit = std::memchr(base + from, text_[0], to - from);
    return hit == nullptr ? kNpos : static_cast<std::size_t>(static_cast<const char*>(hit) - base);
  }
#ifdef RH_WIDE_SCAN
  std::size_t found = kNpos;
  Scan s{base, text_.data(), n, rare_, second_, third_, &found, 1, common_pair_};
  run_scan(s, from, last);
  return found;
#else
  const char target = text_[rare_];
  // Hits of the rare byte at positions that leave room for the whole needle.
  const char* scan = base + from + rare_;
  const char* const scan_end = base + last + rare_ + 1;
  while (scan < scan_end) {
    const void* hit = std::memchr(scan, target, static_cast<std::size_t>(scan_end - scan));
    if (hit == nullptr) return kNpos;
    const char* start = static_cast<const char*>(hit) - rare_;
    if (same(start, text_.data(), n)) return static_cast<std::size_t>(start - base);
    scan = static_cast<const char*>(hit) + 1;
  }
  return kNpos;
#endif
}

std::size_t Needle::find_many(std::string_view haystack, std::size_t from, std::size_t to,
                              std::size_t* out, std::size_t capacity, std::size_t& resume) const {
  to = std::min(to, haystack.size());
  const std::size_t n = text_.size();
  if (capacity == 0 || from > to || to - from < n) {
    resume = std::max(from, to);
    return 0;
  }
  if (n == 0) {
    out[0] = from;
    resume = from + 1;
    return 1;
  }
  Scan s{haystack.data(), text_.data(), n, rare_, second_, third_, out, capacity, common_pair_};
  resume = run_scan(s, from, to - n);
  if (s.count < capacity) resume = to;  // every start was tested
  return s.count;
}

std::size_t Needle::rfind_in(std::string_view haystack, std::size_t from, std::size_t to) const {
  to = std::min(to, haystack.size());
  const std::size_t n = text_.size();
  if (from > to || to - from < n) return kNpos;
  const std::size_t at = haystack.substr(from, to - from).rfind(text_);
  return at == kNpos ? at : from + at;
}

std::size_t find_bytes(std::string_view haystack, std::string_view needle, std::size_t from,
                       std::size_t to) {
  return Needle(needle).find_in(haystack, from, to);
}

bool contains_bytes(std::string_view haystack, std::string_view needle) {
  return find_bytes(haystack, needle) != kNpos;
}

}  // namespace rh::scrape
