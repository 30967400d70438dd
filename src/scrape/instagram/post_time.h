// When an Instagram post was made: its own timestamp, else the time inside its media id
// (taken from the shortcode when there is no id), else the time of the scrape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rh::scrape::instagram {

struct PostTime {
  std::string iso;          // YYYY-MM-DDTHH:MM:SS.000Z
  std::string_view source;  // "taken_at", "media-id" or "now"
};

// `now_seconds` is the current Unix time (the clock is read by the overload without it).
PostTime instagram_post_time(std::optional<std::uint64_t> taken_at,
                             std::optional<std::uint64_t> media_id, std::string_view shortcode,
                             std::int64_t now_seconds);
PostTime instagram_post_time(std::optional<std::uint64_t> taken_at,
                             std::optional<std::uint64_t> media_id, std::string_view shortcode);

// The base64url digits of shortcodes, value 0 to 63 by position.
inline constexpr std::string_view kShortcodeAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// A shortcode read as a base64url number (1 to 11 characters, fitting in 64 bits).
std::optional<std::uint64_t> decode_shortcode(std::string_view shortcode);

}  // namespace rh::scrape::instagram
