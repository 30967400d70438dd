// Profile names made into handles (for Bluesky and Pinterest), and Bluesky's rules for
// handles and for the record keys of post addresses.
#pragma once

#include <string>
#include <string_view>

namespace rh::scrape {

// Trims white space, removes every leading "@" and lower-cases (Bluesky and Pinterest).
std::string normalize_handle(std::string_view text);
// 1 to 253 bytes of ASCII letters, digits, "-", ".", "_" and ":".
bool is_bluesky_handle(std::string_view handle);
// 1 to 512 bytes of ASCII letters, digits, ".", "-", "_", ":" and "~", not "." or "..".
bool is_bluesky_record_key(std::string_view key);

}  // namespace rh::scrape
