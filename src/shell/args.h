// Reading named command arguments, with the shell's argument error texts:
//   invalid args `<key>` for command `<command>`: <reason>
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace rh::shell {

std::string invalid_args_error(std::string_view command, std::string_view key,
                               std::string_view reason);
std::string missing_key_reason(std::string_view command, std::string_view key);
std::string invalid_type_reason(const Json& found, std::string_view expected);

// Each reader takes the argument object of a call (any JSON value; a non-object counts as
// having no keys) and fails with the full argument error text.
Result<std::string> arg_text(const Json& args, std::string_view command, std::string_view key);
Result<bool> arg_bool(const Json& args, std::string_view command, std::string_view key);
Result<std::int64_t> arg_i64(const Json& args, std::string_view command, std::string_view key);
Result<Json> arg_json(const Json& args, std::string_view command, std::string_view key);
// Absent key and null both mean "not given".
Result<std::optional<std::string>> arg_optional_text(const Json& args, std::string_view command,
                                                     std::string_view key);
Result<std::optional<bool>> arg_optional_bool(const Json& args, std::string_view command,
                                              std::string_view key);

}  // namespace rh::shell
