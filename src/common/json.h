// JSON on the command interface: nlohmann's default object keeps keys sorted, as the wire needs.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace rh {

using Json = nlohmann::json;

// Compact text of a value. Never throws: bytes that are not valid UTF-8 become U+FFFD.
std::string to_json_text(const Json& value);

// Parses untrusted text. Nothing on any malformed input, and nothing when arrays and
// objects nest deeper than `max_depth` (checked while reading, so hostile nesting never
// reaches a recursive step).
std::optional<Json> parse_json(std::string_view text, std::size_t max_depth = 512);

// The kind of a value as argument errors name it ("a string", "a boolean", ...) with the
// value itself where short: `string "abc"`, `integer 5`, `null`.
std::string describe_json_value(const Json& value);

}  // namespace rh
