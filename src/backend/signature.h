// Checking what the backend signs: Ed25519 (RFC 8032) signatures, carried as base64 text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace rh::backend {

// Standard base64 with padding; nothing on any other text (white space included).
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// True only when `signature` (64 bytes) is `public_key`'s (32 bytes) signature of `message`.
bool ed25519_verify(std::span<const std::uint8_t> public_key, std::string_view message,
                    std::span<const std::uint8_t> signature);

}  // namespace rh::backend
