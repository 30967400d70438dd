// Substring search by the needle's two rarest bytes: on x86-64 a block of candidate starts
// is tested at once for both bytes (32 with AVX2 where the processor has it, else 16 with
// SSE2), and only starts where both match are compared in full. Elsewhere memchr on the
// rarest byte finds the candidates.
#include "scrape/text/search.h"

#include <algorithm>
#include <cstring>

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

std::size_t rarest(std::string_view text) {
  std::size_t best_at = 0;
  int best = 1000;
  for (std::size_t i = 0; i < text.size(); ++i) {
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

#ifdef RH_WIDE_SCAN
// Both scans test the starts [at, last] in blocks whose loads stay before the haystack's
// end; they return a full match or npos, and leave in `next` the first start not tested.
std::size_t scan_sse2(const char* base, std::size_t at, std::size_t last, std::string_view needle,
                      std::size_t rare, std::size_t second, std::size_t& next) {
  const __m128i first = _mm_set1_epi8(needle[rare]);
  const __m128i other = _mm_set1_epi8(needle[second]);
  for (; at + 15 <= last; at += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + rare));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + second));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, other))));
    while (mask != 0) {
      const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(mask));
      if (std::memcmp(base + start, needle.data(), needle.size()) == 0) return start;
      mask &= mask - 1;
    }
  }
  next = at;
  return kNpos;
}

__attribute__((target("avx2"))) std::size_t scan_avx2(const char* base, std::size_t at,
                                                      std::size_t last, std::string_view needle,
                                                      std::size_t rare, std::size_t second,
                                                      std::size_t& next) {
  const __m256i first = _mm256_set1_epi8(needle[rare]);
  const __m256i other = _mm256_set1_epi8(needle[second]);
  for (; at + 31 <= last; at += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + at + rare));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + at + second));
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, other))));
    while (mask != 0) {
      const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(mask));
      if (std::memcmp(base + start, needle.data(), needle.size()) == 0) return start;
      mask &= mask - 1;
    }
  }
  return scan_sse2(base, at, last, needle, rare, second, next);
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

}  // namespace

Needle::Needle(std::string_view text) : text_(text) {
  rare_ = rarest(text);
  second_ = text.size() > 1 ? partner(text, rare_) : rare_;
}

std::size_t Needle::find_in(std::string_view haystack, std::size_t from, std::size_t to) const {
  to = std::min(to, haystack.size());
  const std::size_t n = text_.size();
  if (from > to || to - from < n) return kNpos;
  if (n == 0) return from;
  const char* base = haystack.data();
  const std::size_t last = to - n;  // the last position a match may start at
#ifdef RH_WIDE_SCAN
  if (n > 1) {
    std::size_t next = from;
    const std::size_t found = has_avx2() ? scan_avx2(base, from, last, text_, rare_, second_, next)
                                         : scan_sse2(base, from, last, text_, rare_, second_, next);
    if (found != kNpos) return found;
    for (std::size_t at = next; at <= last; ++at)
      if (base[at + rare_] == text_[rare_] && std::memcmp(base + at, text_.data(), n) == 0)
        return at;
    return kNpos;
  }
#endif
  const char target = text_[rare_];
  // Hits of the rare byte at positions that leave room for the whole needle.
  const char* scan = base + from + rare_;
  const char* const scan_end = base + last + rare_ + 1;
  while (scan < scan_end) {
    const void* hit = std::memchr(scan, target, static_cast<std::size_t>(scan_end - scan));
    if (hit == nullptr) return kNpos;
    const char* start = static_cast<const char*>(hit) - rare_;
    if (std::memcmp(start, text_.data(), n) == 0) return static_cast<std::size_t>(start - base);
    scan = static_cast<const char*>(hit) + 1;
  }
  return kNpos;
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
