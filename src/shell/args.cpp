/*
 * Readers take one named value out of a call's JSON arguments, or build the error text that says
 * why they could not. Each reader looks its key up through the shared find_arg and checks the JSON
 * type before copying the value out, so the text "5" does not pass for a number. Errors are built
 * in two layers: first the reason, missing or mistyped, then the wrapper naming key and command.
 */
#include "shell/args.h"

#include <limits>

namespace rh::shell {

std::string invalid_args_error(std::string_view command, std::string_view key,
                               std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out.append(command).append(" missing required key ").append(key);
  return out;
}

std::string invalid_type_reason(const Json& found, std::string_view expected) {
  std::string out = "invalid type: " + describe_json_value(found) + ", expected ";
  out.append(expected);
  return out;
}

namespace {

// The pointer leads into `args` and holds only while that value lives unchanged. A key that is
// present with null still gives a pointer, so a required text, boolean or integer set to null is
// reported as mistyped, not as missing.
const Json* find_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

Error missing(std::string_view command, std::string_view key) {
  return err(invalid_args_error(command, key, missing_key_reason(command, key)));
}

Error mistyped(std::string_view command, std::string_view key, const Json& found,
               std::string_view expected) {
  return err(invalid_args_error(command, key, invalid_type_reason(found, expected)));
}

}  // namespace

Result<std::string> arg_text(const Json& args, std::string_view command, std::string_view key) {
  const Json* v = find_arg(args, key);
  if (!v) return missing(command, key);
  if (!v->is_string()) return mistyped(command, key, *v, "a string");
  return v->get<std::string>();
}

Result<bool> arg_bool(const Json& args, std::string_view command, std::string_view key) {
  const Json* v = find_arg(args, key);
  if (!v) return missing(command, key);
  if (!v->is_boolean()) return mistyped(command, key, *v, "a boolean");
  return v->get<bool>();
}

Result<std::int64_t> arg_i64(const Json& args, std::string_view command, std::string_view key) {
  const Json* v = find_arg(args, key);
  if (!v) return missing(command, key);
  // The JSON library counts unsigned numbers as integers too, so signed ones are singled out here
  // and unsigned ones get the range test below.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    // 9223372036854775807 still fits; 9223372036854775808 falls through to the type error instead
    // of wrapping to a negative number. Fractions, even 1.0, end there as well.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(u);
  }
  return mistyped(command, key, *v, "i64");
}

// An explicit null is a value here and is returned; only an absent key fails.
Result<Json> arg_json(const Json& args, std::string_view command, std::string_view key) {
  const Json* v = find_arg(args, key);
  if (!v) return missing(command, key);
  return *v;
}

Result<std::optional<std::string>> arg_optional_text(const Json& args, std::string_view command,
                                                     std::string_view key) {
  const Json* v = find_arg(args, key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return mistyped(command, key, *v, "a string");
  return std::optional<std::string>(v->get<std::string>());
}

Result<std::optional<bool>> arg_optional_bool(const Json& args, std::string_view command,
                                              std::string_view key) {
  const Json* v = find_arg(args, key);
  if (!v || v->is_null()) return std::optional<bool>();
  if (!v->is_boolean()) return mistyped(command, key, *v, "a boolean");
  return std::optional<bool>(v->get<bool>());
}

}  // namespace rh::shell
