// Post times. A media id carries its creation time in its top 41 bits: milliseconds since
// Instagram's own epoch, 2011-08-24T21:07:01.721Z.
#include "scrape/instagram/post_time.h"

#include <chrono>
#include <limits>

#include "scrape/text/text.h"

namespace rh::scrape::instagram {
namespace {

// The first id whose time part reaches 2012-01-01T00:00:00.000Z: anything below is no id
// of a real post (often a small number standing in for one).
constexpr std::uint64_t kFirstIdOf2012 = 93'583'128'639'045'632ULL;
constexpr unsigned kIdTimeShift = 23;
constexpr std::uint64_t kIdEpochMs = 1'314'220'021'721ULL;
// An id may run ahead of the local clock by this much before it counts as made up.
constexpr std::uint64_t kClockSlackSeconds = 86'400;
constexpr std::size_t kMaxShortcodeChars = 11;

int digit_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// The seconds of an id's time part, or nothing for an id too small or too far ahead.
std::optional<std::uint64_t> media_id_seconds(std::uint64_t id, std::int64_t now_seconds) {
  if (id < kFirstIdOf2012) return std::nullopt;
  const std::uint64_t seconds = ((id >> kIdTimeShift) + kIdEpochMs) / 1000;
  // Unsigned: a clock at the far end of int64 still gets its day of slack.
  const std::uint64_t latest =
      (now_seconds > 0 ? static_cast<std::uint64_t>(now_seconds) : 0) + kClockSlackSeconds;
  if (seconds > latest) return std::nullopt;
  return seconds;
}

std::int64_t clock_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

}  // namespace

std::optional<std::uint64_t> decode_shortcode(std::string_view shortcode) {
  if (shortcode.empty() || shortcode.size() > kMaxShortcodeChars) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : shortcode) {
    const int digit = digit_value(c);
    if (digit < 0) return std::nullopt;
    if (value > (std::numeric_limits<std::uint64_t>::max() >> 6)) return std::nullopt;
    value = (value << 6) | static_cast<std::uint64_t>(digit);
  }
  return value;
}

PostTime instagram_post_time(std::optional<std::uint64_t> taken_at,
                             std::optional<std::uint64_t> media_id, std::string_view shortcode,
                             std::int64_t now_seconds) {
  if (taken_at && *taken_at != 0) return {format_iso_utc(*taken_at), "taken_at"};
  // A given id is the only source; the shortcode speaks only when there is none.
  const std::optional<std::uint64_t> id = media_id ? media_id : decode_shortcode(shortcode);
  if (id) {
    if (auto seconds = media_id_seconds(*id, now_seconds))
      return {format_iso_utc(*seconds), "media-id"};
  }
  return {format_iso_utc(now_seconds > 0 ? static_cast<std::uint64_t>(now_seconds) : 0), "now"};
}

PostTime instagram_post_time(std::optional<std::uint64_t> taken_at,
                             std::optional<std::uint64_t> media_id, std::string_view shortcode) {
  return instagram_post_time(taken_at, media_id, shortcode, clock_seconds());
}

}  // namespace rh::scrape::instagram
